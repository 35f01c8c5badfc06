import { describe, expect, it } from "vitest";
import { makeGestures, zones } from "./gestures";

// u = 2; the anchor at (100, 200), the head top at (100, 120), the centre at (100, 160).
const at = (x: number, y: number, over = false) => ({ p: { x, y }, over, head: { x: 100, y: 120 }, center: { x: 100, y: 160 }, ay: 200, u: 2 });
const on = (z: Record<string, boolean>) => Object.keys(z).filter((k) => z[k]);

describe("the hover zones", () => {
  it.each([
    ["over the figure", at(100, 150, true), ["shy"]],
    ["just above the head", at(110, 120 - 10), ["jump"]],
    ["too close above the head", at(100, 120 - 4), []],
    ["too far above the head", at(100, 120 - 92), []],
    ["beside the feet", at(100 + 20, 200 - 10), ["flip"]],
    ["beside the feet, just below the floor", at(100 - 20, 206), ["flip"]],
    ["beside the body", at(100 + 30, 170), ["touch"]],
    ["too close to the side", at(100 + 15, 170), []],
    ["too far to the side", at(100 + 53, 170), []],
    ["beside, but over the figure", at(100 + 20, 170, true), ["shy"]],
  ])("%s", (_, g, want) => {
    expect(on(zones(g))).toEqual(want);
  });

  it("needs the zone without a break and pauses the gesture afterwards", () => {
    const g = makeGestures();
    const feet = at(120, 190);
    const run = (from: number, n: number, input: ReturnType<typeof at> | null = feet) => {
      const out: (string | null)[] = [];
      for (let i = 0; i < n; i++) out.push(g.hover(input, from + i * 100, 0.1));
      return out.filter(Boolean);
    };
    expect(run(0, 5)).toEqual([]);
    expect(run(500, 1, null)).toEqual([]); // a break resets the count
    expect(run(600, 5)).toEqual([]);
    expect(run(1100, 1)).toEqual(["flip"]);
    expect(run(1200, 40)).toEqual([]); // paused for 5 s
    expect(run(6200, 7)).toEqual(["flip"]);
  });
});
