// The particle frames. Those the layer tints (puffs, spells, notes, explosions) are drawn in
// whites and pale lavender greys so that a colour multiplied over them keeps their shading;
// hearts, glints and the anger mark carry their own colours.
import { Pic, rng } from "./art.mjs";

const W = "#FFFFFF";
const BAYER = [0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5];
const G1 = "#E4E0EE";
const G2 = "#C4BED8";
const G3 = "#9A94B4";

/** Puffs from a one-pixel dot (0) to a round cloud filling the frame (7), lit from the top left. */
function generic(i) {
  const p = new Pic(8, 8);
  const D = i + 1;
  const c = Math.floor((8 - D) / 2) + D / 2;
  const inside = (x, y) => (x + 0.5 - c) ** 2 + (y + 0.5 - c) ** 2 <= (D / 2) ** 2;
  p.shape(inside, { d: G2, m: G1, l: W }, { deep: D >= 7 });
  // A soft shine on the larger puffs.
  if (D >= 5) p.set(Math.floor(c) - 1, Math.floor(c) - 1, W);
  return p;
}

/** Spell sparkles: 6 a wide four-pointed twinkle, 3 a smaller one, 0 a dot with a halo. */
function spell(i) {
  const p = new Pic(8, 8);
  const arm = i === 6 ? 3 : i === 3 ? 2 : 1;
  for (let k = -arm; k <= arm; k++) {
    p.set(4 + k, 4, Math.abs(k) === arm ? G2 : G1);
    p.set(4, 4 + k, Math.abs(k) === arm ? G2 : G1);
  }
  if (i === 6) for (const [x, y] of [[2, 2], [6, 2], [2, 6], [6, 6]]) p.set(x, y, G3);
  if (i === 0) for (const [x, y] of [[3, 3], [5, 3], [3, 5], [5, 5]]) p.set(x, y, G3);
  p.set(4, 4, W);
  return p;
}

function heart() {
  const p = new Pic(8, 8);
  p.grid(0, 1, ".oo.oo.. / ohRohho. / ohhhhho. / ohhhhdo. / .ohhdo.. / ..odo... / ...o....", {
    o: "#8E1F78", h: "#FF5B8A", R: "#FFB3EC", d: "#D8329E",
  });
  return p;
}

function glint() {
  const p = new Pic(8, 8);
  p.grid(0, 0, "...c.... / ...c.... / ..cwc... / cccWccc. / ..cwc... / ...c.... / ...c.... / ........", {
    c: "#8CF2F0", w: "#D6FFFF", W: "#FFFFFF",
  });
  return p;
}

function angry() {
  // The cross-shaped vein mark of a cartoon temper, in four bent strokes.
  const p = new Pic(8, 8);
  p.grid(0, 0, ".rr..rr. / r.r..r.r / rr....rr / ........ / ........ / rr....rr / r.r..r.r / .rr..rr.", { r: "#FF5B6B" });
  p.grid(0, 0, ".R...... / R....... / ........ / ........ / ........ / ........ / ........ / ........", { R: "#FFB3C0" });
  return p;
}

function note() {
  const p = new Pic(8, 8);
  p.grid(0, 0, "...wwww. / ...wGGw. / ...w..w. / ...w..w. / .www.ww. / wwww.ww. / wwGw.... / .ww.....", { w: W, G: G2 });
  return p;
}

/** An explosion from a bright burst (0) through a billowing cloud to thin wisps (15). */
function explosion(f) {
  const p = new Pic(32, 32);
  const r = rng(1000 + f);
  const grow = Math.min(1, f / 6);
  const fade = f < 8 ? 0 : (f - 7) / 8;
  const blobs = [];
  const n = 7;
  for (let k = 0; k < n; k++) {
    const a = (k / n) * Math.PI * 2 + f * 0.07;
    const d = 3 + 8 * grow;
    blobs.push([16 + Math.cos(a) * d, 16 + Math.sin(a) * d, 3 + 5 * grow - 3 * fade]);
  }
  blobs.push([16, 16, 4 + 6 * grow - 6 * fade]);
  for (let y = 0; y < 32; y++)
    for (let x = 0; x < 32; x++) {
      let best = 9;
      for (const [bx, by, br] of blobs) if (br > 0) best = Math.min(best, Math.hypot(x + 0.5 - bx, y + 0.5 - by) / br);
      if (best > 1) continue;
      // Thinning out in an ordered dither in 2 x 2 cells, so it breaks up in chunks, not as static.
      if (fade > 0 && (BAYER[((y >> 1) & 3) * 4 + ((x >> 1) & 3)] + 0.5) / 16 < fade * 0.85 + (r() - 0.5) * 0.1) continue;
      const hot = f < 3 ? 1 - f / 3 : 0;
      let c = best < 0.45 ? W : best < 0.75 ? G1 : best < 0.92 ? G2 : G3;
      if (hot > 0 && best < 0.6) c = "#FFF2B0";
      if (f >= 10 && c === W) c = G1;
      p.set(x, y, c);
    }
  return p;
}

export function particles() {
  const out = { particle_angry: angry(), particle_glint: glint(), particle_heart: heart(), particle_note: note() };
  for (let i = 0; i < 16; i++) out[`particle_explosion_${i}`] = explosion(i);
  for (let i = 0; i < 8; i++) out[`particle_generic_${i}`] = generic(i);
  for (const i of [0, 3, 6]) out[`particle_spell_${i}`] = spell(i);
  return out;
}
