import { afterEach, describe, expect, it, vi } from "vitest";
import { fadeInLabel, ticker } from "./ticker";

type Fake = { style: { opacity: string; transform: string }; isConnected: boolean; children: Fake[]; data?: string; className?: string };

/** Just enough of an element for the ticker: its style, its children and a document to make more. */
function fakeNode(): Fake & Record<string, unknown> {
  const el = (): Fake & Record<string, unknown> => {
    const me: Fake & Record<string, unknown> = {
      style: { opacity: "", transform: "" },
      isConnected: true,
      children: [],
      ownerDocument: { createElement: () => el(), createTextNode: (data: string) => ({ data }) },
      append: (...kids: Fake[]) => me.children.push(...kids),
      replaceChildren: (...kids: Fake[]) => (me.children = kids),
    };
    return me;
  };
  return el();
}
/** The node's one line: its span and the text in it. */
const lineOf = (node: Fake) => ({ span: node.children[0], text: () => node.children[0].children[0].data });

describe("the ticker's steps", () => {
  afterEach(() => vi.useRealTimers());

  it("keeps a running fade on its own steps when another starts during it", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance"] });
    const a = fakeNode();
    const b = fakeNode();
    const ta = ticker(a as unknown as HTMLElement, "off");
    const tb = ticker(b as unknown as HTMLElement, "off");
    const [la, lb] = [lineOf(a), lineOf(b)];
    ta.update("restart");
    expect([la.text(), la.span.style.opacity]).toEqual(["restart", "0"]);
    vi.advanceTimersByTime(30);
    tb.update("restart");
    vi.advanceTimersByTime(10);
    // 40 ms into its fade, the first one shows its second fifth; the new one is still unlit.
    expect([la.span.style.opacity, lb.span.style.opacity]).toEqual(["0.2", "0"]);
    vi.advanceTimersByTime(200);
    expect([la.span.style.opacity, lb.span.style.opacity]).toEqual(["", ""]);
  });

  it("keeps one span and one text node through every change, and only moves and rewrites them", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance"] });
    const node = fakeNode();
    const t = ticker(node as unknown as HTMLElement, "12/100");
    const { span, text } = lineOf(node);
    const textNode = span.children[0];
    expect([span.className, text()]).toEqual(["tk", "12/100"]);
    t.update("15/100");
    expect([text(), span.style.transform]).toEqual(["15/100", "translateY(100%)"]);
    vi.advanceTimersByTime(300);
    t.update("9/100");
    expect([text(), span.style.transform]).toEqual(["9/100", "translateY(-100%)"]);
    vi.advanceTimersByTime(300);
    t.update("off");
    vi.advanceTimersByTime(300);
    expect([text(), span.style.transform, span.style.opacity]).toEqual(["off", "", ""]);
    expect(node.children).toEqual([span]);
    expect(span.children).toEqual([textNode]);
  });

  it("fades a button's new label in from a fifth, a fifth every 36 ms, and leaves no opacity after", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance"] });
    const label = fakeNode();
    const seen: string[] = [];
    fadeInLabel(label as unknown as HTMLElement);
    for (let t = 0; t <= 216; t += 36) {
      seen.push(label.style.opacity);
      vi.advanceTimersByTime(36);
    }
    expect(seen).toEqual(["0.2", "0.4", "0.6", "0.8", "1", "", ""]);
  });
});
