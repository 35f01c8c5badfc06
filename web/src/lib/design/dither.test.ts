import { describe, expect, it } from "vitest";
import { bayer, grain, mix, rng } from "./dither";
import { maskToCells, runeCells } from "./runes";
import { surfaceDots } from "./surface";

describe("ordered dither", () => {
  it("spreads the 16 thresholds over each 4x4 tile and repeats it", () => {
    const tile = [];
    for (let y = 0; y < 4; y++) for (let x = 0; x < 4; x++) tile.push(bayer(x, y) * 16 - 0.5);
    expect([...tile].sort((a, b) => a - b)).toEqual(Array.from({ length: 16 }, (_, i) => i));
    expect(tile.slice(0, 4)).toEqual([0, 8, 2, 10]);
    expect(bayer(5, 6)).toBe(bayer(1, 2));
    expect(bayer(-1, -1)).toBe(bayer(3, 3));
  });

  it("mixes: b where the amount exceeds the threshold", () => {
    expect(mix(0, 0, 0.04, "a", "b")).toBe("b"); // threshold 1/32
    expect(mix(1, 0, 0.5, "a", "b")).toBe("a"); // threshold 17/32
    const share = Array.from({ length: 16 }, (_, i) => mix(i % 4, i >> 2, 0.5, 0, 1)).reduce((a: number, b) => a + b, 0);
    expect(share).toBe(8);
  });
});

describe("the seeded generator and grain", () => {
  it("repeats per seed, differs between seeds and stays in [0, 1)", () => {
    const a = rng("x");
    const b = rng("x");
    const c = rng("y");
    const xs = Array.from({ length: 500 }, () => a());
    expect(Array.from({ length: 500 }, () => b())).toEqual(xs);
    expect(c()).not.toBe(xs[0]);
    expect(Math.min(...xs)).toBeGreaterThanOrEqual(0);
    expect(Math.max(...xs)).toBeLessThan(1);
    expect(Math.abs(xs.reduce((s, v) => s + v, 0) / xs.length - 0.5)).toBeLessThan(0.06);
  });

  it("keeps grain within band plus noise, the same for the same seed", () => {
    const g = grain("s", 40, 10, 0.08, 0.1);
    const h = grain("s", 40, 10, 0.08, 0.1);
    for (let y = 0; y < 10; y++) {
      for (let x = 0; x < 40; x++) {
        expect(Math.abs(g(x, y))).toBeLessThanOrEqual(0.18);
        expect(g(x, y)).toBe(h(x, y));
      }
    }
    const flat = grain("s", 40, 10, 0.08, 0); // the band alone is smooth along x
    for (let x = 1; x < 40; x++) expect(Math.abs(flat(x, 0) - flat(x - 1, 0))).toBeLessThan(0.05);
  });
});

describe("runes", () => {
  it("reads a mask bit 24 - i as cell i", () => {
    // "130fe3e": #..## / ....# / ##### / #...# / ####.
    expect(maskToCells("130fe3e").map(([x, y]) => y * 5 + x)).toEqual([0, 3, 4, 9, 10, 11, 12, 13, 14, 15, 19, 20, 21, 22, 23]);
    expect(runeCells(0)).toEqual(maskToCells("130fe3e"));
    expect(runeCells("f3")).toEqual(runeCells("f3"));
  });
});

describe("surface texture", () => {
  it("keeps the upper part plain and dots the bottom", () => {
    const dots = surfaceDots(60, 40, "card");
    const count = (y: number) => Array.from({ length: 60 }, (_, x) => dots(x, y)).filter(Boolean).length;
    // The edge falls from 0.64 to 0.32 of the height; nothing lies 0.08 above it.
    for (let y = 0; y / 39 < 0.24; y++) expect(count(y), `row ${y}`).toBe(0);
    const band = (from: number) => [0, 1, 2, 3].reduce((sum, i) => sum + count(from + i), 0);
    expect(band(36)).toBeGreaterThan(60); // the four bottom rows: over a quarter of their cells
    expect(band(36)).toBeGreaterThan(band(16) * 2);
  });
});
