import { describe, expect, it } from "vitest";
import { toastPlace, type Box, type PlaceInput } from "./toast-place";

// A 640 x 400 page (in design pixels), the stack 180 wide at the top right, two toasts high.
const base = (avoid: Box[], more: Partial<PlaceInput> = {}): PlaceInput => ({
  w: 640,
  h: 400,
  home: { right: 10, top: 30, width: 180 },
  stackH: 90,
  stackW: 180,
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

  // The rows of small buttons and main actions of cards side by side, 176 apart.
  const cards = [10, 186, 362, 538].flatMap((x) => [box(x + 125, 61, x + 165, 76), box(x + 6, 225, x + 164, 245)]);

  it.each([
    // Room below a centred dialog for one toast of two: both go beside it, narrower.
    ["two toasts and a dialog with room below for one", [box(160, 40, 480, 300)], 140, { right: 6, top: 30, width: 148 }],
    // No room beside a wide dialog either: over its lower part, the last toast whole at the bottom.
    ["a wide dialog with no room beside it", [box(60, 40, 580, 300)], 140, { right: 10, top: 254, width: 180 }],
    // A stack taller than the page: from its place at the top, as far as it goes.
    ["more toasts than the page holds beside a wide dialog", [box(60, 40, 580, 300)], 380, { right: 10, top: 30, width: 180 }],
    // Cards: under the rightmost card's buttons, above its main action.
    ["cards under the top right", cards, 90, { right: 10, top: 82, width: 180 }],
    // Too many toasts to fit between the buttons and the main actions, and no room beside: they
    // stand at the bottom, over the rest, whole.
    ["cards and a tall stack", cards, 200, { right: 10, top: 194, width: 180 }],
  ])("%s", (_, avoid, stackH, want) => expect(toastPlace(base(avoid, { stackH }))).toEqual(want));

  it("shows every toast whole, clear of the window wherever there is room below or beside it", () => {
    for (const stackH of [40, 90, 150]) {
      for (let left = 0; left <= 500; left += 25) {
        for (let bottom = 60; bottom <= 395; bottom += 35) {
          const win = box(left, 24, Math.min(634, left + 320), bottom);
          const p = toastPlace(base([win], { stackH }));
          const grown = p.width < 180 ? (stackH * 180) / p.width : stackH;
          const col = { left: 640 - p.right - p.width, right: 640 - p.right, top: p.top, bottom: p.top + grown };
          const at = `${stackH} ${left} ${bottom} -> ${JSON.stringify(p)}`;
          expect(col.top >= 0 && col.left >= 0 && col.right <= 640 && col.bottom <= 400 - 6, at).toBe(true);
          expect(p.width, at).toBeGreaterThanOrEqual(120);
          const clear = col.right <= win.left || col.left >= win.right || col.bottom <= win.top || col.top >= win.bottom;
          const roomBelow = win.bottom + 6 + stackH <= 400 - 6;
          const roomBeside = Math.max(640 - win.right, win.left) - 12 >= 120 && 30 + (stackH * 180) / 120 <= 400 - 6;
          if (roomBelow || roomBeside) expect(clear, at).toBe(true);
        }
      }
    }
  });
});
