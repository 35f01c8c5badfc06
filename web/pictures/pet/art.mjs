// Drawing helpers for the pet's pictures: an RGBA sheet with rectangles, hand-drawn letter grids,
// seeded chunky noise, and shaded shapes that light their upper left edges, darken their lower
// right ones and get a dark outline, the way small block-game textures are shaded.

/** "#RRGGBB" or "#RRGGBBAA" to [r, g, b, a]. */
export function rgba(hex) {
  const h = hex.replace("#", "");
  return [0, 2, 4, 6].map((i) => (i < h.length ? parseInt(h.slice(i, i + 2), 16) : 255));
}

/** A small seeded generator (the usual linear congruential one), giving 0..1. */
export function rng(seed) {
  let r = seed >>> 0 || 1;
  return () => {
    r = (Math.imul(r, 1103515245) + 12345) >>> 0 & 0x7fffffff;
    return r / 0x7fffffff;
  };
}

export class Pic {
  constructor(w, h) {
    this.w = w;
    this.h = h;
    this.d = new Uint8Array(w * h * 4);
  }
  inside(x, y) {
    return x >= 0 && y >= 0 && x < this.w && y < this.h;
  }
  alpha(x, y) {
    return this.inside(x, y) ? this.d[(y * this.w + x) * 4 + 3] : 0;
  }
  set(x, y, hex) {
    if (!hex || !this.inside(x, y)) return;
    this.d.set(rgba(hex), (y * this.w + x) * 4);
  }
  clear(x, y) {
    if (this.inside(x, y)) this.d.fill(0, (y * this.w + x) * 4, (y * this.w + x) * 4 + 4);
  }
  rect(x, y, w, h, hex) {
    for (let j = y; j < y + h; j++) for (let i = x; i < x + w; i++) this.set(i, j, hex);
  }
  /** Rows of letters at (x, y); a letter missing from the palette (or ".") leaves the pixel. */
  grid(x, y, rows, pal) {
    const list = typeof rows === "string" ? rows.trim().split(/\s*\/\s*|\n\s*/) : rows;
    list.forEach((row, j) => [...row].forEach((ch, i) => pal[ch] && this.set(x + i, y + j, pal[ch])));
  }
  /** Fills a rectangle with colours picked at random by weight (chunky texture noise). */
  noise(x, y, w, h, cols, seed, weights, cell = 1) {
    const r = rng(seed);
    const ws = weights ?? cols.map(() => 1);
    const total = ws.reduce((a, b) => a + b, 0);
    for (let j = y; j < y + h; j += cell)
      for (let i = x; i < x + w; i += cell) {
        let v = r() * total;
        let k = 0;
        while (k < cols.length - 1 && v >= ws[k]) v -= ws[k++];
        this.rect(i, j, Math.min(cell, x + w - i), Math.min(cell, y + h - j), cols[k]);
      }
  }
  /** Copies a rectangle of another picture (or of this one) to (dx, dy). */
  blit(src, sx, sy, w, h, dx, dy, flip = false) {
    const tmp = [];
    for (let j = 0; j < h; j++)
      for (let i = 0; i < w; i++) {
        const o = ((sy + j) * src.w + sx + (flip ? w - 1 - i : i)) * 4;
        tmp.push([dx + i, dy + j, src.d.slice(o, o + 4)]);
      }
    for (const [x, y, c] of tmp) if (this.inside(x, y)) this.d.set(c, (y * this.w + x) * 4);
  }
  /**
   * A shaded shape: `mask(x, y)` says which pixels it covers; ramp {o: outline, d: shadow,
   * m: body, l: lit edge, h: highlight}. Pixels already drawn stay unless `over` is set.
   */
  shape(mask, ramp, o = {}) {
    const inM = (x, y) => this.inside(x, y) && mask(x, y);
    const r = o.seed ? rng(o.seed) : null;
    const painted = [];
    for (let y = 0; y < this.h; y++)
      for (let x = 0; x < this.w; x++) {
        if (!inM(x, y)) continue;
        let c = ramp.m;
        if (!inM(x - 1, y) || !inM(x, y - 1)) c = ramp.l ?? ramp.m;
        else if (!inM(x + 1, y) || !inM(x, y + 1) || (o.deep && (!inM(x + 2, y) || !inM(x, y + 2)))) c = ramp.d ?? ramp.m;
        if (r && c === ramp.m && r() < (o.grain ?? 0.18)) c = r() < 0.5 ? (ramp.d ?? c) : (ramp.l ?? c);
        painted.push([x, y, c]);
      }
    for (const [x, y, c] of painted) if (o.over || !this.alpha(x, y)) this.set(x, y, c);
    if (ramp.o && o.outline !== false)
      for (let y = 0; y < this.h; y++)
        for (let x = 0; x < this.w; x++)
          if (!inM(x, y) && !this.alpha(x, y) && (inM(x - 1, y) || inM(x + 1, y) || inM(x, y - 1) || inM(x, y + 1))) this.set(x, y, ramp.o);
  }
}

// Masks.
export const ellipse = (cx, cy, rx, ry) => (x, y) => ((x + 0.5 - cx) / rx) ** 2 + ((y + 0.5 - cy) / ry) ** 2 <= 1;
export const box = (x0, y0, x1, y1) => (x, y) => x >= x0 && x <= x1 && y >= y0 && y <= y1;
/** A thick segment from (ax, ay) to (bx, by) with the given half width. */
export const stroke = (ax, ay, bx, by, hw) => (x, y) => {
  const px = x + 0.5 - ax;
  const py = y + 0.5 - ay;
  const dx = bx - ax;
  const dy = by - ay;
  const t = Math.max(0, Math.min(1, (px * dx + py * dy) / (dx * dx + dy * dy || 1)));
  return Math.hypot(px - t * dx, py - t * dy) <= hw;
};
export const union = (...ms) => (x, y) => ms.some((m) => m(x, y));
export const minus = (a, b) => (x, y) => a(x, y) && !b(x, y);
/** Cells of a letter grid ("#" or any letter but "." is inside), placed at (ox, oy). */
export const cells = (rows, ox = 0, oy = 0) => {
  const list = rows.trim().split(/\s*\/\s*|\n\s*/);
  return (x, y) => {
    const row = list[y - oy];
    return !!row && x - ox >= 0 && x - ox < row.length && row[x - ox] !== ".";
  };
};
