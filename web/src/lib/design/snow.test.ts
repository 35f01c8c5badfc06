import { describe, expect, it } from "vitest";
import { capsPath, flakeX, makeFlakes, SNOW_FRAME_MS, snowCaps, stepFlakes } from "./snow";
import { maskCells, dissolveLevels } from "./mask";

describe("snowfall", () => {
  it("makes one flake per 2,600 cells with their ranges", () => {
    const flakes = makeFlakes(640, 400);
    expect(flakes).toHaveLength(98);
    for (const f of flakes) {
      expect(f.speed).toBeGreaterThanOrEqual(6);
      expect(f.speed).toBeLessThanOrEqual(16);
      expect([1, 2]).toContain(f.size);
      expect(f.alpha).toBeGreaterThanOrEqual(0.45);
      expect(f.alpha).toBeLessThanOrEqual(0.95);
    }
  });

  it("moves by at most 0.1 s a frame and starts fallen flakes again at the top", () => {
    const flakes = makeFlakes(100, 100).slice(0, 1);
    flakes[0] = { ...flakes[0], y: 10, speed: 10, phase: 0 };
    stepFlakes(flakes, 5, 100, 100);
    expect(flakes[0].y).toBeCloseTo(11);
    expect(flakes[0].phase).toBeCloseTo(0.09);
    flakes[0].y = 101.95;
    stepFlakes(flakes, 0.05, 100, 100);
    expect(flakes[0].y).toBe(-2);
  });

  it("moves no flake by more than one canvas pixel from one snow frame to the next", () => {
    const flakes = makeFlakes(640, 400);
    let most = 0;
    for (let frame = 0; frame < 200; frame++) {
      const before = flakes.map((f) => [flakeX(f), Math.round(f.y)]);
      stepFlakes(flakes, SNOW_FRAME_MS / 1000, 640, 400);
      flakes.forEach((f, i) => {
        if (f.y < 0) return; // fallen through and started again at the top
        most = Math.max(most, Math.abs(flakeX(f) - before[i][0]), Math.abs(Math.round(f.y) - before[i][1]));
      });
    }
    expect(most).toBe(1);
  });

  it("caps the top pixel of each column of the upper half", () => {
    // A 4 x 4 picture: columns 0 and 2 have pixels in the upper half, column 3 only below it.
    const alpha = (x: number, y: number) => (x === 0 && y >= 1) || (x === 2 && y === 0) || (x === 3 && y === 3) ? 255 : x === 1 ? 100 : 0;
    const caps = snowCaps(4, 4, alpha);
    // (7x + 3) mod 5 < 2 adds a pixel: x = 0 gives 3 (no), x = 2 gives 2 (no) ... x = 4 gives 1 (yes)
    expect(caps).toEqual([
      [0, 1, 1],
      [2, 0, 1],
    ]);
    const wide = snowCaps(40, 2, () => 255);
    expect(wide.find((c) => c[0] === 4)?.[2]).toBe(2); // (28 + 3) mod 5 = 1
    expect(wide.find((c) => c[0] === 7)?.[2]).toBe(2); // 77 mod 7 = 0, 52 mod 5 = 2
    expect(wide.find((c) => c[0] === 14)?.[2]).toBe(3); // both
    expect(capsPath([[2, 0, 3]])).toBe("M2 0h1v3h-1z");
  });
});

describe("dissolve masks", () => {
  it("clears n of the 16 cells at level n", () => {
    for (let n = 0; n <= 16; n++) expect(maskCells(n).filter((on) => !on)).toHaveLength(n);
    expect(maskCells(1).indexOf(false)).toBe(0); // the lowest threshold goes first
  });

  it("steps out from 0 to 16 and in from 16 to 0 in eight steps", () => {
    expect(dissolveLevels(true)).toEqual([0, 2, 4, 6, 8, 10, 12, 14, 16]);
    expect(dissolveLevels(false)).toEqual([16, 14, 12, 10, 8, 6, 4, 2, 0]);
  });
});
