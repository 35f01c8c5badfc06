// Builds the desktop pet's pictures into public/pet-mc/<name>.png (served as "pet-mc/<name>.png"
// beside the page) from the drawings in this folder.
//   node pictures/pet/make.mjs              write the pictures
//   node pictures/pet/make.mjs --sheet F    write a contact sheet of all of them to F instead
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { encodePng } from "../png.mjs";
import { blocks } from "./blocks.mjs";
import { items } from "./items.mjs";
import { mascot } from "./mascot.mjs";
import { particles } from "./particles.mjs";
import { label, labelWidth } from "./font.mjs";

const here = dirname(fileURLToPath(import.meta.url));
export const OUT = join(here, "..", "..", "public", "pet-mc");

/** Every picture as {name, w, h, rgba}, in a stable order. */
export function petPictures() {
  const all = { ...blocks(), mascot: mascot(), ...particles() };
  for (const [k, v] of Object.entries(items())) all[`item_${k}`] = v;
  return Object.keys(all)
    .sort((a, b) => a.localeCompare(b, "en", { numeric: true }))
    .map((name) => ({ name, w: all[name].w, h: all[name].h, rgba: all[name].d }));
}

/** A contact sheet: every picture scaled up without smoothing, labelled, on a checkerboard. */
export function contactSheet(list) {
  const W = 1400;
  const gap = 10;
  const scaleOf = (p) => (p.name === "block_nether_portal" ? 3 : p.w <= 8 ? 8 : p.w <= 16 ? 5 : p.w <= 32 ? 3 : 4);
  // The portal is shown as its 32 frames side by side in two rows.
  const tiles = list.map((p) => {
    const s = scaleOf(p);
    const portal = p.name === "block_nether_portal";
    const w = portal ? 16 * 16 * s : p.w * s;
    const h = portal ? 2 * 16 * s : p.h * s;
    const at = portal
      ? (x, y) => {
          const f = Math.floor(y / (16 * s)) * 16 + Math.floor(x / (16 * s));
          return [x % (16 * s) / s | 0, f * 16 + ((y % (16 * s)) / s | 0)];
        }
      : (x, y) => [(x / s) | 0, (y / s) | 0];
    return { p, w: Math.max(w, labelWidth(p.name)), pw: w, h: h + 9, at };
  });
  let x = gap;
  let y = gap;
  let rowH = 0;
  const placed = [];
  for (const t of tiles) {
    if (x + t.w > W - gap) {
      x = gap;
      y += rowH + gap;
      rowH = 0;
    }
    placed.push([t, x, y]);
    x += t.w + gap;
    rowH = Math.max(rowH, t.h);
  }
  const H = y + rowH + gap;
  const out = new Uint8Array(W * H * 4);
  for (let i = 0; i < W * H; i++) out.set([0x12, 0x0f, 0x24, 255], i * 4);
  for (const [t, x0, y0] of placed) {
    for (let y = 0; y < t.h - 9; y++)
      for (let x = 0; x < t.pw; x++) {
        const [sx, sy] = t.at(x, y);
        const s = (sy * t.p.w + sx) * 4;
        const a = t.p.rgba[s + 3] / 255;
        const bg = ((x >> 3) + (y >> 3)) & 1 ? [0x2a, 0x23, 0x50] : [0x1d, 0x18, 0x38];
        const o = ((y0 + y) * W + x0 + x) * 4;
        for (let c = 0; c < 3; c++) out[o + c] = Math.round(t.p.rgba[s + c] * a + bg[c] * (1 - a));
      }
    label(t.p.name, (px, py) => {
      const o = ((y0 + t.h - 7 + py) * W + x0 + px) * 4;
      out.set([0xa9, 0xa2, 0xdd, 255], o);
    });
  }
  return encodePng(W, H, out);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const list = petPictures();
  const i = process.argv.indexOf("--sheet");
  if (i > 0) {
    writeFileSync(process.argv[i + 1], contactSheet(list));
    console.log(`contact sheet of ${list.length} pictures written to ${process.argv[i + 1]}`);
  } else {
    mkdirSync(OUT, { recursive: true });
    for (const p of list) writeFileSync(join(OUT, `${p.name}.png`), encodePng(p.w, p.h, p.rgba));
    console.log(`${list.length} pictures written to ${OUT}`);
  }
}
