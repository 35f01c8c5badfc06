// The arithmetic of the lit backdrop at logical resolution: the dithered base, lights made from
// element boxes, their falloff added into typed-array fields, and the colour each cell takes.
import { bayer } from "./dither";

export const LEVELS = {
  1: { core: 2, strength: 0.7, halo: 3.2, haloStrength: 0.45 },
  2: { core: 2.5, strength: 0.45, halo: 4.5, haloStrength: 0.6 },
  3: { core: 1.35, strength: 1.8, halo: 2.6, haloStrength: 0.3 },
} as const;
export const HALO = { radius: 0.85, strength: 0.7 };
export const FRAME = { unit: 5, strength: 0.45 };
export const COLOURS = ["m", "c", "r", "g"] as const;
export const THRESHOLDS = { m: 0.55, c: 0.9, r: 0.15, g: 0.9 };
export const shape = { mid: 1.75, fall: 0.9, curve: 1.35, down: 0.2, top: 0.45 };

export type Colour = (typeof COLOURS)[number] | "p";

/** One light in grid cells: a point (x0 = x1, y0 = y1) or a rectangle. */
export interface Light {
  key: string;
  x0: number;
  y0: number;
  x1: number;
  y1: number;
  colour: Colour;
  core: number;
  strength: number;
  halo: number;
  haloStrength: number;
}

/** The dithered shade (0..4) of each cell of a W x H grid. */
export function baseField(W: number, H: number): Uint8Array {
  const out = new Uint8Array(W * H);
  const cx = W / 2;
  const cy = H / 2 + 0.07 * H;
  // The distance from the middle is the same at x and W - x, so a row works out the powers of its
  // left half (and the middle) and reads the right half's from their mirror cells: the same
  // numbers, for half the powers, which are most of what the first drawing costs.
  const uu = new Float64Array(W);
  for (let x = 0; x < W; x++) {
    const u = (x - cx) / (0.5 * W);
    uu[x] = u * u;
  }
  const pw = new Float64Array(W);
  const limits = new Float64Array(4);
  for (let y = 0; y < H; y++) {
    const t = Math.max(0, 1 - y / (0.3 * H));
    const v = (y - cy) / (0.6 * H);
    const vv = v * v;
    const down = shape.down * (y / H);
    const top = shape.top * t * t;
    for (let k = 0; k < 4; k++) limits[k] = bayer(k, y);
    const row = y * W;
    for (let x = 0; x < W; x++) {
      const p = 2 * x > W ? pw[W - x] : Math.min(1.4, Math.sqrt(uu[x] + vv)) ** shape.curve;
      pw[x] = p;
      const value = Math.min(3.999, Math.max(0, shape.mid - shape.fall * p - down - top));
      const i = Math.floor(value);
      out[row + x] = value - i > limits[x & 3] ? i + 1 : i;
    }
  }
  return out;
}

/** A frame light from a box in CSS pixels, or null when it casts nothing. */
export function frameLight(key: string, box: { left: number; top: number; right: number; bottom: number }, P: number, level: number, colour: Colour, opacity: number, halo: boolean): Light | null {
  const l = LEVELS[level as 1 | 2 | 3];
  if (!l) return null;
  const plain = colour === "p";
  return {
    key,
    x0: Math.floor(box.left / P),
    y0: Math.floor(box.top / P),
    x1: Math.ceil(box.right / P) - 1,
    y1: Math.ceil(box.bottom / P) - 1,
    colour,
    core: plain ? 0 : Math.max(2, Math.round(FRAME.unit * l.core)),
    strength: plain ? 0 : l.strength * opacity * FRAME.strength,
    halo: halo ? Math.max(2, Math.round(FRAME.unit * l.halo * HALO.radius)) : 0,
    haloStrength: halo ? l.haloStrength * opacity * HALO.strength : 0,
  };
}

/** The point lights of an element box: one, or two side by side for two colours. */
export function pointLights(key: string, box: { left: number; top: number; width: number; height: number }, P: number, level: number, colours: Colour[], opacity: number, halo: boolean): Light[] {
  const l = LEVELS[level as 1 | 2 | 3];
  if (!l) return [];
  const cx = Math.round((box.left + box.width / 2) / P);
  const cy = Math.round((box.top + box.height / 2) / P);
  const k = Math.max(box.width, box.height) / P / 2;
  const shift = colours.length > 1 ? Math.round(0.4 * k) : 0;
  return colours.slice(0, 2).map((colour, i) => {
    const plain = colour === "p";
    const pairCyan = colours.length > 1 && colour === "c" ? 0.7 : 1;
    const x = cx + (colours.length > 1 ? (i === 0 ? -shift : shift) : 0);
    return {
      key: `${key}:${i}`,
      x0: x, x1: x, y0: cy, y1: cy,
      colour,
      core: Math.max(2, Math.round(k * l.core)),
      strength: plain ? 0 : l.strength * opacity * pairCyan,
      halo: halo ? Math.max(2, Math.round(k * l.halo * HALO.radius)) : 0,
      haloStrength: halo ? l.haloStrength * opacity * HALO.strength : 0,
    };
  });
}

/** Whether two lights paint the same cells the same way. */
export function sameLight(a: Light, b: Light): boolean {
  return a.x0 === b.x0 && a.y0 === b.y0 && a.x1 === b.x1 && a.y1 === b.y1 && a.colour === b.colour && a.core === b.core && a.halo === b.halo
    && Math.abs(a.strength - b.strength) <= 0.01 && Math.abs(a.haloStrength - b.haloStrength) <= 0.01;
}

export interface Box {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

/** The cells a light can touch, clipped to the grid. */
export function reach(l: Light, W: number, H: number): Box {
  const r = Math.max(l.core, l.halo);
  return { x0: Math.max(0, l.x0 - r), y0: Math.max(0, l.y0 - r), x1: Math.min(W - 1, l.x1 + r), y1: Math.min(H - 1, l.y1 + r) };
}

const area = (b: Box) => Math.max(0, b.x1 - b.x0 + 1) * Math.max(0, b.y1 - b.y0 + 1);

/**
 * The old and the new reach of a light, as one box when they overlap and their bounding box is
 * smaller than the two apart: a light that moved by a cell would otherwise have nearly every cell
 * of its reach recomputed twice.
 */
function bothReaches(a: Box, b: Box): Box[] {
  const apart = a.x1 < b.x0 || b.x1 < a.x0 || a.y1 < b.y0 || b.y1 < a.y0;
  if (apart) return [a, b];
  const u = { x0: Math.min(a.x0, b.x0), y0: Math.min(a.y0, b.y0), x1: Math.max(a.x1, b.x1), y1: Math.max(a.y1, b.y1) };
  return area(u) < area(a) + area(b) ? [u] : [a, b];
}

/**
 * The boxes to repaint when a light changed from `old` to `now`. A frame that only slid by less
 * than half its reach and kept its size within a cell leaves the cells inside both rectangles as
 * they were, so only the bands around that common part are repainted; anything else repaints
 * both reaches (one box where they overlap).
 */
export function changedBoxes(old: Light, now: Light, W: number, H: number): Box[] {
  const whole = bothReaches(reach(now, W, H), reach(old, W, H));
  const frame = old.x1 > old.x0 || old.y1 > old.y0;
  if (!frame || old.colour !== now.colour || old.core !== now.core || old.halo !== now.halo) return whole;
  if (Math.abs(old.strength - now.strength) > 0.01 || Math.abs(old.haloStrength - now.haloStrength) > 0.01) return whole;
  const r = Math.max(now.core, now.halo);
  const dx = now.x0 - old.x0;
  const dy = now.y0 - old.y0;
  if (Math.abs(dx) >= r / 2 || Math.abs(dy) >= r / 2) return whole;
  if (Math.abs((now.x1 - now.x0) - (old.x1 - old.x0)) > 1 || Math.abs((now.y1 - now.y0) - (old.y1 - old.y0)) > 1) return whole;
  // The common inner part: inside both rectangles, the light adds its full strength either way.
  const i = { x0: Math.max(old.x0, now.x0), y0: Math.max(old.y0, now.y0), x1: Math.min(old.x1, now.x1), y1: Math.min(old.y1, now.y1) };
  if (i.x1 < i.x0 || i.y1 < i.y0) return whole;
  const u = {
    x0: Math.max(0, Math.min(old.x0, now.x0) - r), y0: Math.max(0, Math.min(old.y0, now.y0) - r),
    x1: Math.min(W - 1, Math.max(old.x1, now.x1) + r), y1: Math.min(H - 1, Math.max(old.y1, now.y1) + r),
  };
  const bands: Box[] = [
    { x0: u.x0, y0: u.y0, x1: u.x1, y1: i.y0 - 1 },
    { x0: u.x0, y0: i.y1 + 1, x1: u.x1, y1: u.y1 },
    { x0: u.x0, y0: Math.max(u.y0, i.y0), x1: i.x0 - 1, y1: Math.min(u.y1, i.y1) },
    { x0: i.x1 + 1, y0: Math.max(u.y0, i.y0), x1: u.x1, y1: Math.min(u.y1, i.y1) },
  ];
  return bands.filter((b) => b.x1 >= b.x0 && b.y1 >= b.y0);
}

export interface Fields {
  halo: Float32Array;
  colour: Record<(typeof COLOURS)[number], Float32Array>;
}

export const newFields = (n: number): Fields => ({
  halo: new Float32Array(n),
  colour: { m: new Float32Array(n), c: new Float32Array(n), r: new Float32Array(n), g: new Float32Array(n) },
});

/** Clears a box of the fields and adds every light into it again. */
/**
 * The falloff (1 - d / r)² of a light of whole radius `r` for every cell offset (dx, dy) with
 * 0 <= dx, dy <= r, row by row (0 beyond the radius): the same numbers the distance would give,
 * made once per radius instead of a square root and a power for every cell of every drawing.
 */
const stamps = new Map<number, Float64Array>();
export function falloffStamp(r: number): Float64Array {
  let t = stamps.get(r);
  if (t) return t;
  const n = r + 1;
  t = new Float64Array(n * n);
  for (let dy = 0; dy < n; dy++) {
    for (let dx = 0; dx < n; dx++) {
      const d = Math.sqrt(dx * dx + dy * dy);
      t[dy * n + dx] = d < r ? (1 - d / r) ** 2 : 0;
    }
  }
  stamps.set(r, t);
  return t;
}

export function fillBox(f: Fields, W: number, box: Box, lights: Light[]): void {
  for (let y = box.y0; y <= box.y1; y++) {
    const row = y * W;
    f.halo.fill(0, row + box.x0, row + box.x1 + 1);
    for (const c of COLOURS) f.colour[c].fill(0, row + box.x0, row + box.x1 + 1);
  }
  for (const l of lights) {
    const r = Math.max(l.core, l.halo);
    const x0 = Math.max(box.x0, l.x0 - r);
    const x1 = Math.min(box.x1, l.x1 + r);
    const y0 = Math.max(box.y0, l.y0 - r);
    const y1 = Math.min(box.y1, l.y1 + r);
    const field = l.colour === "p" || !(l.core > 0) ? null : f.colour[l.colour];
    const halo = l.halo > 0 ? f.halo : null;
    // Radii are whole cells; the stamps cover offsets up to them.
    const cs = field ? falloffStamp(l.core) : null;
    const hs = halo ? falloffStamp(l.halo) : null;
    const cn = l.core + 1;
    const hn = l.halo + 1;
    const strength = l.strength;
    const haloStrength = l.haloStrength;
    for (let y = y0; y <= y1; y++) {
      const dy = y < l.y0 ? l.y0 - y : y > l.y1 ? y - l.y1 : 0;
      const crow = dy < cn ? dy * cn : -1;
      const hrow = dy < hn ? dy * hn : -1;
      if (crow < 0 && hrow < 0) continue;
      const row = y * W;
      for (let x = x0; x <= x1; x++) {
        const dx = x < l.x0 ? l.x0 - x : x > l.x1 ? x - l.x1 : 0;
        if (cs && crow >= 0 && dx < cn) {
          const v = cs[crow + dx];
          if (v > 0) field![row + x] += v * strength;
        }
        if (hs && hrow >= 0 && dx < hn) {
          const v = hs[hrow + dx];
          if (v > 0) halo![row + x] += v * haloStrength;
        }
      }
    }
  }
}

/**
 * The colour index of a cell: 0..4 the shades, 5..6 the halo colours, then each glow colour as
 * dim and bright (7 + 2 x colour + bright).
 */
export function cellColour(f: Fields, base: Uint8Array, W: number, x: number, y: number): number {
  const i = y * W + x;
  const b = bayer(x, y);
  let out = base[i];
  const h = f.halo[i];
  if (h * 0.85 > b) out = (h - 0.45) * 1.6 > b ? 6 : 5;
  const m = f.colour.m[i];
  const c = f.colour.c[i];
  const r = f.colour.r[i];
  const g = f.colour.g[i];
  const S = m + c + r + g;
  if (S * 0.85 > b) {
    const w = bayer(x + 1, y + 2) * S;
    const k = w < m ? 0 : w < m + c ? 1 : w < m + c + r ? 2 : 3;
    const bright = (S - THRESHOLDS[COLOURS[k]]) * 1.4 > b ? 1 : 0;
    out = 7 + 2 * k + bright;
  }
  return out;
}

/**
 * The colours of a box of cells as picture words (`words` indexed by `cellColour`'s numbers),
 * written into `out`: row by row in the box's own width, or, with `stride`, at the cells' own
 * places in a picture `stride` cells wide (the whole grid's picture). The same colours as
 * `cellColour` cell by cell: the dither thresholds are looked up per row, and a cell that no
 * light reaches keeps its base shade without the glow arithmetic, which is most of a first
 * drawing.
 */
export function paintBox(f: Fields, base: Uint8Array, W: number, box: Box, words: Uint32Array, fallback: number, out: Uint32Array, stride?: number): void {
  const w = box.x1 - box.x0 + 1;
  const rowOf = (y: number) => (stride === undefined ? (y - box.y0) * w : y * stride + box.x0);
  const { m: fm, c: fc, r: fr, g: fg } = f.colour;
  const fh = f.halo;
  const t0 = new Float64Array(4);
  const t1 = new Float64Array(4);
  const limit = [THRESHOLDS.m, THRESHOLDS.c, THRESHOLDS.r, THRESHOLDS.g];
  const colourOf = (n: number) => words[n] ?? fallback;
  for (let y = box.y0; y <= box.y1; y++) {
    for (let k = 0; k < 4; k++) {
      t0[k] = bayer(k, y);
      t1[k] = bayer(k + 1, y + 2);
    }
    const row = y * W;
    let o = rowOf(y);
    for (let x = box.x0; x <= box.x1; x++, o++) {
      const i = row + x;
      const h = fh[i];
      const m = fm[i];
      const c = fc[i];
      const r = fr[i];
      const g = fg[i];
      if (h === 0 && m === 0 && c === 0 && r === 0 && g === 0) {
        out[o] = colourOf(base[i]);
        continue;
      }
      const b = t0[x & 3];
      let n = base[i];
      if (h * 0.85 > b) n = (h - 0.45) * 1.6 > b ? 6 : 5;
      const S = m + c + r + g;
      if (S * 0.85 > b) {
        const v = t1[x & 3] * S;
        const k = v < m ? 0 : v < m + c ? 1 : v < m + c + r ? 2 : 3;
        n = 7 + 2 * k + ((S - limit[k]) * 1.4 > b ? 1 : 0);
      }
      out[o] = colourOf(n);
    }
  }
}

/** The colour roles in the order of `cellColour`'s indices. */
export const ROLES = [
  "--shade-0", "--shade-1", "--shade-2", "--shade-3", "--shade-4", "--halo-1", "--halo-2",
  "--glow-m-dim", "--glow-m", "--glow-c-dim", "--glow-c", "--glow-r-dim", "--glow-r", "--glow-g-dim", "--glow-g",
];
