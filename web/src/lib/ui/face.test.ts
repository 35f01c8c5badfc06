import { describe, expect, it } from "vitest";
import { faceLetter, facePixelated } from "./face";

describe("facePixelated", () => {
  it.each([
    [16, 2, 8, true], // 4 device pixels per face pixel
    [16, 1.5, 8, true], // 3
    [16, 1.5, 64, false], // 0.375
    [20, 1.5, 8, false], // 3.75
    [16, 2.004, 8, true], // within 0.01 of 4
    [16, 2, 0, false], // no picture size known
  ])("size %i at P %f over %i pixels: %s", (size, p, picture, crisp) => expect(facePixelated(size, p, picture)).toBe(crisp));
});

describe("faceLetter", () => {
  it.each([
    ["steve", "S"],
    ["  ёжик", "Ё"],
    ["", "?"],
    [null, "?"],
  ])("%s gives %s", (name, letter) => expect(faceLetter(name)).toBe(letter));
});
