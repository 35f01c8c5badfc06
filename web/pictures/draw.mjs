// Draws the marks as pixel art at one size: hand-drawn grids where the source has one (the small
// sizes), else the shape sampled at that size's own pixels, shaded and outlined there.
import { LOGO, MARKS, PAL } from "./marks.mjs";

const BAYER4 = [0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5];

/** Grid letters of the hand-drawn pictures and the colours they stand for. */
export function legend(mark) {
  return {
    ".": null, o: PAL.void, A: mark.body, B: mark.lit, C: mark.dark, D: mark.d2, E: mark.d3,
    t: LOGO.tile, h: LOGO.tileLit, f: LOGO.frame,
  };
}

/** Parses "name" -> rows from the text of hand-drawn grids ("== name" starts each grid). */
export function parseGrids(text) {
  const grids = new Map();
  let rows = null;
  for (const raw of text.split("\n")) {
    const line = raw.trim();
    if (line.startsWith("==")) grids.set(line.slice(2).trim(), (rows = []));
    else if (line && !line.startsWith("#") && rows) rows.push(line);
  }
  return grids;
}

function hexRgba(hex) {
  return [parseInt(hex.slice(1, 3), 16), parseInt(hex.slice(3, 5), 16), parseInt(hex.slice(5, 7), 16), 255];
}

/** Turns rows of letters into RGBA bytes; every row must be as long as the grid is high. */
export function gridPixels(name, rows, size, colours) {
  if (rows.length !== size || rows.some((r) => r.length !== size)) throw new Error(`${name}: grid is not ${size}x${size}`);
  const out = new Uint8Array(size * size * 4);
  rows.forEach((row, y) =>
    [...row].forEach((ch, x) => {
      if (!(ch in colours)) throw new Error(`${name}: unknown letter "${ch}"`);
      if (colours[ch]) out.set(hexRgba(colours[ch]), (y * size + x) * 4);
    }),
  );
  return out;
}

/** The shape's cells at size n, one pixel kept free all round for the outline (two when wide). */
function sample(shape, n, inset) {
  const cells = new Uint8Array(n * n);
  const k = n / (n - 2 * inset);
  for (let y = 0; y < n; y++)
    for (let x = 0; x < n; x++) {
      const u = (((x + 0.5) / n) * 2 - 1) * k;
      const v = (((y + 0.5) / n) * 2 - 1) * k;
      cells[y * n + x] = Math.abs(u) <= 1 && Math.abs(v) <= 1 ? shape(u, v) : 0;
    }
  return cells;
}

/** Shades and outlines sampled cells into colour texts (null: clear). */
function shade(cells, n, mark) {
  const at = (x, y) => (x < 0 || y < 0 || x >= n || y >= n ? 0 : cells[y * n + x]);
  const px = new Array(n * n).fill(null);
  const wideOutline = n >= 48;
  for (let y = 0; y < n; y++)
    for (let x = 0; x < n; x++) {
      const c = at(x, y);
      if (c === 0) {
        const near4 = at(x - 1, y) || at(x + 1, y) || at(x, y - 1) || at(x, y + 1);
        const near8 = at(x - 1, y - 1) || at(x + 1, y - 1) || at(x - 1, y + 1) || at(x + 1, y + 1);
        if (near4 || (wideOutline && near8)) px[y * n + x] = PAL.void;
        continue;
      }
      if (c === 2) px[y * n + x] = mark.d2;
      else if (c === 3) px[y * n + x] = mark.d3;
      else if (!at(x - 1, y) || !at(x, y - 1)) px[y * n + x] = mark.lit;
      else if (!at(x + 1, y) || !at(x, y + 1)) px[y * n + x] = mark.dark;
      else {
        // Light from the upper left: the lower right half falls into shadow through a dither.
        const t = ((x + y) / (2 * n)) * 1.6 - 0.45;
        px[y * n + x] = t * 16 > BAYER4[(y % 4) * 4 + (x % 4)] ? mark.dark : mark.body;
      }
    }
  return px;
}

function toRgba(px) {
  const out = new Uint8Array(px.length * 4);
  px.forEach((c, i) => c && out.set(hexRgba(c), i * 4));
  return out;
}

/** An emblem picture drawn at size n from its shape. */
export function drawEmblem(code, n) {
  const mark = MARKS[code];
  return toRgba(shade(sample(mark.shape, n, n >= 48 ? 2 : 1), n, mark));
}

/** The logo drawn at size n: a rounded, framed tile with the launcher's mark. */
export function drawLogo(n) {
  const r = Math.max(2, Math.round(n / 7)); // corner radius
  const frame = Math.max(1, Math.round(n / 40));
  const px = new Array(n * n).fill(null);
  const inside = (x, y, inset) => {
    const lo = inset, hi = n - 1 - inset, rr = r - inset;
    if (x < lo || y < lo || x > hi || y > hi) return false;
    const cx = Math.min(Math.max(x, lo + rr), hi - rr);
    const cy = Math.min(Math.max(y, lo + rr), hi - rr);
    return (x - cx) ** 2 + (y - cy) ** 2 <= rr * rr + rr * 0.8;
  };
  for (let y = 0; y < n; y++)
    for (let x = 0; x < n; x++) {
      if (!inside(x, y, 0)) continue;
      if (!inside(x, y, 1)) px[y * n + x] = LOGO.edge;
      else if (!inside(x, y, 1 + frame)) px[y * n + x] = LOGO.frame;
      else px[y * n + x] = y < n / 2 - (x - n / 2) * 0.4 ? LOGO.tileLit : LOGO.tile;
    }
  const m = Math.round(n * 0.72) - (Math.round(n * 0.72) % 2 ? 0 : 0);
  const off = Math.floor((n - m) / 2);
  const mark = shade(sample(LOGO.mark.shape, m, 1), m, LOGO.mark);
  for (let y = 0; y < m; y++)
    for (let x = 0; x < m; x++) if (mark[y * m + x]) px[(y + off) * n + x + off] = mark[y * m + x];
  return toRgba(px);
}

/** Prints RGBA as letters for a first hand-drawn draft (colours not in the legend show as "?"). */
export function asLetters(rgba, n, colours) {
  const back = new Map(Object.entries(colours).filter(([, c]) => c).map(([k, c]) => [c.toLowerCase(), k]));
  const rows = [];
  for (let y = 0; y < n; y++) {
    let row = "";
    for (let x = 0; x < n; x++) {
      const i = (y * n + x) * 4;
      if (rgba[i + 3] === 0) row += ".";
      else row += back.get("#" + [...rgba.subarray(i, i + 3)].map((b) => b.toString(16).padStart(2, "0")).join("")) ?? "?";
    }
    rows.push(row);
  }
  return rows;
}
