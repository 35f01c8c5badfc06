import { inflateSync } from "node:zlib";
import { describe, expect, it } from "vitest";
import { scalePixels } from "./paint";
import { encodePng } from "./png";

/** Reads back what encodePng writes: size, colour type and the unfiltered RGBA rows. */
function decode(png: Uint8Array) {
  const b = Buffer.from(png);
  expect([...b.subarray(0, 8)]).toEqual([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  const w = b.readUInt32BE(16);
  const h = b.readUInt32BE(20);
  const idat: Buffer[] = [];
  for (let at = 8; at < b.length; ) {
    const len = b.readUInt32BE(at);
    const type = b.toString("latin1", at + 4, at + 8);
    if (type === "IDAT") idat.push(b.subarray(at + 8, at + 8 + len));
    at += 12 + len;
  }
  const raw = inflateSync(Buffer.concat(idat)); // checks the zlib stream and its Adler-32
  const rgba: number[] = [];
  for (let y = 0; y < h; y++) {
    expect(raw[y * (w * 4 + 1)]).toBe(0);
    rgba.push(...raw.subarray(y * (w * 4 + 1) + 1, (y + 1) * (w * 4 + 1)));
  }
  return { w, h, depth: b[24], colour: b[25], rgba };
}

describe("encodePng", () => {
  it.each([
    [1, 1],
    [3, 2],
    // More than one stored deflate block (65,535 bytes each).
    [200, 90],
  ])("writes %ix%i RGBA pixels that read back the same", (w, h) => {
    const rgba = new Uint8Array(w * h * 4).map((_, i) => (i * 7 + (i >> 9)) & 255);
    const png = decode(encodePng(w, h, rgba));
    expect(png).toMatchObject({ w, h, depth: 8, colour: 6 });
    expect(png.rgba).toEqual([...rgba]);
  });
});

describe("scalePixels", () => {
  const px = (...v: number[]) => new Uint8ClampedArray(v.flatMap((x) => [x, x, x, 255]));
  it.each([
    // Whole scales repeat every pixel.
    [px(1, 2), 2, 1, 4, 1, [1, 1, 2, 2]],
    // A scale of 1.5: each device pixel takes the logical pixel under its centre (the middle
    // one's centre lies on the border and takes the pixel after it).
    [px(1, 2), 2, 1, 3, 1, [1, 2, 2]],
    [px(1, 2, 3, 4), 2, 2, 3, 3, [1, 2, 2, 3, 4, 4, 3, 4, 4]],
  ])("scales without smoothing (%#)", (data, gw, gh, dw, dh, want) => {
    const out = scalePixels(data, gw, gh, dw, dh);
    expect([...out].filter((_, i) => i % 4 === 0)).toEqual(want);
  });
});
