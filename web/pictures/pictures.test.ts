// The committed pictures are what their sources make, and the hand-drawn sources are checked.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
// @ts-expect-error plain JavaScript build script without type declarations
import { gridPixels, legend } from "./draw.mjs";
// @ts-expect-error as above
import { pictures } from "./make.mjs";
// @ts-expect-error as above
import { MARKS } from "./marks.mjs";
// @ts-expect-error as above
import { encodePng } from "./png.mjs";

const assets = new URL("../public/assets/", import.meta.url);

describe("built-in pictures", () => {
  it("are committed exactly as the generator makes them (run `npm run pictures` after a change)", () => {
    const list = pictures() as Array<{ path: string; size: number; rgba: Uint8Array }>;
    expect(list).toHaveLength(73);
    const stale = list
      .filter((p) => !readFileSync(fileURLToPath(new URL(p.path, assets))).equals(encodePng(p.size, p.size, p.rgba)))
      .map((p) => p.path);
    expect(stale).toEqual([]);
  });

  it("refuse a hand-drawn grid of the wrong size or with an unknown letter", () => {
    const colours = legend(MARKS.hv);
    expect(() => gridPixels("g", ["oo", "o"], 2, colours)).toThrow("g: grid is not 2x2");
    expect(() => gridPixels("g", ["oo", "oo", "oo"], 2, colours)).toThrow("g: grid is not 2x2");
    expect(() => gridPixels("g", ["oo", "oZ"], 2, colours)).toThrow('g: unknown letter "Z"');
    expect([...gridPixels("g", [".o", "A."], 2, colours)]).toEqual([0, 0, 0, 0, 0x0b, 0x09, 0x18, 255, 0xd8, 0x32, 0x9e, 255, 0, 0, 0, 0]);
  });
});
