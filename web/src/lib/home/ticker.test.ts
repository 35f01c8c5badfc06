import { afterEach, describe, expect, it, vi } from "vitest";
import { fadeInLabel, ticker } from "./ticker";

/** Just enough of an element for a fade: its text and its style. */
function fakeNode() {
  return { textContent: "", style: { opacity: "" }, isConnected: true, replaceChildren() {} };
}

describe("the ticker's steps", () => {
  afterEach(() => vi.useRealTimers());

  it("keeps a running fade on its own steps when another starts during it", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance"] });
    const a = fakeNode();
    const b = fakeNode();
    const ta = ticker(a as unknown as HTMLElement, "off");
    const tb = ticker(b as unknown as HTMLElement, "off");
    ta.update("restart");
    expect([a.textContent, a.style.opacity]).toEqual(["restart", "0"]);
    vi.advanceTimersByTime(30);
    tb.update("restart");
    vi.advanceTimersByTime(10);
    // 40 ms into its fade, the first one shows its second fifth; the new one is still unlit.
    expect([a.style.opacity, b.style.opacity]).toEqual(["0.2", "0"]);
    vi.advanceTimersByTime(200);
    expect([a.style.opacity, b.style.opacity]).toEqual(["", ""]);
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
