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
  it("keeps the drawn pages and those built before among the first ones, in page order", () => {
    expect(keptPages([0, 1], [1, 2], 3, 8)).toEqual([0, 1, 2]);
    // Past the limit a page is built only while it is drawn.
    expect(keptPages([0, 1, 2, 9], [3], 10, 3)).toEqual([0, 1, 2, 3]);
    // Pages that went away are dropped; the drawn ones stay even past the limit.
    expect(keptPages([5, 4, 1], [0], 3, 8)).toEqual([0, 1]);
    expect(keptPages([0], [1, 2], 3, 1)).toEqual([0, 1, 2]);
  });

  it("builds a page of a short round once however often it turns, and keeps a long one bounded", () => {
    const run = (n: number, turns: number) => {
      let kept: number[] = [];
      let builds = 0;
      for (let t = 0; t < turns; t++) {
        const next = keptPages(kept, drawnPages(t % n, t > 0 ? (t - 1) % n : null, n), n, 8);
        builds += next.filter((i) => !kept.includes(i)).length;
        expect(next.length).toBeLessThanOrEqual(10);
        expect(next).toContain(t % n);
        kept = next;
      }
      return builds;
    };
    expect(run(8, 500)).toBe(8);
    // A round of 11 pages rebuilds only the 3 past the limit in each round, never the first 8.
    expect(run(11, 110)).toBe(8 + 3 * 10);
    expect(run(2000, 300)).toBe(300);
  });
});
