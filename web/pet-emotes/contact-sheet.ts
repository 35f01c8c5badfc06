// A contact sheet of every emote: six frames each (on keyframe ticks), the posed figure drawn as flat-shaded boxes from
// the front and from its right side, the floor as a line, to see at a glance that each emote
// reads as its name.
//   npm run contact-sheet:emotes      (writes pet-emotes/contact-sheet.png)
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { Vector3 } from "three";
import { encodePng } from "../pictures/png.mjs";
import { makeBoxFigure } from "../src/lib/pet/emote/figure";
import { emote_apply } from "../src/lib/pet/emote/apply";
import { EMOTE_IDS, emote_props } from "../src/lib/pet/emote/catalogue";
import { emote_loops } from "../src/lib/pet/emote/clock";
import type { Emote, PetModel } from "../src/lib/pet/types";
import { glyphs } from "./font";

const here = dirname(fileURLToPath(import.meta.url));
const out = process.argv.slice(2).find((a) => a.endsWith(".png")) ?? join(here, "contact-sheet.png");

const SCALE = 2;
const CELL_W = 60;
const CELL_H = 68;
const FRAMES = 6;
const LABEL_W = 84;
const COLS = 2;
const ROW_H = CELL_H + 12;
const COL_W = LABEL_W + FRAMES * (2 * CELL_W + 6) + 16;
const rows = Math.ceil(EMOTE_IDS.length / COLS);
const W = COL_W * COLS;
const H = rows * ROW_H + 8;
const px = new Uint8Array(W * H * 4);

const put = (x: number, y: number, c: readonly number[]) => {
  if (x < 0 || y < 0 || x >= W || y >= H) return;
  const i = (y * W + x) * 4;
  px[i] = c[0];
  px[i + 1] = c[1];
  px[i + 2] = c[2];
  px[i + 3] = 255;
};
const rect = (x: number, y: number, w: number, h: number, c: readonly number[]) => {
  for (let j = 0; j < h; j++) for (let i = 0; i < w; i++) put(x + i, y + j, c);
};
const text = (s: string, x: number, y: number, c: readonly number[]) => {
  for (const ch of s) {
    const g = glyphs[ch] ?? glyphs["?"];
    g.forEach((row, j) => [...row].forEach((b, i) => b === "#" && put(x + i, y + j, c)));
    x += g[0].length + 1;
  }
};

const hex = (h: string) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));
const COLOURS: Record<string, { side: number[]; front: number[]; top: number[] }> = {
  head: { side: hex("#D9A57A"), front: hex("#F2C79C"), top: hex("#6B4226") },
  body: { side: hex("#2F86B0"), front: hex("#46B4E0"), top: hex("#2F86B0") },
  rightArm: { side: hex("#C98F63"), front: hex("#E5B387"), top: hex("#C98F63") },
  leftArm: { side: hex("#B07A52"), front: hex("#CFA077"), top: hex("#B07A52") },
  rightLeg: { side: hex("#3A3F8F"), front: hex("#5158B8"), top: hex("#3A3F8F") },
  leftLeg: { side: hex("#2C3070"), front: hex("#434AA0"), top: hex("#2C3070") },
};
const BG = hex("#14121C");
const CELL_BG = hex("#1E1B2A");
const FLOOR = hex("#6A6480");
const LABEL = hex("#E8E4F4");
const DIM = hex("#8C86A4");

// Box corners by bit (x: 1, y: 2, z: 4) and the faces as corner lists with their kind.
const FACES: Array<{ c: number[]; kind: "side" | "front" | "top" }> = [
  { c: [1, 3, 7, 5], kind: "side" }, // +x
  { c: [0, 4, 6, 2], kind: "side" }, // -x
  { c: [2, 6, 7, 3], kind: "top" }, // +y
  { c: [0, 1, 5, 4], kind: "side" }, // -y
  { c: [4, 5, 7, 6], kind: "front" }, // +z
  { c: [0, 2, 3, 1], kind: "side" }, // -z
];
const corners = Array.from({ length: 8 }, () => new Vector3());
const PARTS = ["head", "body", "rightArm", "leftArm", "rightLeg", "leftLeg"] as const;

/** Fills a convex polygon given in cell pixels. */
function fill(poly: Array<[number, number]>, c: readonly number[], ox: number, oy: number) {
  const xs = poly.map((p) => p[0]);
  const ys = poly.map((p) => p[1]);
  const x0 = Math.max(0, Math.floor(Math.min(...xs)));
  const x1 = Math.min(CELL_W - 1, Math.ceil(Math.max(...xs)));
  const y0 = Math.max(0, Math.floor(Math.min(...ys)));
  const y1 = Math.min(CELL_H - 1, Math.ceil(Math.max(...ys)));
  for (let y = y0; y <= y1; y++)
    for (let x = x0; x <= x1; x++) {
      const sx = x + 0.5;
      const sy = y + 0.5;
      let pos = 0;
      let neg = 0;
      for (let i = 0; i < poly.length; i++) {
        const [ax, ay] = poly[i];
        const [bx, by] = poly[(i + 1) % poly.length];
        const cr = (bx - ax) * (sy - ay) - (by - ay) * (sx - ax);
        if (cr > 0) pos++;
        else if (cr < 0) neg++;
      }
      if (!pos || !neg) put(ox + x, oy + y, c);
    }
}

/** Draws the posed model into the cell at (ox, oy); `side` looks at the figure from its right. */
function drawFigure(m: PetModel, ox: number, oy: number, side: boolean, shiftX: number, shiftY: number) {
  rect(ox, oy, CELL_W, CELL_H, CELL_BG);
  const floorY = CELL_H - 8 * SCALE;
  rect(ox, oy + floorY, CELL_W, 1, FLOOR);
  const faces: Array<{ depth: number; poly: Array<[number, number]>; colour: number[] }> = [];
  for (const name of PARTS) {
    const mesh = m.inner[name] as unknown as { geometry: { boundingBox: { min: Vector3; max: Vector3 } | null; computeBoundingBox(): void }; matrixWorld: import("three").Matrix4 };
    if (!mesh.geometry.boundingBox) mesh.geometry.computeBoundingBox();
    const { min, max } = mesh.geometry.boundingBox!;
    corners.forEach((v, i) => v.set(i & 1 ? max.x : min.x, i & 2 ? max.y : min.y, i & 4 ? max.z : min.z).applyMatrix4(mesh.matrixWorld));
    for (const f of FACES) {
      const pts = f.c.map((i) => corners[i]);
      const proj = pts.map((v): [number, number] => [
        CELL_W / 2 + (side ? v.z : v.x + shiftX) * SCALE,
        floorY - (v.y + shiftY) * SCALE,
      ]);
      const depth = pts.reduce((s, v) => s + (side ? -v.x : v.z), 0) / 4;
      faces.push({ depth, poly: proj, colour: COLOURS[name][f.kind] });
    }
  }
  faces.sort((p, q) => p.depth - q.depth);
  for (const f of faces) fill(f.poly, f.colour, ox, oy);
}

const dir = join(here, "../src/lib/pet/emote/emotes");
const fig = makeBoxFigure(1);
rect(0, 0, W, H, BG);
EMOTE_IDS.forEach((id, n) => {
  const e: Emote = JSON.parse(readFileSync(join(dir, `${id}.json`), "utf8"));
  const props = emote_props(id);
  const x0 = Math.floor(n / rows) * COL_W + 8;
  const y0 = (n % rows) * ROW_H + 8;
  text(id, x0, y0 + 4, LABEL);
  text(`${e.loop ? "loop " + e.back + ".." + e.end : "once .." + e.end}`, x0, y0 + 14, DIM);
  text(`stop ${e.stop}`, x0, y0 + 22, DIM);
  // Frames on the emote's own keyframe ticks, spread over the whole of it.
  const last = Math.max(e.end, e.stop);
  const keyTicks = [...new Set([0, ...Object.values(e.tracks).flatMap((t) => t.map((k) => k[0])), last])]
    .filter((t) => t >= 0 && t <= last)
    .sort((a, b) => a - b);
  // A one-shot: spread evenly. A loop: the start, three keyframes in a row from the start of its
  // tail (two after a long way in, which gets a frame of its own), then two more spread over the rest.
  let frames = Array.from({ length: FRAMES }, (_, f) => keyTicks[Math.round((f / (FRAMES - 1)) * (keyTicks.length - 1))]);
  if (emote_loops(e)) {
    const from = Math.max(1, keyTicks.findIndex((t) => t >= e.back));
    const rest = keyTicks.slice(from + 3);
    const intro = e.back >= 20 ? [keyTicks[Math.max(1, Math.floor(from / 2))]] : [];
    const later = [0.5, 1].map((q) => rest[Math.round(q * (rest.length - 1))]);
    frames = [0, ...intro, ...keyTicks.slice(from, from + 3 - intro.length), ...later].filter((t) => t !== undefined);
  }
  for (let f = 0; f < frames.length; f++) {
    const tick = frames[f];
    fig.rest();
    const d = emote_apply(fig, { pack: e, tick, w: 1, ground: props.ground, lift: props.lift });
    const shiftX = d.dx / fig.u;
    const shiftY = -d.dy / fig.u;
    const cx = x0 + LABEL_W + f * (2 * CELL_W + 6);
    drawFigure(fig, cx, y0, false, shiftX, shiftY);
    drawFigure(fig, cx + CELL_W, y0, true, 0, shiftY);
    text(String(tick), cx + 2, y0 + 2, DIM);
  }
});
writeFileSync(out, encodePng(W, H, px));
console.log(`wrote ${out} (${W}x${H})`);
