import { describe, expect, it } from "vitest";
import { baseField, cellColour, fillBox, frameLight, newFields, pointLights, reach, sameLight } from "./backdrop-field";

describe("the backdrop's base", () => {
  it("is darkest at the top and the corners and lighter towards the middle", () => {
    const W = 64;
    const H = 36;
    const b = baseField(W, H);
    const mean = (x0: number, y0: number) => {
      let s = 0;
      for (let y = y0; y < y0 + 4; y++) for (let x = x0; x < x0 + 4; x++) s += b[y * W + x];
      return s / 16;
    };
    expect(mean(30, 18)).toBeGreaterThan(mean(0, 0));
    expect(mean(30, 18)).toBeGreaterThan(mean(30, 0));
    expect(Math.max(...b)).toBeLessThanOrEqual(4);
  });
});

describe("lights", () => {
  it("turns a level-2 cyan frame into cells, radii and strengths, and casts no colour for plain", () => {
    const l = frameLight("k", { left: 30, top: 9, right: 91, bottom: 30 }, 3, 2, "c", 1, true)!;
    expect([l.x0, l.y0, l.x1, l.y1, l.core, l.halo]).toEqual([10, 3, 30, 9, 13, 19]);
    expect(l.strength).toBeCloseTo(0.45 * 0.45);
    expect(l.haloStrength).toBeCloseTo(0.6 * 0.7);
    const plain = frameLight("k", { left: 30, top: 9, right: 91, bottom: 30 }, 3, 2, "p", 1, false)!;
    expect([plain.strength, plain.halo, plain.haloStrength]).toEqual([0, 0, 0]);
  });

  it("splits two colours left and right and weakens the cyan of a pair", () => {
    const [a, b] = pointLights("n", { left: 0, top: 0, width: 60, height: 60 }, 3, 1, ["m", "c"], 1, true);
    expect([a.x0, b.x0]).toEqual([6, 14]);
    expect(b.strength).toBeCloseTo(a.strength * 0.7);
  });

  it("counts small strength changes as the same light", () => {
    const [a] = pointLights("n", { left: 0, top: 0, width: 30, height: 30 }, 3, 1, ["c"], 1, true);
    expect(sameLight(a, { ...a, strength: a.strength + 0.005 })).toBe(true);
    expect(sameLight(a, { ...a, x0: a.x0 + 1, x1: a.x1 + 1 })).toBe(false);
  });

  it("lights the cells near a light and leaves the far ones at their base shade", () => {
    const W = 60;
    const H = 40;
    const base = baseField(W, H);
    const f = newFields(W * H);
    const [l] = pointLights("n", { left: 30, top: 30, width: 60, height: 60 }, 3, 3, ["r"], 1, false);
    fillBox(f, W, { x0: 0, y0: 0, x1: W - 1, y1: H - 1 }, [l]);
    expect(cellColour(f, base, W, l.x0, l.y0)).toBeGreaterThanOrEqual(11);
    expect(cellColour(f, base, W, 59, 39)).toBe(base[39 * W + 59]);
    const box = reach(l, W, H);
    fillBox(f, W, box, []);
    expect(cellColour(f, base, W, l.x0, l.y0)).toBe(base[l.y0 * W + l.x0]);
  });
});
