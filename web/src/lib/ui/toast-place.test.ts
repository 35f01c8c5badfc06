import { describe, expect, it } from "vitest";
import { toastPlace, type Box, type PlaceInput } from "./toast-place";

// A 640 x 400 page (in design pixels), the stack 180 wide at the top right.
const base = (avoid: Box[], more: Partial<PlaceInput> = {}): PlaceInput => ({
  w: 640,
  h: 400,
  home: { right: 10, top: 30, width: 180 },
  stackH: 90,
  firstH: 40,
  minW: 120,
  gap: 6,
  avoid,
  ...more,
});
const box = (left: number, top: number, right: number, bottom: number): Box => ({ left, top, right, bottom });

describe("the toasts' place", () => {
  it.each([
    ["nothing in the way", [], { right: 10, top: 30, width: 180 }],
    ["a window on the left half", [box(20, 40, 300, 380)], { right: 10, top: 30, width: 180 }],
    // The crash banner across the log: the toasts go below it.
    ["a banner under the top bar", [box(200, 28, 630, 70)], { right: 10, top: 76, width: 180 }],
    // A tall centred window (the client window): no room below, more beside it on the right.
    ["a tall window in the middle", [box(150, 24, 470, 390)], { right: 6, top: 30, width: 158 }],
    // A window nearer the right edge: the left side has the room.
    ["a tall window on the right", [box(300, 24, 620, 390)], { right: 346, top: 30, width: 180 }],
    // A short window: below it.
    ["a short window at the top", [box(150, 24, 620, 200)], { right: 10, top: 206, width: 180 }],
    // Two boxes one under the other: below both.
    ["a banner over a short window", [box(400, 28, 630, 60), box(420, 64, 630, 150)], { right: 10, top: 156, width: 180 }],
  ])("%s", (_, avoid, want) => expect(toastPlace(base(avoid))).toEqual(want));

  it("stays clear of every box it is told of, whatever the window's size", () => {
    for (let left = 0; left <= 500; left += 25) {
      for (let bottom = 60; bottom <= 395; bottom += 35) {
        const win = box(left, 24, Math.min(634, left + 320), bottom);
        const p = toastPlace(base([win]));
        const col = { left: 640 - p.right - p.width, right: 640 - p.right, top: p.top, bottom: p.top + 40 };
        const clear = col.right <= win.left || col.left >= win.right || col.bottom <= win.top || col.top >= win.bottom;
        const fits = col.bottom <= 400 - 6;
        // Where neither below nor beside has room, the stack may only end up below the window.
        expect(clear || !fits, `${left} ${bottom} -> ${JSON.stringify(p)}`).toBe(true);
        expect(p.width).toBeGreaterThanOrEqual(120);
      }
    }
  });
});
