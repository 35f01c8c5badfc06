// Pixel canvases: a picture drawn at logical resolution and scaled without smoothing to whole
// device pixels, and its CSS image value.
import { currentP, currentRatio } from "./pixel";
import { encodePng, pngDataUrl } from "./png";

export type Rect = (x: number, y: number, colour: string, w?: number, h?: number) => void;

const parsed = new Map<string, number>();

/** "#rgb", "#rrggbb" or "#rrggbbaa" as 0xRRGGBBAA; anything else is transparent. */
export function parseHex(colour: string): number {
  const hit = parsed.get(colour);
  if (hit !== undefined) return hit;
  let v = 0;
  const m = /^#([0-9a-f]{3}|[0-9a-f]{6}|[0-9a-f]{8})$/i.exec(colour);
  if (m) {
    let hex = m[1];
    if (hex.length === 3) hex = [...hex].map((c) => c + c).join("");
    if (hex.length === 6) hex += "ff";
    v = parseInt(hex, 16) >>> 0;
  }
  parsed.set(colour, v);
  return v;
}

/** Draws a w x h picture of logical pixels (w and h rounded, at least 1) into RGBA bytes. */
function drawPixels(w: number, h: number, draw: (rect: Rect) => void) {
  const gw = Math.max(1, Math.round(w));
  const gh = Math.max(1, Math.round(h));
  const data = new Uint8ClampedArray(gw * gh * 4);
  const rect: Rect = (x, y, colour, rw = 1, rh = 1) => {
    const c = parseHex(colour);
    const r = c >>> 24;
    const g = (c >>> 16) & 255;
    const b = (c >>> 8) & 255;
    const a = c & 255;
    const x0 = Math.max(0, Math.floor(x));
    const y0 = Math.max(0, Math.floor(y));
    const x1 = Math.min(gw, Math.floor(x + rw));
    const y1 = Math.min(gh, Math.floor(y + rh));
    for (let yy = y0; yy < y1; yy++) {
      for (let xx = x0; xx < x1; xx++) {
        const i = (yy * gw + xx) * 4;
        data[i] = r;
        data[i + 1] = g;
        data[i + 2] = b;
        data[i + 3] = a;
      }
    }
  };
  draw(rect);
  return { gw, gh, data };
}

/** The device size of gw x gh logical pixels at the current pixel and ratio. */
function deviceSize(gw: number, gh: number): [number, number] {
  const scale = currentP() * currentRatio();
  return [Math.max(1, Math.round(gw * scale)), Math.max(1, Math.round(gh * scale))];
}

/**
 * Paints a w x h picture of logical pixels and scales it onto `canvas` (or a new one) at
 * (w x P x r) by (h x P x r) device pixels.
 */
export function paint(w: number, h: number, draw: (rect: Rect) => void, canvas?: HTMLCanvasElement): HTMLCanvasElement {
  const { gw, gh, data } = drawPixels(w, h, draw);
  const small = document.createElement("canvas");
  small.width = gw;
  small.height = gh;
  small.getContext("2d")!.putImageData(new ImageData(data, gw, gh), 0, 0);
  const out = canvas ?? document.createElement("canvas");
  [out.width, out.height] = deviceSize(gw, gh);
  const ctx = out.getContext("2d")!;
  ctx.imageSmoothingEnabled = false;
  ctx.clearRect(0, 0, out.width, out.height);
  ctx.drawImage(small, 0, 0, out.width, out.height);
  return out;
}

/** RGBA pixels scaled to dw x dh without smoothing: every device pixel takes the pixel under its centre. */
export function scalePixels(data: Uint8ClampedArray, gw: number, gh: number, dw: number, dh: number): Uint8ClampedArray {
  const out = new Uint8ClampedArray(dw * dh * 4);
  const cols = new Int32Array(dw);
  for (let x = 0; x < dw; x++) cols[x] = Math.min(gw - 1, Math.floor(((x + 0.5) * gw) / dw)) * 4;
  for (let y = 0; y < dh; y++) {
    const src = Math.min(gh - 1, Math.floor(((y + 0.5) * gh) / dh)) * gw * 4;
    let at = y * dw * 4;
    for (let x = 0; x < dw; x++, at += 4) {
      const i = src + cols[x];
      out[at] = data[i];
      out[at + 1] = data[i + 1];
      out[at + 2] = data[i + 2];
      out[at + 3] = data[i + 3];
    }
  }
  return out;
}

/**
 * The same picture as `url`(`paint`(w, h, draw)), made without a canvas: the CSS image value of
 * the picture drawn at logical resolution and scaled to (w x P x r) by (h x P x r) device pixels.
 * With `pixelated`, for places that show it with image-rendering "pixelated" at its logical size
 * times `P`, a whole scale is left to the browser, which repeats the pixels just the same: the
 * picture stays at logical resolution, a fraction of the bytes to make and decode.
 */
export function paintUrl(w: number, h: number, draw: (rect: Rect) => void, pixelated = false): string {
  const { gw, gh, data } = drawPixels(w, h, draw);
  const scale = currentP() * currentRatio();
  if (pixelated && Number.isInteger(scale)) return `url(${pngDataUrl(encodePng(gw, gh, data))})`;
  const [dw, dh] = deviceSize(gw, gh);
  const scaled = dw === gw && dh === gh ? data : scalePixels(data, gw, gh, dw, dh);
  return imageValue(`url(${pngDataUrl(encodePng(dw, dh, scaled))})`);
}

/** "url(" + the canvas as a PNG data address + ")". */
export function urlPlain(canvas: HTMLCanvasElement): string {
  return `url(${canvas.toDataURL("image/png")})`;
}

let imageSet: string | null = null;

/** The canvas as a CSS image for the current device pixel ratio. */
export function url(canvas: HTMLCanvasElement): string {
  return imageValue(urlPlain(canvas));
}

/** A url() value wrapped for the current device pixel ratio. */
function imageValue(plain: string): string {
  const r = currentRatio();
  if (r === 1) return plain;
  if (imageSet === null) {
    imageSet = typeof CSS !== "undefined" && CSS.supports("background-image", "image-set(url(a.png) 1x)") ? "image-set" : "-webkit-image-set";
  }
  return `${imageSet}(${plain} ${r}x)`;
}
