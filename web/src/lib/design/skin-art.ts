// The built-in skin and cape: drawn here pixel by pixel, worn by anyone without a picture of their
// own and by any figure whose picture fails to load.
import { encodePng, pngDataUrl } from "./png";
import { role } from "./roles";
import { runeCells } from "./runes";

type Rect = readonly [x: number, y: number, w: number, h: number];

/** A transparent RGBA canvas of `w` x `h` that rectangles are painted onto. */
export class PixelSheet {
  readonly data: Uint8ClampedArray;
  constructor(
    readonly w: number,
    readonly h: number,
  ) {
    this.data = new Uint8ClampedArray(w * h * 4);
  }
  fill([x, y, w, h]: Rect, hex: string): void {
    const n = parseInt(hex.replace("#", "").slice(0, 6), 16);
    const rgb = [(n >> 16) & 255, (n >> 8) & 255, n & 255];
    for (let j = y; j < Math.min(this.h, y + h); j++)
      for (let i = x; i < Math.min(this.w, x + w); i++) {
        const o = (j * this.w + i) * 4;
        this.data[o] = rgb[0];
        this.data[o + 1] = rgb[1];
        this.data[o + 2] = rgb[2];
        this.data[o + 3] = 255;
      }
  }
  /** The RGBA of one pixel, for checks. */
  at(x: number, y: number): [number, number, number, number] {
    const o = (y * this.w + x) * 4;
    return [this.data[o], this.data[o + 1], this.data[o + 2], this.data[o + 3]];
  }
  png(): string {
    return pngDataUrl(encodePng(this.w, this.h, this.data));
  }
}

export const SKIN_COLOURS = {
  hair: "#6B4A2E",
  skin: "#C99A72",
  eye: "#3A5BA8",
  white: "#FFFFFF",
  mouth: "#7A4A35",
  shirt: "#2E8C8C",
  trim: "#246F70",
  trousers: "#3B3F8C",
  shoes: "#4A4A55",
} as const;

/** The built-in skin in the standard 64x64 layout. */
export function skinSheet(): PixelSheet {
  const c = SKIN_COLOURS;
  const s = new PixelSheet(64, 64);
  s.fill([0, 0, 32, 16], c.hair);
  for (const r of [[8, 10, 8, 6], [0, 12, 8, 4], [16, 12, 8, 4], [16, 0, 8, 8]] as Rect[]) s.fill(r, c.skin);
  s.fill([9, 12, 2, 1], c.white);
  s.fill([13, 12, 2, 1], c.white);
  s.fill([10, 12, 1, 1], c.eye);
  s.fill([13, 12, 1, 1], c.eye);
  s.fill([11, 14, 2, 1], c.mouth);
  s.fill([16, 16, 24, 16], c.shirt);
  s.fill([20, 20, 8, 1], c.trim);
  s.fill([16, 31, 24, 1], c.trim);
  for (const [x, y] of [[40, 16], [32, 48]]) {
    s.fill([x, y, 16, 16], c.skin);
    s.fill([x, y + 4, 16, 4], c.trim);
    s.fill([x + 4, y, 8, 4], c.trim);
  }
  for (const [x, y] of [[0, 16], [16, 48]]) {
    s.fill([x, y, 16, 16], c.trousers);
    s.fill([x, y + 13, 16, 3], c.shoes);
    s.fill([x + 4, y, 8, 4], c.trousers);
  }
  return s;
}

/** The built-in cape (64x32) in the given brand colours, with the "cape" rune on its back. */
export function capeSheet(brand2: string, brandMid: string, brand3: string): PixelSheet {
  const s = new PixelSheet(64, 32);
  s.fill([0, 0, 22, 17], brand2);
  s.fill([1, 1, 10, 16], brandMid);
  for (const [cx, cy] of runeCells("cape")) s.fill([3 + cx, 6 + cy, 1, 1], brand3);
  return s;
}

let skinUrl = "";
/** The built-in skin as a PNG data URL. */
export function skinPNG(): string {
  if (!skinUrl) skinUrl = skinSheet().png();
  return skinUrl;
}

/** The built-in cape as a PNG data URL, in the colours of the theme in force now. */
export function capePNG(): string {
  return capeSheet(role("brand-2"), role("brand-mid"), role("brand-3")).png();
}
