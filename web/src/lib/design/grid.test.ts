import { describe, expect, it } from "vitest";
import { cellForWidth, halfFive, pixelSize, validForced } from "./grid";

describe("the logical pixel of a window", () => {
  it.each([
    // width, height, ratio, grid, expected
    [1280, 800, 1, "640", 2],
    [1280, 800, 1.5, "640", 2], // k = 3 device pixels: 3 / 1.5
    [900, 500, 1, "640", 1], // s = 1.39, k = 1: half steps give 1
    [1000, 560, 1, "640", 1.5], // s = 1.5625, k = 1: rounded down to a half
    [640, 360, 2, "640", 1], // k = 2 device pixels at ratio 2
    [1920, 1080, 1.25, "640", 2.4], // k = 3 device pixels
    [5000, 3000, 1, "640", 5], // never above 5
    [300, 200, 1, "640", 1], // never below 1
    [1440, 900, 1, "720", 2], // the 720 x 450 grid
    [1280, 800, 1, "other", 2], // an unknown grid counts as 640
    [1280, 800, 0, "640", 2], // an unknown ratio counts as 1
  ])("%i x %i at ratio %f on grid %s gives %f", (width, height, ratio, grid, p) => {
    expect(pixelSize({ width, height, ratio, grid })).toBe(p);
  });

  it("keeps a forced pixel whatever the window", () => {
    for (const [width, height] of [[300, 200], [1280, 800], [4000, 3000]]) {
      expect(pixelSize({ width, height, ratio: 1, forced: validForced(3) })).toBe(3);
    }
  });

  it("takes forced values from 1 to 6 only", () => {
    expect([0, 1, 6, 7, -2, "3", null, undefined, Number.NaN].map(validForced)).toEqual([null, 1, 6, null, null, null, null, null, null]);
  });

  it.each([
    // width, ratio, expected
    [1280, 1, 2],
    [1799, 1, 2],
    [1800, 1, 3], // the limit must exceed the width
    [3300, 1, 4],
    [6000, 1, 5], // past every step: the largest
    [1280, 1.5, 2], // 2 x 1.5 = 3 device pixels
    [1280, 1.25, 2.4], // 2.5 rounds to 3 device pixels
  ])("in width mode %i px at ratio %f gives %f", (width, ratio, p) => {
    expect(cellForWidth(width, ratio)).toBe(p);
    expect(pixelSize({ width, height: 10, ratio, mode: "width" })).toBe(p);
  });

  it("takes other width steps and largest step when configured", () => {
    const steps = [{ width: 1000, scale: 1 }];
    expect(cellForWidth(900, 1, steps, 3)).toBe(1);
    expect(cellForWidth(1000, 1, steps, 3)).toBe(3);
  });

  it("keeps --h5 a whole number of device pixels", () => {
    expect(halfFive(2, 1)).toBe(-5);
    expect(halfFive(2, 1.5) * 1.5).toBeCloseTo(-7); // floor(7.5) device pixels
    expect(halfFive(2, 1.25) * 1.25).toBeCloseTo(-6);
  });
});
