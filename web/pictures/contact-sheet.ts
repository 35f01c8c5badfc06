// A contact sheet of the server looks' artwork, to look at side by side: all 285 runes (the
// hand-drawn first eight in gold), the six built-in emblem codes at every picture size, and
// sigils of a few looks at every picture size (2x).
//   npm run contact-sheet      (writes pictures/contact-sheet.png)
import { writeFileSync } from "node:fs";
import { pictures } from "./make.mjs";
import { encodePng } from "./png.mjs";
import { EMBLEM_CODES, EMBLEM_SIZES } from "./marks.mjs";
import { PICTURE_SIZES, rampOf, sigil, spare } from "../src/lib/design/looks";
import { RUNES, maskToCells } from "../src/lib/design/runes";
import { pathCells } from "../src/lib/design/svg";

const W = 1000;
const rows: Array<(put: (x: number, y: number, rgba: readonly number[]) => void) => number> = [];
const hexRgba = (c: string) => [1, 3, 5].map((i) => parseInt(c.slice(i, i + 2), 16)).concat(255);

// Runes: 20 to a row, each cell 7 pixels, a wider gap every fifth rune to count by.
const CELL = 7;
const PER_ROW = 20;
const STEP = 5 * CELL + 10;
const runeRows = Math.ceil(RUNES.length / PER_ROW);
rows.push((put) => {
  RUNES.forEach((mask, i) => {
    const col = i % PER_ROW;
    const x0 = 10 + col * STEP + Math.floor(col / 5) * 8;
    const y0 = Math.floor(i / PER_ROW) * STEP;
    const colour = i < 8 ? [0xff, 0xd2, 0x5a, 255] : [0xc8, 0xd0, 0xff, 255];
    for (const [x, y] of maskToCells(mask))
      for (let dy = 0; dy < CELL - 1; dy++) for (let dx = 0; dx < CELL - 1; dx++) put(x0 + x * CELL + dx, y0 + y * CELL + dy, colour);
  });
  return runeRows * STEP + 20;
});

// The built-in emblems, one code a row, every picture size at 2x.
const list = (pictures() as Array<{ path: string; size: number; rgba: Uint8Array }>).filter((p) => p.path.startsWith("em/"));
const rowOfPictures = (items: Array<{ size: number; at: (x: number, y: number) => readonly number[] | null }>) => (put: (x: number, y: number, rgba: readonly number[]) => void) => {
  let x0 = 10;
  for (const it of items) {
    for (let y = 0; y < it.size * 2; y++)
      for (let x = 0; x < it.size * 2; x++) {
        const px = it.at(Math.floor(x / 2), Math.floor(y / 2));
        if (px) put(x0 + x, y, px);
      }
    x0 += it.size * 2 + 8;
  }
  return Math.max(...items.map((i) => i.size)) * 2 + 10;
};
for (const code of EMBLEM_CODES) {
  const items = EMBLEM_SIZES.map((size: number) => {
    const p = list.find((q) => q.path === `em/em${size}-${code}.png`)!;
    return { size, at: (x: number, y: number) => (p.rgba[(y * size + x) * 4 + 3] ? [...p.rgba.subarray((y * size + x) * 4, (y * size + x) * 4 + 4)] : null) };
  });
  rows.push(rowOfPictures(items));
}

// Sigils of a few looks at every picture size.
const looks = [
  { id: "2f1c9a70-0001", ramp: spare[0] },
  { id: "2f1c9a70-0002", ramp: spare[1] },
  { id: "ashfold", ramp: rampOf(20) },
];
for (const look of looks) {
  const items = PICTURE_SIZES.map((size) => {
    const text = sigil(look, size);
    const g = Number(/viewBox="0 0 (\d+)/.exec(text)![1]);
    const grid = new Map<string, readonly number[]>();
    for (const m of text.matchAll(/<path fill="([^"]+)" d="([^"]*)"/g)) for (const [x, y] of pathCells(m[2])) grid.set(`${x},${y}`, hexRgba(m[1]));
    // Shown at its size: each grid pixel covers size / g screen pixels.
    return { size, at: (x: number, y: number) => grid.get(`${Math.floor((x * g) / size)},${Math.floor((y * g) / size)}`) ?? null };
  });
  rows.push(rowOfPictures(items));
}

// Lay the rows out top to bottom on the page's deep surface.
const heights: number[] = [];
const ops: Array<[number, number, readonly number[]]> = [];
let y = 10;
for (const row of rows) {
  const at = y;
  const h = row((px, py, c) => ops.push([px, at + py, c]));
  heights.push(h);
  y += h + 10;
}
const H = y;
const rgba = new Uint8Array(W * H * 4);
for (let i = 0; i < W * H; i++) rgba.set([0x1d, 0x18, 0x38, 255], i * 4);
for (const [px, py, c] of ops) if (px >= 0 && px < W && py >= 0 && py < H) rgba.set(c, (py * W + px) * 4);

const out = process.argv[process.argv.length - 1].endsWith(".png") ? process.argv[process.argv.length - 1] : "contact-sheet.png";
writeFileSync(out, encodePng(W, H, rgba));
let closest = 25;
for (let i = 0; i < RUNES.length; i++)
  for (let j = i + 1; j < RUNES.length; j++) {
    let d = parseInt(RUNES[i], 16) ^ parseInt(RUNES[j], 16);
    let n = 0;
    for (; d; d &= d - 1) n++;
    closest = Math.min(closest, n);
  }
console.log(`${out}: ${W}x${H}, ${RUNES.length} runes, closest two differ in ${closest} cells`);
