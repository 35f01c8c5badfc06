// Authors the rune table: the eight hand-drawn runes first, then runes grown from a seeded
// generator in the same style (12 to 17 cells, connected, touching all four sides, at most two filled 2x2 blocks) and kept
// only when they differ from every earlier rune in at least four cells, mirror images included.
// Writes src/lib/design/runes-table.ts; run with `node pictures/runes.mjs`.
import { writeFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

const FIRST = ["130fe3e", "1f87826", "1e21e3f", "7ae21d", "1fa4ea7", "1e89e97", "1f8f42f", "fae6ae"];
const COUNT = 285;

function rng(seed) {
  let h = 2166136261;
  for (const ch of String(seed)) h = Math.imul(h ^ ch.charCodeAt(0), 16777619) >>> 0;
  return () => {
    h = (h + 1831565813) >>> 0;
    let t = h;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const bit = (x, y) => 1 << (24 - (y * 5 + x));
const on = (m, x, y) => x >= 0 && y >= 0 && x < 5 && y < 5 && (m & bit(x, y)) !== 0;
const count = (m) => { let n = 0; for (let i = 0; i < 25; i++) n += (m >>> i) & 1; return n; };

function connected(m) {
  const start = [...Array(25).keys()].find((i) => (m >>> (24 - i)) & 1);
  if (start === undefined) return false;
  const seen = new Set([start]);
  const todo = [start];
  while (todo.length) {
    const i = todo.pop();
    const x = i % 5, y = Math.floor(i / 5);
    for (const [dx, dy] of [[1, 0], [-1, 0], [0, 1], [0, -1]]) {
      const j = (y + dy) * 5 + x + dx;
      if (on(m, x + dx, y + dy) && !seen.has(j)) { seen.add(j); todo.push(j); }
    }
  }
  return seen.size === count(m);
}

function touchesSides(m) {
  let row0 = false, row4 = false, col0 = false, col4 = false;
  for (let k = 0; k < 5; k++) {
    row0 ||= on(m, k, 0); row4 ||= on(m, k, 4); col0 ||= on(m, 0, k); col4 ||= on(m, 4, k);
  }
  return row0 && row4 && col0 && col4;
}

// A rune is strokes, not a blob: at most two full 2x2 blocks.
function blocks(m) {
  let n = 0;
  for (let y = 0; y < 4; y++) for (let x = 0; x < 4; x++) if (on(m, x, y) && on(m, x + 1, y) && on(m, x, y + 1) && on(m, x + 1, y + 1)) n++;
  return n;
}

function mirror(m) {
  let r = 0;
  for (let y = 0; y < 5; y++) for (let x = 0; x < 5; x++) if (on(m, x, y)) r |= bit(4 - x, y);
  return r;
}

const far = (a, b) => count(a ^ b) >= 4;

// Grows strokes: random walks of straight segments from a random edge cell.
function grow(next) {
  let m = 0;
  const strokes = 4 + Math.floor(next() * 3);
  for (let s = 0; s < strokes; s++) {
    let x = Math.floor(next() * 5), y = Math.floor(next() * 5);
    if (s > 0 && m) {
      const cells = [...Array(25).keys()].filter((i) => (m >>> (24 - i)) & 1);
      const c = cells[Math.floor(next() * cells.length)];
      x = c % 5; y = Math.floor(c / 5);
    }
    const [dx, dy] = [[1, 0], [-1, 0], [0, 1], [0, -1]][Math.floor(next() * 4)];
    const len = 2 + Math.floor(next() * 4);
    for (let k = 0; k < len && x >= 0 && y >= 0 && x < 5 && y < 5; k++) { m |= bit(x, y); x += dx; y += dy; }
  }
  return m >>> 0;
}

const runes = FIRST.map((h) => parseInt(h, 16));
const next = rng("halvoren runes");
let tries = 0;
while (runes.length < COUNT) {
  if (++tries > 5_000_000) throw new Error(`only ${runes.length} runes`);
  const m = grow(next);
  const n = count(m);
  if (n < 12 || n > 17 || !connected(m) || !touchesSides(m) || blocks(m) > 2) continue;
  if (runes.every((r) => far(r, m) && far(r, mirror(m)))) runes.push(m);
}

const hex = runes.map((r) => r.toString(16));
const lines = [];
for (let i = 0; i < hex.length; i += 8) lines.push("  " + hex.slice(i, i + 8).map((h) => `"${h}"`).join(", ") + ",");
const out = `// The rune table: 285 masks of 5x5 glyphs, bit 24 - i standing for cell i. Made by
// pictures/runes.mjs (the first eight are hand-drawn); keep the order, names pick runes by index.
export const RUNES: readonly string[] = [
${lines.join("\n")}
];
`;
writeFileSync(fileURLToPath(new URL("../src/lib/design/runes-table.ts", import.meta.url)), out);
console.log(`${hex.length} runes after ${tries} tries`);
