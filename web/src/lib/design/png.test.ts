import { inflateSync } from "node:zlib";
import { describe, expect, it } from "vitest";
import { paintUrl, scalePixels } from "./paint";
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

describe("paintUrl", () => {
  const picture = (value: string) => decode(Buffer.from(/base64,([^)]*)\)/.exec(value)![1], "base64"));
  const draw = (rect: (x: number, y: number, c: string) => void) => {
    rect(0, 0, "#ff0000");
    rect(2, 1, "#00ff00");
  };
  it("draws at device size, or at logical size when the browser repeats the pixels (whole scale, pixelated)", () => {
    // Outside a window the logical pixel is 2 device pixels.
    const device = picture(paintUrl(3, 2, draw));
    expect(device).toMatchObject({ w: 6, h: 4 });
    const logical = picture(paintUrl(3, 2, draw, true));
    expect(logical).toMatchObject({ w: 3, h: 2 });
    const at = (p: { w: number; rgba: number[] }, x: number, y: number) => p.rgba.slice((y * p.w + x) * 4, (y * p.w + x) * 4 + 4);
    expect(at(logical, 2, 1)).toEqual([0, 255, 0, 255]);
    expect(at(device, 5, 3)).toEqual([0, 255, 0, 255]);
    expect(at(device, 1, 1)).toEqual([255, 0, 0, 255]);
    expect(at(device, 2, 0)).toEqual([0, 0, 0, 0]);
  });
});
