import { describe, expect, it } from "vitest";
import { drawnPages, keptPages, pipWindow, MAX_PIPS } from "./carousel";
import { drawnSpans } from "./drift";

describe("the ribbon with many items", () => {
  it("draws the cards within a strip's width either side of the view, in every copy", () => {
    // 300 cards of 100 px in a 1,000 px strip, two copies (period 30,000 px).
    expect(drawnSpans(0, 1000, 100, 300, 2)).toEqual([[0, 20], [0, 0]]);
    expect(drawnSpans(5050, 1000, 100, 300, 2)).toEqual([[40, 71], [0, 0]]);
    // Near the seam the view runs on into the second copy's first cards.
    expect(drawnSpans(29_500, 1000, 100, 300, 2)).toEqual([[285, 300], [0, 15]]);
  });

  it("draws a bounded number of cards wherever the view is", () => {
    for (const pos of [-700, 0, 123, 14_999, 29_999]) {
      const drawn = drawnSpans(pos, 1000, 100, 300, 2).reduce((n, [a, b]) => n + b - a, 0);
      expect(drawn).toBeGreaterThan(0);
      expect(drawn).toBeLessThanOrEqual(31);
    }
  });
});

describe("the carousel with many pages", () => {
  it("draws every pip up to the bound, then the stretch around the current page", () => {
    expect(pipWindow(0, 3)).toEqual([0, 3]);
    expect(pipWindow(2, MAX_PIPS)).toEqual([0, MAX_PIPS]);
    expect(pipWindow(0, 2000)).toEqual([0, MAX_PIPS]);
    expect(pipWindow(1000, 2000)).toEqual([993, 993 + MAX_PIPS]);
    expect(pipWindow(1999, 2000)).toEqual([2000 - MAX_PIPS, 2000]);
  });

  it("draws the current page and the one leaving, in page order", () => {
    expect(drawnPages(4, null, 2000)).toEqual([4]);
    expect(drawnPages(0, 1999, 2000)).toEqual([0, 1999]);
    expect(drawnPages(5, 4, 2000)).toEqual([4, 5]);
    // Pages that went away are not drawn.
    expect(drawnPages(2, 7, 3)).toEqual([2]);
  });
});

describe("the pages a carousel keeps built", () => {
  it("keeps the drawn pages first, then the most recently shown, up to the limit", () => {
    // A turn from 1 to 2 keeps 1 (leaving) and 2, and the pages shown before them.
    expect(keptPages([1, 0], [1, 2], 3, 8)).toEqual([1, 2, 0]);
    // Past the limit the page shown longest ago is dropped.
    expect(keptPages([3, 2, 1, 0], [4], 10, 3)).toEqual([4, 3, 2]);
    // Pages that went away are dropped; the drawn ones stay even past the limit.
    expect(keptPages([5, 4, 1], [0], 3, 8)).toEqual([0, 1]);
    expect(keptPages([2], [0, 1], 3, 1)).toEqual([0, 1]);
  });

  it("keeps a carousel turning all day at the limit, holding the current page", () => {
    let kept: number[] = [];
    for (let t = 0; t < 500; t++) {
      kept = keptPages(kept, drawnPages(t % 2000, t > 0 ? (t - 1) % 2000 : null, 2000), 2000);
      expect(kept.length).toBeLessThanOrEqual(8);
      expect(kept).toContain(t % 2000);
    }
    expect(kept[0]).toBe(498);
  });
});
