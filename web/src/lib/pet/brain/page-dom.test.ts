import { describe, expect, it } from "vitest";
import { newsBoxOf } from "./page-dom";

/** An element with a box at (left, 0) of that width, and whether its page is shown. */
const el = (left: number, width: number, shown = true, items: Element[] = []) =>
  ({
    shown,
    getBoundingClientRect: () => ({ left, top: 0, right: left + width, bottom: 40, width, height: 40 }),
    querySelectorAll: () => items,
  }) as unknown as Element;

const shown = (e: Element) => (e as unknown as { shown: boolean }).shown;

describe("the news panel as the pet stands on it", () => {
  it.each([
    ["ends at the last shown item", [el(0, 100), el(100, 100)], 200],
    ["leaves out the items of a hidden page in the same place", [el(0, 100), el(0, 100, false), el(100, 100, false), el(200, 100, false)], 100],
    ["leaves out items beyond the panel", [el(0, 100), el(350, 100)], 100],
    ["is the whole panel when no item is shown", [el(0, 100, false)], 400],
  ])("%s", (_name, items, right) => {
    const panel = el(0, 400, true, items);
    expect(newsBoxOf(panel, shown)?.right).toBe(right);
  });

  it("is nothing without a panel", () => {
    expect(newsBoxOf(null, shown)).toBeNull();
  });
});
