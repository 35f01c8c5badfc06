// Small drawings used while a picture is missing: letter grids ("." clear) with their colours,
// each drawn once onto a canvas and kept.
import { fxEnv, pixelContext } from "./env";

interface Drawing {
  pal: Record<string, string>;
  rows: string;
}

const CHEST = { o: "#3A2410", b: "#A8732F", k: "#2A2A2A", y: "#E8D06A" };

export const FALLBACKS = {
  bread: { pal: { a: "#7A4A20", b: "#D49A52", c: "#F2CC8C" }, rows: "..aaaaaaaa.. / .abbbbbbbba. / abbcbbcbbcba / abbbbbbbbbba / .aaaaaaaaaa." },
  apple: {
    pal: { r: "#D2302E", R: "#FF8A80", s: "#5A3A1A", l: "#3FA34D" },
    rows: "....s.... / ...ls.... / .rr.rrr.. / rrrrrrrrr / rRrrrrrrr / rRrrrrrrr / rrrrrrrrr / .rrrrrrr. / ..rr.rr..",
  },
  berries: {
    pal: { r: "#B3243A", R: "#FF7A8E", l: "#2F7D3A" },
    rows: "..ll.ll. / .l..l... / rr.rr... / rRrrRr.. / rr.rrrr. / ...rRrr. / ....rr..",
  },
  diamond: {
    pal: { w: "#E8FFFF", c: "#5FE3E0", C: "#FFFFFF", d: "#1E9AA4" },
    rows: "..wccw... / .wccccc.. / wcCcccccd / .cccccdd. / ..ccddd.. / ...cdd... / ....d....",
  },
  bullet: { pal: { y: "#F2E6A0", Y: "#FFFFFF" }, rows: ".yyyy. / yYyyyy / yyyyyy / yyyyyy / .yyyy." },
  pearl: {
    pal: { g: "#1F6E66", G: "#7FE0C8", d: "#0E3B37" },
    rows: "..ggg.. / .gGggg. / ggGgggg / gggggdg / ggggddg / .gdddg. / ..ggg..",
  },
  // A 14 x 11 box: outline, body, and the lock with its brass beside it under the seam of row 4.
  chest: {
    pal: CHEST,
    rows:
      "oooooooooooooo / obbbbbbbbbbbbo / obbbbbbbbbbbbo / obbbbbbbbbbbbo / oooooooooooooo / obbbbbkybbbbbo / " +
      "obbbbbkkbbbbbo / obbbbbbbbbbbbo / obbbbbbbbbbbbo / obbbbbbbbbbbbo / oooooooooooooo",
  },
  // The same box with the lid raised: rows 2..4 show the dark opening.
  chestOpen: {
    pal: CHEST,
    rows:
      "oooooooooooooo / obbbbbbbbbbbbo / okkkkkkkkkkkko / okkkkkkkkkkkko / okkkkkkkkkkkko / obbbbbkybbbbbo / " +
      "obbbbbkkbbbbbo / obbbbbbbbbbbbo / obbbbbbbbbbbbo / obbbbbbbbbbbbo / oooooooooooooo",
  },
  // A 17 x 8 cart: the rim inside the outline, the dark inside, two wheels under it.
  cart: {
    pal: { g: "#5A5F66", G: "#8D939B", d: "#3A3E44", k: "#1E1E1E" },
    rows:
      "ggggggggggggggggg / gGGGGGGGGGGGGGGGg / gGdddddddddddddGg / gGdddddddddddddGg / gGdddddddddddddGg / " +
      "gGGGGGGGGGGGGGGGg / ggggggggggggggggg / ..kkk.......kkk..",
  },
  // A 13 x 13 wrench lying diagonally, its open jaw at the top right.
  wrench: {
    pal: { g: "#6B7178", G: "#B8BEC6" },
    rows:
      ".........GG.. / ........GGg.. / ........Gg..G / ........GgGGg / .......GGggg. / ......GGg.... / " +
      ".....GGg..... / ....GGg...... / ...GGg....... / ..GGg........ / .GGg......... / GGg.......... / gg...........",
  },
  rail: {
    pal: { g: "#9AA0A8", w: "#6B4A26", b: "#6B4A26" },
    rows: "gggggggggggggggg / wwwwwwwwwwwwwwww / .b...b...b...b.. / .b...b...b...b.. / gggggggggggggggg",
  },
} satisfies Record<string, Drawing>;

export type FallbackName = keyof typeof FALLBACKS;

const drawn = new Map<FallbackName, HTMLCanvasElement>();

/** The rows of a drawing, top down. */
export function fallbackRows(name: FallbackName): string[] {
  return FALLBACKS[name].rows.split("/").map((r) => r.trim());
}

/** The drawing as a canvas, made on first use and kept. */
export function pet_fallback(name: FallbackName): HTMLCanvasElement {
  const have = drawn.get(name);
  if (have) return have;
  const rows = fallbackRows(name);
  const w = Math.max(...rows.map((r) => r.length));
  const c = fxEnv().canvas(w, rows.length);
  const x = pixelContext(c);
  const pal: Record<string, string> = FALLBACKS[name].pal;
  rows.forEach((row, y) =>
    [...row].forEach((ch, i) => {
      if (!pal[ch]) return;
      x.fillStyle = pal[ch];
      x.fillRect(i, y, 1, 1);
    }),
  );
  drawn.set(name, c);
  return c;
}

/** Forgets the drawn canvases (tests only). */
export function forgetFallbacks(): void {
  drawn.clear();
}
