// Ordered dither, the seeded generator and grain: the small numbers every texture is made of.

const BAYER = [0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5] as const;

/** The 4x4 ordered-dither matrix, row by row. */
export const BAYER_4 = BAYER;

/** The dither threshold at a cell, in (0, 1). */
export function bayer(x: number, y: number): number {
  const i = (((y % 4) + 4) % 4) * 4 + (((x % 4) + 4) % 4);
  return (BAYER[i] + 0.5) / 16;
}

/** b where the amount t exceeds the threshold at the cell, else a. */
export function mix<T>(x: number, y: number, t: number, a: T, b: T): T {
  return t > bayer(x, y) ? b : a;
}

/** A seeded generator of numbers in [0, 1): FNV-1a over the seed text, then Mulberry32 steps. */
export function rng(seed: unknown): () => number {
  const text = String(seed);
  let h = 2166136261;
  // One step per character; a character beyond the Basic Multilingual Plane counts by its first
  // UTF-16 unit.
  for (const ch of text) h = Math.imul(h ^ ch.charCodeAt(0), 16777619) >>> 0;
  return () => {
    h = (h + 1831565813) >>> 0;
    let t = h;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/**
 * Grain over a w x h grid: a slow band along x (values every 9 cells, smoothly joined) plus a
 * per-cell noise. The same seed always gives the same grain.
 */
export function grain(seed: unknown, w: number, h: number, band = 0.08, noise = 0.1): (x: number, y: number) => number {
  const next = rng(`grain:${String(seed)}`);
  const row = new Float64Array(Math.ceil(w / 9) + 2);
  for (let i = 0; i < row.length; i++) row[i] = (next() * 2 - 1) * band;
  const cells = new Float64Array(Math.max(0, w * h));
  for (let i = 0; i < cells.length; i++) cells[i] = (next() * 2 - 1) * noise;
  return (x, y) => {
    const at = x / 9;
    const i = Math.floor(at);
    const t = at - i;
    const s = t * t * (3 - 2 * t);
    const a = row[Math.min(row.length - 1, Math.max(0, i))];
    const b = row[Math.min(row.length - 1, Math.max(0, i + 1))];
    const n = x >= 0 && y >= 0 && x < w && y < h ? cells[y * w + x] : 0;
    return a + (b - a) * s + n;
  };
}
