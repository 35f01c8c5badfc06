// Builds the built-in pictures: the emblems "em{size}-{code}.png" and the logo "hv-{size}.png"
// into public/assets, from the shapes in marks.mjs and the hand-drawn grids in small.txt.
//   node pictures/make.mjs            write the pictures
//   node pictures/make.mjs --sheet F  also write a contact sheet of all of them, 4x, to F
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { drawEmblem, drawLogo, gridPixels, legend, parseGrids } from "./draw.mjs";
import { EMBLEM_CODES, EMBLEM_SIZES, LOGO_SIZES, MARKS } from "./marks.mjs";
import { encodePng } from "./png.mjs";

const here = dirname(fileURLToPath(import.meta.url));

/** Every built-in picture: its path below the asset folder, its size and its RGBA bytes. */
export function pictures() {
  const grids = parseGrids(readFileSync(join(here, "small.txt"), "utf8"));
  const out = [];
  const take = (name, n, drawn, colours) => {
    const rows = grids.get(name);
    out.push({ path: name.startsWith("em") ? `em/${name}.png` : `logo/${name}.png`, size: n, rgba: rows ? gridPixels(name, rows, n, colours) : drawn() });
  };
  for (const code of EMBLEM_CODES)
    for (const n of EMBLEM_SIZES) take(`em${n}-${code}`, n, () => drawEmblem(code, n), legend(MARKS[code]));
  for (const n of LOGO_SIZES) take(`hv-${n}`, n, () => drawLogo(n), legend(MARKS.hv));
  return out;
}

function sheet(list, scale) {
  const gap = 4;
  const rows = [...EMBLEM_CODES, "logo"].map((key) => list.filter((p) => (key === "logo" ? p.path.startsWith("logo/") : p.path.endsWith(`-${key}.png`))));
  const w = Math.max(...rows.map((r) => r.reduce((s, p) => s + p.size * scale + gap, gap)));
  const h = rows.reduce((s, r) => s + Math.max(...r.map((p) => p.size)) * scale + gap, gap);
  const rgba = new Uint8Array(w * h * 4);
  for (let i = 0; i < w * h; i++) rgba.set([0x1d, 0x18, 0x38, 255], i * 4); // the page's deep surface
  let y0 = gap;
  for (const row of rows) {
    let x0 = gap;
    for (const p of row) {
      for (let y = 0; y < p.size * scale; y++)
        for (let x = 0; x < p.size * scale; x++) {
          const s = (Math.floor(y / scale) * p.size + Math.floor(x / scale)) * 4;
          if (p.rgba[s + 3]) rgba.set(p.rgba.subarray(s, s + 4), ((y0 + y) * w + x0 + x) * 4);
        }
      x0 += p.size * scale + gap;
    }
    y0 += Math.max(...row.map((p) => p.size)) * scale + gap;
  }
  return encodePng(w, h, rgba);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const list = pictures();
  for (const p of list) {
    const file = join(here, "..", "public", "assets", p.path);
    mkdirSync(dirname(file), { recursive: true });
    writeFileSync(file, encodePng(p.size, p.size, p.rgba));
  }
  const i = process.argv.indexOf("--sheet");
  if (i > 0) writeFileSync(process.argv[i + 1], sheet(list, 4));
  console.log(`${list.length} pictures written`);
}
