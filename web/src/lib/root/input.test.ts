import { afterEach, describe, expect, it } from "vitest";
import { inputPoliciesStart } from "./input";

// The policies listen on the window; a bare event target stands in for it here.
const win = new EventTarget();
(globalThis as unknown as { window: EventTarget }).window = win;

function press(type: string, button: number) {
  const e = new Event(type, { cancelable: true, bubbles: true }) as Event & { button: number };
  Object.defineProperty(e, "button", { value: button });
  const stops: string[] = [];
  e.stopPropagation = () => void stops.push("stop");
  e.stopImmediatePropagation = () => void stops.push("stopNow");
  win.dispatchEvent(e);
  return { prevented: e.defaultPrevented, stops };
}

describe("the root's mouse button policy", () => {
  const nothing = () => {};
  let stop: (() => void) | null = null;
  afterEach(() => stop?.());

  it.each([
    ["auxclick", 1, true],
    ["mousedown", 1, true],
    ["mouseup", 4, true],
    ["mousedown", 0, false],
  ])("%s of button %i: default prevented %s, the event still travels on", (type, button, prevented) => {
    stop = inputPoliciesStart({ escapeSignsOut: () => false, askSignOut: nothing, openCopyMenu: nothing });
    // A handler further on (a news item's own middle click) must still hear the event.
    let heard = 0;
    const own = () => void heard++;
    win.addEventListener(type, own);
    expect(press(type, button)).toEqual({ prevented, stops: [] });
    expect(heard).toBe(1);
    win.removeEventListener(type, own);
  });
});
