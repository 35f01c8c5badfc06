import { describe, expect, it } from "vitest";
import { PixelSheet, SKIN_COLOURS, skinSheet } from "../../design/skin-art";
import { eyelid_find, type Pixels } from "./eyelid";

const rgb = (hex: string) => {
  const n = parseInt(hex.slice(1), 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
};
const sheet = (s: PixelSheet): Pixels => ({ width: s.w, height: s.h, data: s.data });
/** The painted pixels of a lid picture as "x,y" keys. */
const painted = (p: Pixels) => {
  const out: string[] = [];
  for (let i = 0; i < p.width * p.height; i++) if (p.data[i * 4 + 3]) out.push(`${i % p.width},${Math.floor(i / p.width)}`);
  return out;
};
const at = (p: Pixels, x: number, y: number) => [...p.data.subarray((y * p.width + x) * 4, (y * p.width + x) * 4 + 3)];

/** The same skin drawn at twice the size. */
function doubled(s: PixelSheet): Pixels {
  const w = s.w * 2;
  const data = new Uint8ClampedArray(w * s.h * 2 * 4);
  for (let y = 0; y < s.h * 2; y++)
    for (let x = 0; x < w; x++) data.set(s.at(x >> 1, y >> 1), (y * w + x) * 4);
  return { width: w, height: s.h * 2, data };
}

describe("the eyelid finder", () => {
  it("finds both eyes of the built-in skin and paints lids over them in its skin tone", () => {
    const lids = eyelid_find(sheet(skinSheet()))!;
    expect(lids).not.toBeNull();
    expect(lids.outer).toBeNull();
    const px = painted(lids.inner);
    // Both eyes (white and blue at face row 4) are covered, mirrored, and nothing near the middle.
    for (const k of ["1,4", "2,4", "5,4", "6,4"]) expect(px).toContain(k);
    expect(px.some((k) => k.startsWith("3,") || k.startsWith("4,"))).toBe(false);
    // The eyes are one row tall, so at this scale the whole lid is its rim: the skin tone darkened.
    const rim = rgb(SKIN_COLOURS.skin).map((v) => Math.round(v * 0.55));
    for (const k of px) expect(at(lids.inner, ...(k.split(",").map(Number) as [number, number]))).toEqual(rim);
  });

  it("finds the same eyes at twice the scale, with a margin of 0 and a rim of one row", () => {
    const one = eyelid_find(sheet(skinSheet()))!;
    const two = eyelid_find(doubled(skinSheet()))!;
    expect(two.t).toBe(2);
    const scaled = new Set(painted(two.inner).map((k) => k.split(",").map((v) => Math.floor(+v / 2)).join(",")));
    expect([...scaled].sort()).toEqual([...new Set(painted(one.inner))].sort());
    // One rim row: the eye's bottom pixel row (face row 9) is rim, the row above it lid.
    const skin = rgb(SKIN_COLOURS.skin);
    expect(at(two.inner, 3, 9)).toEqual(skin.map((v) => Math.round(v * 0.55)));
    expect(at(two.inner, 3, 8)).toEqual(skin);
  });

  it.each([
    ["a flat face", (s: PixelSheet) => s.fill([8, 8, 8, 8], SKIN_COLOURS.skin)],
    ["eyes that touch the middle", (s: PixelSheet) => {
      s.fill([8, 8, 8, 8], SKIN_COLOURS.skin);
      s.fill([10, 12, 6, 1], "#202020");
    }],
    ["a lone eye", (s: PixelSheet) => {
      s.fill([8, 8, 8, 8], SKIN_COLOURS.skin);
      s.fill([9, 12, 2, 1], "#202020");
    }],
    ["no skin tone on the lower face", (s: PixelSheet) => s.fill([8, 12, 8, 4], "#00000000")],
  ])("gives none for %s", (_name, paint) => {
    const s = skinSheet();
    paint(s);
    expect(eyelid_find(sheet(s))).toBeNull();
  });

  it("paints lids on the hat layer when the eyes are drawn there", () => {
    const s = skinSheet();
    s.fill([8, 12, 8, 1], SKIN_COLOURS.skin); // the face itself has no eyes
    s.fill([41, 12, 2, 1], "#FFFFFF");
    s.fill([45, 12, 2, 1], "#FFFFFF");
    s.fill([42, 12, 1, 1], "#222266");
    s.fill([45, 12, 1, 1], "#222266");
    const lids = eyelid_find(sheet(s))!;
    expect(lids).not.toBeNull();
    expect(lids.outer).not.toBeNull();
    const out = painted(lids.outer!);
    for (const k of ["1,4", "2,4", "5,4", "6,4"]) expect(out).toContain(k);
  });

  it("gives none for a picture narrower than a skin", () => {
    expect(eyelid_find({ width: 16, height: 16, data: new Uint8ClampedArray(16 * 16 * 4) })).toBeNull();
  });
});
