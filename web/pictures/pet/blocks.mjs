// The 16 x 16 blocks and the entity sheets whose rectangles the pet's props cut out: chunky noise
// textures with hand-placed structure, in the page's night violets, magentas and cyans.
import { Pic, ellipse, rng } from "./art.mjs";

const WOOD = ["#8A5A2B", "#7A4E24", "#9A6834", "#6B4423"];
const STONE = ["#5A5870", "#4A4860", "#6A6884", "#3E3C52"];
const OBS = ["#140A22", "#1D1838", "#120F24", "#2A1A48"];
const PUMP = { o: "#4A2000", d: "#B0500E", m: "#E0701A", l: "#FF9A3A" };

function planks(p, x, y, w, h, seed) {
  p.noise(x, y, w, h, WOOD, seed, [5, 3, 2, 1]);
  for (let j = y + 3; j < y + h; j += 4) p.rect(x, j, w, 1, "#4A2E14");
  const r = rng(seed + 1);
  for (let j = y; j < y + h; j += 4) p.set(x + Math.floor(r() * w), j + 1, "#4A2E14");
}

function obsidian() {
  const p = new Pic(16, 16);
  p.noise(0, 0, 16, 16, OBS, 101, [4, 4, 3, 2]);
  for (const [x, y] of [[3, 2], [4, 3], [11, 5], [12, 5], [6, 10], [13, 12], [2, 13], [9, 14]]) p.set(x, y, "#574A9E");
  for (const [x, y] of [[4, 2], [12, 4], [6, 11]]) p.set(x, y, "#B65BFF");
  return p;
}

function chain() {
  // Links in columns 6..9 repeating every 11 rows, so the prop can tile rows 0..10.
  const p = new Pic(16, 16);
  const link = [".oo.", "o..o", "o..o", "o..o", ".oo.", ".ll.", ".ll.", ".ll.", ".ll.", ".oo.", ".oo."];
  for (let y = 0; y < 16; y++)
    [...link[y % 11]].forEach((ch, i) => {
      if (ch === "o") p.set(6 + i, y, i < 2 ? "#A9A2DD" : "#574A9E");
      if (ch === "l") p.set(6 + i, y, i === 1 ? "#3A3170" : "#2A2350");
    });
  return p;
}

function rail() {
  // Read by the rail prop: (2, 0) steel, (3, 0) lit steel, (6, 1) sleeper, (6, 2) its shadow.
  const p = new Pic(16, 16);
  for (let y = 1; y < 16; y += 4) {
    p.rect(1, y, 14, 1, "#8A5A2B");
    p.rect(1, y + 1, 14, 1, "#5A3A1A");
  }
  for (const x of [2, 12]) {
    p.rect(x, 0, 1, 16, "#9AA0A8");
    p.rect(x + 1, 0, 1, 16, "#D8D4F0");
  }
  return p;
}

function crafting() {
  const top = new Pic(16, 16);
  planks(top, 0, 0, 16, 16, 201);
  top.rect(0, 0, 16, 1, "#4A2E14");
  top.rect(0, 15, 16, 1, "#4A2E14");
  top.rect(0, 0, 1, 16, "#4A2E14");
  top.rect(15, 0, 1, 16, "#4A2E14");
  for (const k of [5, 10]) {
    top.rect(k, 1, 1, 14, "#3A2410");
    top.rect(1, k, 14, 1, "#3A2410");
  }
  const front = new Pic(16, 16);
  planks(front, 0, 0, 16, 16, 211);
  front.rect(0, 0, 16, 3, "#5A3A1A");
  front.rect(0, 2, 16, 1, "#3A2410");
  // A saw and a hammer hung on the front.
  front.grid(2, 5, "ssssss. / ssssss. / .t.t.t. / .....hh / .....hh", { s: "#B8BEC6", t: "#6B7178", h: "#4A2E14" });
  front.grid(10, 4, "iii / iii / .h. / .h. / .h. / .h. / .h.", { i: "#8D939B", h: "#4A2E14" });
  front.rect(0, 15, 16, 1, "#3A2410");
  return { top, front };
}

function furnace() {
  const top = new Pic(16, 16);
  top.noise(0, 0, 16, 16, STONE, 301, [4, 4, 2, 1]);
  top.rect(0, 0, 16, 1, "#2A2838");
  top.rect(0, 15, 16, 1, "#2A2838");
  top.rect(0, 0, 1, 16, "#2A2838");
  top.rect(15, 0, 1, 16, "#2A2838");
  top.rect(4, 4, 8, 8, "#3E3C52");
  top.rect(5, 5, 6, 6, "#4A4860");
  const front = new Pic(16, 16);
  front.noise(0, 0, 16, 16, STONE, 311, [4, 4, 2, 1]);
  front.rect(0, 0, 16, 1, "#2A2838");
  front.rect(0, 15, 16, 1, "#2A2838");
  front.rect(3, 2, 10, 3, "#2A2838");
  front.rect(4, 3, 8, 1, "#6A6884");
  front.rect(3, 7, 10, 7, "#120F24");
  front.grid(4, 9, "..ff.f.. / .fyffyf. / fyYyyYyf / ffyyyyff", { f: "#D8329E", y: "#FFC94D", Y: "#FFF2B0" });
  return { top, front };
}

function tnt() {
  const side = new Pic(16, 16);
  for (let x = 0; x < 16; x += 4) {
    side.rect(x, 0, 4, 16, "#D2302E");
    side.rect(x, 0, 1, 16, "#FF5B6B");
    side.rect(x + 3, 0, 1, 16, "#8E2C44");
  }
  side.rect(0, 5, 16, 6, "#F3EFFF");
  side.rect(0, 5, 16, 1, "#A9A2DD");
  side.rect(0, 10, 16, 1, "#A9A2DD");
  // Three round charges with lit fuses across the band.
  for (const x of [1, 6, 11]) side.grid(x, 5, "...y / ..k. / .kk. / kkkk / kkWk / .kk.", { k: "#1D1838", W: "#574A9E", y: "#FFC94D" });
  const top = new Pic(16, 16);
  top.noise(0, 0, 16, 16, ["#D2302E", "#B0282A", "#FF5B6B"], 401, [5, 3, 1]);
  top.rect(0, 0, 16, 1, "#8E2C44");
  top.rect(0, 15, 16, 1, "#8E2C44");
  top.rect(0, 0, 1, 16, "#8E2C44");
  top.rect(15, 0, 1, 16, "#8E2C44");
  top.rect(5, 5, 6, 6, "#F3EFFF");
  top.rect(6, 6, 4, 4, "#3A3170");
  top.rect(7, 7, 2, 2, "#1D1838");
  return { side, top };
}

function pumpkin() {
  const side = new Pic(16, 16);
  side.noise(0, 0, 16, 16, [PUMP.m, PUMP.l, PUMP.d], 501, [6, 2, 1]);
  for (const x of [0, 4, 8, 12]) side.rect(x, 0, 1, 16, PUMP.d);
  for (const x of [3, 7, 11, 15]) side.rect(x, 0, 1, 16, "#C85E14");
  side.rect(0, 0, 16, 1, PUMP.l);
  const top = new Pic(16, 16);
  top.noise(0, 0, 16, 16, [PUMP.m, PUMP.l, PUMP.d], 511, [6, 2, 1]);
  for (let k = 0; k < 16; k++) {
    top.set(k, k, PUMP.d);
    top.set(15 - k, k, PUMP.d);
  }
  top.rect(6, 6, 4, 4, "#5A3A1A");
  top.rect(7, 7, 2, 2, "#8A5A2B");
  const carved = new Pic(16, 16);
  carved.blit(side, 0, 0, 16, 16, 0, 0);
  // A cheerful face: round eyes and a wide grin with two teeth, glowing from inside.
  const glow = { k: "#3A1450", g: "#FFC94D", y: "#FFF2B0" };
  carved.grid(2, 3, ".kkk....kkk. / kgyyk..kgyyk / kggyk..kggyk / .kkk....kkk.", glow);
  carved.grid(2, 9, "kk........kk / .kkkkkkkkkk. / .kgkyyyykgk. / ..kgyyyygk.. / ...kkkkkk...", glow);
  return { side, top, carved };
}

function portal() {
  // 32 frames of a slow swirl, stacked; slightly see-through like a shimmering curtain.
  const cols = ["#3D1670CC", "#7B2BD9D8", "#B65BFFE0", "#E2A8FFE8"];
  const p = new Pic(16, 512);
  for (let f = 0; f < 32; f++) {
    const ph = (f / 32) * Math.PI * 2;
    for (let y = 0; y < 16; y++)
      for (let x = 0; x < 16; x++) {
        const dx = x + 0.5 - 8;
        const dy = y + 0.5 - 8;
        const r = Math.hypot(dx, dy);
        const a = Math.atan2(dy, dx);
        const v = Math.sin(a * 2 + r * 0.9 - ph) * 0.5 + Math.sin(x * 0.7 - y * 0.4 + ph * 2) * 0.25 + Math.sin(y * 1.1 + ph) * 0.25;
        const k = Math.max(0, Math.min(3, Math.floor((v + 1) * 2)));
        p.set(x, f * 16 + y, cols[k]);
      }
  }
  return p;
}

/** Paints a box's six faces in the usual block-game net: top/bottom above, four sides below. */
function net(p, x, y, w, h, d, faces) {
  p.rect(x + d, y, w, d, faces.top);
  p.rect(x + d + w, y, w, d, faces.bottom);
  p.rect(x, y + d, d, h, faces.side);
  p.rect(x + d, y + d, w, h, faces.front);
  p.rect(x + d + w, y + d, d, h, faces.side);
  p.rect(x + d + w + d, y + d, w, h, faces.back);
}

function enderChest() {
  // Lid: net at (0, 0) with depth 14, width 14, height 5; body: net at (0, 19), height 10.
  const p = new Pic(64, 64);
  const stone = ["#1D1838", "#2A2350", "#120F24", "#3A3170"];
  const faces = { top: "#2A2350", bottom: "#1D1838", side: "#2A2350", front: "#2A2350", back: "#2A2350" };
  net(p, 0, 0, 14, 5, 14, faces);
  net(p, 0, 19, 14, 10, 14, faces);
  p.noise(14, 0, 28, 14, stone, 601, [3, 4, 2, 1]);
  p.noise(0, 14, 56, 5, stone, 611, [3, 4, 2, 1]);
  p.noise(0, 33, 56, 10, stone, 621, [3, 4, 2, 1]);
  // Cyan rims on the lid's front and the body's front, a glowing magenta rune on the body.
  p.rect(14, 14, 14, 1, "#1A6E86");
  p.rect(14, 18, 14, 1, "#8CF2F0");
  p.rect(14, 14, 1, 5, "#1A6E86");
  p.rect(27, 14, 1, 5, "#1A6E86");
  p.rect(14, 33, 14, 1, "#1A6E86");
  p.rect(14, 42, 14, 1, "#0B4F6E");
  p.rect(14, 33, 1, 10, "#1A6E86");
  p.rect(27, 33, 1, 10, "#1A6E86");
  p.grid(18, 35, "..mm.. / .mMMm. / mMppMm / .mMMm. / ..mm..", { m: "#8E1F78", M: "#D8329E", p: "#FFB3EC" });
  // The lid's underside, seen when it opens: dark with a cyan glow towards the hinge.
  p.noise(28, 0, 14, 14, ["#0B0918", "#120F24", "#1D1838"], 631, [4, 3, 1]);
  p.rect(28, 0, 14, 2, "#0B4F6E");
  p.rect(28, 2, 14, 1, "#1A6E86");
  p.rect(28, 13, 14, 1, "#1A6E86");
  // The latch.
  p.rect(0, 0, 6, 5, "#3A3170");
  p.grid(1, 1, "gG / gy / gy / GG", { g: "#A06F12", G: "#FFC94D", y: "#FFF2B0" });
  return p;
}

function minecart() {
  const p = new Pic(64, 32);
  const metal = ["#8D939B", "#7A8088", "#9AA0A8"];
  p.noise(0, 0, 20, 10, metal, 701, [4, 2, 1]);
  p.rect(0, 0, 20, 1, "#3A3E44");
  p.rect(0, 9, 20, 1, "#3A3E44");
  p.rect(0, 0, 1, 10, "#3A3E44");
  p.rect(19, 0, 1, 10, "#3A3E44");
  p.rect(2, 2, 16, 1, "#B8BEC6");
  p.rect(2, 8, 16, 1, "#5A5F66");
  for (const x of [4, 9, 14]) p.grid(x, 4, "rR / Rr", { r: "#5A5F66", R: "#B8BEC6" });
  p.rect(16, 2, 2, 8, "#6B7178");
  p.rect(16, 2, 1, 8, "#A9A2DD");
  // A magenta stripe: the launcher's own cart.
  p.rect(2, 6, 14, 1, "#D8329E");
  // The bottom and the inside.
  p.noise(20, 0, 20, 16, ["#3A3E44", "#2E3238", "#454A52"], 711, [3, 2, 1]);
  p.noise(40, 0, 20, 16, metal, 721, [4, 2, 1]);
  p.rect(40, 0, 20, 1, "#3A3E44");
  p.rect(0, 12, 20, 10, "#6B7178");
  p.noise(0, 22, 28, 8, metal, 731, [4, 2, 1]);
  return p;
}

function creeper() {
  // A mossy boom-critter: head face at (8, 8), body front at (20, 20), a leg front at (4, 20).
  const p = new Pic(64, 32);
  const moss = ["#3DBF3D", "#2E9A34", "#5BD97E", "#24782A"];
  const w = [6, 3, 2, 1];
  p.noise(0, 0, 32, 16, moss, 801, w, 2);
  p.noise(0, 16, 56, 16, moss, 811, w, 2);
  // Face: wide round eyes with a spark and a zigzag grin.
  p.grid(8, 8, "........ / .kk..kk. / .kc..kc. / .kk..kk. / ........ / .k....k. / ..kkkk.. / ........", {
    k: "#0B0918", c: "#8CF2F0",
  });
  p.rect(8, 8, 8, 1, "#2E9A34");
  // A darker belt and feet.
  p.rect(20, 28, 8, 1, "#24782A");
  p.rect(4, 24, 4, 2, "#24782A");
  p.rect(4, 25, 4, 1, "#1D1838");
  return p;
}

function shulkerSpark() {
  const p = new Pic(64, 32);
  const orb = new Pic(8, 8);
  orb.shape(ellipse(4, 4, 3.6, 3.6), { o: "#A06F12", d: "#F2E6A0", m: "#FFF2B0", l: "#FFFFFF" });
  orb.set(4, 1, "#FFFFFF");
  orb.set(4, 6, "#FFFFFF");
  orb.set(1, 4, "#FFFFFF");
  orb.set(6, 4, "#FFFFFF");
  orb.set(3, 3, "#FFC94D");
  orb.set(4, 4, "#FFC94D");
  p.blit(orb, 0, 0, 8, 8, 2, 2);
  p.rect(0, 12, 12, 6, "#F2E6A0");
  p.rect(12, 0, 12, 12, "#FFF2B0");
  return p;
}

export function blocks() {
  const ct = crafting();
  const fu = furnace();
  const t = tnt();
  const pu = pumpkin();
  return {
    block_carved_pumpkin: pu.carved,
    block_chain: chain(),
    block_crafting_table_front: ct.front,
    block_crafting_table_top: ct.top,
    block_furnace_front: fu.front,
    block_furnace_top: fu.top,
    block_nether_portal: portal(),
    block_obsidian: obsidian(),
    block_pumpkin_side: pu.side,
    block_pumpkin_top: pu.top,
    block_rail: rail(),
    block_tnt_side: t.side,
    block_tnt_top: t.top,
    entity_chest_ender: enderChest(),
    entity_creeper_creeper: creeper(),
    entity_minecart: minecart(),
    entity_shulker_spark: shulkerSpark(),
  };
}
