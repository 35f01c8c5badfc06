// Drawing helpers for the actions' scene drawings: a picture placed by its centre, a row of
// rails, a portal frame and a hanging chain. All work in CSS pixels on the layer's contexts.
import { fxEnv, pixelContext, type PetImage } from "./env";
import { pet_picture } from "./pictures";
import { railProp } from "./props";

export interface PictureOptions {
  mirror?: boolean;
  /** Radians, clockwise. */
  rot?: number;
  /** 0..1 */
  alpha?: number;
}

/** The picture w x h (h follows the picture's shape when left out) centred on (x, y). */
export function drawPicture(x: CanvasRenderingContext2D, img: PetImage | null, cx: number, cy: number, w: number, h?: number, o: PictureOptions = {}): void {
  if (!img || w <= 0) return;
  const hh = h ?? (w * img.height) / img.width;
  x.save();
  if (o.alpha !== undefined) x.globalAlpha *= Math.max(0, Math.min(1, o.alpha));
  if (o.rot) {
    x.translate(cx, cy);
    x.rotate(o.rot);
    if (o.mirror) x.scale(-1, 1);
    x.drawImage(img, -w / 2, -hh / 2, w, hh);
  } else {
    // Upright pictures land on whole pixels so they stay crisp.
    const left = Math.round(cx - w / 2);
    const top = Math.round(cy - hh / 2);
    if (o.mirror) {
      x.translate(left + w, top);
      x.scale(-1, 1);
      x.drawImage(img, 0, 0, w, hh);
    } else x.drawImage(img, left, top, w, hh);
  }
  x.restore();
}

/** Rails from x0 towards x1 standing on the floor y, laid over the fraction f of the way. */
export function drawRails(x: CanvasRenderingContext2D, x0: number, x1: number, y: number, u: number, f: number): void {
  const w = 16 * 0.75 * u;
  const h = 6 * 0.75 * u;
  if (!(w > 0)) return;
  const rail = railProp();
  const dist = Math.abs(x1 - x0) * Math.max(0, Math.min(1, f));
  const top = y - 0.7 * h;
  const dir = x1 >= x0 ? 1 : -1;
  for (let s = 0; s < dist; s += w) {
    const len = Math.min(w, dist - s);
    // The last rail is cut on its far side.
    const sw = (16 * len) / w;
    if (dir > 0) x.drawImage(rail, 0, 0, sw, 6, x0 + s, top, len, h);
    else x.drawImage(rail, 16 - sw, 0, sw, 6, x0 - s - len, top, len, h);
  }
}

/** The frame's cells [column, row] in building order: bottom, both sides upwards, then the top. */
export const PORTAL_CELLS: ReadonlyArray<readonly [number, number]> = [
  [0, 4], [1, 4], [2, 4], [3, 4],
  [0, 3], [3, 3], [0, 2], [3, 2], [0, 1], [3, 1],
  [0, 0], [1, 0], [2, 0], [3, 0],
];

/**
 * A portal of 4 x 5 blocks of 7u standing on y, centred on cx: `a` of its frame built (0..1),
 * its inside shown at `o` (0..1), shimmering with the time t (s).
 */
export function drawPortal(x: CanvasRenderingContext2D, cx: number, y: number, u: number, a: number, o: number, t: number): void {
  const b = 7 * u;
  const left = cx - 2 * b;
  const top = y - 5 * b;
  // Whole-pixel cell edges, so neighbouring blocks neither overlap nor leave seams.
  const cell = (c: number, r: number) => {
    const x0 = Math.round(left + c * b);
    const y0 = Math.round(top + r * b);
    return [x0, y0, Math.round(left + (c + 1) * b) - x0, Math.round(top + (r + 1) * b) - y0] as const;
  };
  const n = Math.round(PORTAL_CELLS.length * Math.max(0, Math.min(1, a)));
  const obsidian = pet_picture("block_obsidian");
  x.fillStyle = "#140A22";
  for (let i = 0; i < n; i++) {
    const [cx0, cy0, w, h] = cell(PORTAL_CELLS[i][0], PORTAL_CELLS[i][1]);
    if (obsidian) x.drawImage(obsidian, cx0, cy0, w, h);
    else x.fillRect(cx0, cy0, w, h);
  }
  if (o <= 0) return;
  const portal = pet_picture("block_nether_portal");
  x.save();
  x.globalAlpha *= 0.85 * Math.min(1, o);
  x.fillStyle = "#7B2BD9";
  for (let row = 0; row < 3; row++)
    for (let col = 0; col < 2; col++) {
      const [cx0, cy0, w, h] = cell(1 + col, 1 + row);
      const frame = (((Math.floor(16 * t + 3 * col + 5 * row) % 32) + 32) % 32);
      if (portal) x.drawImage(portal, 0, 16 * frame, 16, 16, cx0, cy0, w, h);
      else x.fillRect(cx0, cy0, w, h);
    }
  x.restore();
}

const columnsOf = new WeakMap<object, [number, number]>();

/** The first and last columns of the chain picture holding any opaque pixel (6..9 for none). */
export function chainColumns(pic: PetImage): [number, number] {
  const have = columnsOf.get(pic);
  if (have) return have;
  let found: [number, number] = [6, 9];
  try {
    const c = fxEnv().canvas(pic.width, pic.height);
    const px = pixelContext(c);
    px.drawImage(pic, 0, 0);
    const d = px.getImageData(0, 0, pic.width, pic.height).data;
    let lo = -1;
    let hi = -1;
    for (let i = 0; i < pic.width; i++)
      for (let j = 0; j < pic.height; j++)
        if (d[(j * pic.width + i) * 4 + 3] > 0) {
          if (lo < 0) lo = i;
          hi = i;
          break;
        }
    if (lo >= 0) found = [lo, hi];
  } catch {
    // Unreadable pixels: keep the usual columns.
  }
  columnsOf.set(pic, found);
  return found;
}

/** A chain hanging at cx from `top` down to `bottom`, tiled upwards from its lower end. */
export function drawChain(x: CanvasRenderingContext2D, cx: number, top: number, bottom: number, u: number): void {
  if (!(bottom > top) || !(u > 0)) return;
  const pic = pet_picture("block_chain");
  if (pic) {
    const [c0, c1] = chainColumns(pic);
    const cw = c1 - c0 + 1;
    const k = 0.9 * u;
    const w = cw * k;
    const piece = 11 * k;
    const left = Math.round(cx - w / 2);
    for (let yb = bottom; yb > top; yb -= piece) {
      const yt = Math.max(top, yb - piece);
      const sh = (11 * (yb - yt)) / piece;
      x.drawImage(pic, c0, 11 - sh, cw, sh, left, yt, w, yb - yt);
    }
    return;
  }
  // A rope of alternating strands while the chain is missing.
  const len = Math.max(3, Math.round(1.6 * u));
  const wide = Math.max(2, Math.round(1.1 * u));
  const left = Math.round(cx - wide / 2);
  let i = 0;
  for (let yb = bottom; yb > top; yb -= len, i++) {
    const yt = Math.max(top, yb - len);
    x.fillStyle = i % 2 ? "#C9A26A" : "#8A5A2B";
    x.fillRect(left + (i % 2), yt, wide, yb - yt);
  }
}
