// The 16 x 16 items the pet eats, crafts, holds and throws. Each is built from a few shaded shapes
// with small hand-placed details; outlines and shadows lean towards the page's night violet.
import { Pic, box, ellipse, stroke, union } from "./art.mjs";

const INK = "#1D1838";
export const R = {
  red: { o: "#4A1424", d: "#8E2C44", m: "#D2302E", l: "#FF5B6B", h: "#FFB3C0" },
  gold: { o: "#5A3A00", d: "#A06F12", m: "#E8A820", l: "#FFC94D", h: "#FFF2B0" },
  crust: { o: "#3A2010", d: "#7A4A20", m: "#B07434", l: "#D49A52", h: "#F2CC8C" },
  tan: { o: "#3A2A14", d: "#8A6A38", m: "#C09A5A", l: "#DDBC80", h: "#F2DEB0" },
  meat: { o: "#2E160E", d: "#5E2E1A", m: "#8A4A2A", l: "#B0703E", h: "#D89A60" },
  pork: { o: "#3A1A18", d: "#8A4A3A", m: "#C07A5C", l: "#E0A080", h: "#F8CAB0" },
  bone: { o: "#4A4458", d: "#B8B0C8", m: "#E4E0EE", l: "#FFFFFF" },
  leaf: { o: "#0E2A18", d: "#1E6A34", m: "#3FA34D", l: "#5BD97E" },
  wood: { o: "#2A180A", d: "#5A3A1A", m: "#8A5A2B", l: "#B07A40" },
  steel: { o: INK, d: "#5A5F70", m: "#A9A2DD", l: "#D8D4F0", h: "#FFFFFF" },
  iron: { o: INK, d: "#6B7178", m: "#B8BEC6", l: "#E4E8EE", h: "#FFFFFF" },
  gem: { o: "#0B4F6E", d: "#1A9AA4", m: "#5FE3E0", l: "#8CF2F0", h: "#FFFFFF" },
  orange: { o: "#4A2000", d: "#B0500E", m: "#EE7A1E", l: "#FFA040", h: "#FFD090" },
  mag: { o: "#3A1450", d: "#8E1F78", m: "#B8287E", l: "#D8329E", h: "#FF7AC8" },
  bowl: { o: "#2A180A", d: "#5A3A1A", m: "#7A5028", l: "#9A6A38" },
  snow: { o: "#3A3170", d: "#A9A2DD", m: "#E8F2FF", l: "#FFFFFF" },
  glass: { o: "#3A3170", d: "#A9A2DD80", m: "#D6FFFF50", l: "#F3EFFFB0", h: "#FFFFFF" },
  pearl: { o: "#0E3B37", d: "#1F6E66", m: "#2E9A88", l: "#7FE0C8", h: "#D6FFFF" },
  egg: { o: "#0E2A18", d: "#2E8A3A", m: "#4CB84E", l: "#7FD65A" },
  fish: { o: "#3A2A14", d: "#8A6A38", m: "#BFA070", l: "#E0C89A" },
  salmon: { o: "#4A1A10", d: "#B0502E", m: "#E8784A", l: "#FFA070" },
  kelp: { o: "#0E1A10", d: "#1E3A24", m: "#2E5234", l: "#4A6E3A" },
  melon: { o: "#1E3A14", d: "#3A7A2A", m: "#5BB040", l: "#8CD860" },
};

/** A round fruit with a stem and a leaf (apple, golden apple). */
function apple(ramp) {
  const p = new Pic(16, 16);
  p.set(8, 1, R.wood.d);
  p.set(8, 2, R.wood.m);
  p.set(8, 3, R.wood.m);
  p.grid(9, 1, "..ll / .lLl / ll..", { l: R.leaf.m, L: R.leaf.l });
  p.shape(union(ellipse(6, 9.5, 4.8, 5.2), ellipse(10, 9.5, 4.8, 5.2)), ramp);
  p.set(4, 7, ramp.h);
  p.set(4, 8, ramp.h);
  p.set(5, 6, ramp.h);
  p.rect(7, 4, 3, 1, ramp.d);
  return p;
}

function potato(ramp, spots, seed) {
  const p = new Pic(16, 16);
  p.shape((x, y) => ellipse(8, 8.5, 6.2, 4.6)(x, y) && !(x + y < 6), ramp, { seed, grain: 0.12 });
  for (const [x, y] of spots) p.set(x, y, ramp.d);
  return p;
}

function bowl(soup, bits) {
  const p = new Pic(16, 16);
  p.shape(union(ellipse(8, 7.5, 7, 2.5), (x, y) => y >= 7 && y <= 12 && ellipse(8, 7, 7, 6.5)(x, y)), R.bowl);
  p.shape(ellipse(8, 7.3, 5.6, 1.6), soup, { over: true, outline: false });
  for (const [x, y, c] of bits) p.set(x, y, c);
  p.rect(6, 13, 4, 1, R.bowl.o);
  return p;
}

function bottle(liquid) {
  const p = new Pic(16, 16);
  const body = union(ellipse(8, 10.5, 4.6, 4.6), box(7, 3, 8, 6));
  p.shape(box(6, 1, 9, 2), R.wood, { outline: true });
  if (liquid) p.shape((x, y) => body(x, y) && y >= 8, liquid);
  p.shape(body, R.glass);
  p.set(6, 9, "#FFFFFF");
  p.set(6, 10, "#FFFFFF");
  return p;
}

/** A diagonal tool handle from bottom left to the middle. */
function handle(p, x1 = 9, y1 = 6) {
  p.shape(stroke(2.5, 13.5, x1, y1, 0.9), R.wood);
}

function pickaxe(ramp) {
  const p = new Pic(16, 16);
  handle(p, 11, 4);
  const head = (x, y) => {
    const d = Math.hypot(x + 0.5 - 4, y + 0.5 - 12);
    return d >= 9.2 && d <= 11.4 && x >= 2 && y <= 9 && x + 0.5 >= 3 && y + 0.5 >= 0.5;
  };
  p.shape(head, ramp, { over: true });
  return p;
}

function berries(ramp, glow) {
  const p = new Pic(16, 16);
  p.shape(union(stroke(3, 2, 8, 6, 0.5), stroke(8, 6, 13, 3, 0.5), stroke(8, 6, 8, 8, 0.5)), R.wood, { outline: false });
  p.grid(10, 1, "ll / lL", { l: R.leaf.m, L: R.leaf.l });
  for (const [cx, cy] of [[4.5, 9.5], [9, 10.5], [12, 7.5], [6.5, 13.5], [11.5, 13]]) p.shape(ellipse(cx, cy, 2.2, 2.2), ramp);
  for (const [x, y] of [[3, 8], [8, 9], [11, 6], [5, 12], [10, 12]]) p.set(x, y, ramp.h);
  if (glow) for (const [x, y] of [[1, 10], [14, 9], [8, 15], [15, 13]]) p.set(x, y, "#FFF2B0");
  return p;
}

function carrot(body, top) {
  const p = new Pic(16, 16);
  p.grid(10, 0, "..l.l / .lLl. / lLll. / .ll.l", { l: top.m, L: top.l });
  const root = (x, y) => stroke(2, 14, 10.5, 5.5, 0.6)(x, y) || (stroke(4, 12, 10.5, 5.5, 2.3)(x, y) && x + y >= 8);
  p.shape(root, body);
  for (const [x, y] of [[5, 11], [7, 9], [9, 6]]) p.set(x, y, body.d);
  return p;
}

function drumstick(ramp, boneRamp, small) {
  const p = new Pic(16, 16);
  p.shape(stroke(3.5, 12.5, 7, 9, 0.9), boneRamp);
  p.shape(union(ellipse(2.8, 13.2, 1.4, 1.4), ellipse(2.2, 12, 1.1, 1.1), ellipse(4, 14, 1.1, 1.1)), boneRamp);
  const meat = small ? ellipse(10, 6.5, 4, 3.6) : union(ellipse(10, 6, 4.8, 4.4), stroke(7, 9.5, 10, 6, 2.4));
  p.shape(meat, ramp, { over: true, seed: 5 });
  p.set(9, 3, ramp.h);
  p.set(8, 4, ramp.h);
  return p;
}

function fish(ramp, belly, seed) {
  const p = new Pic(16, 16);
  const body = ellipse(6.5, 8.5, 5.2, 3.2);
  const tail = (x, y) => x >= 11 && x <= 14 && Math.abs(y + 0.5 - 8.5) <= (x - 10) * 0.85;
  const fin = (x, y) => (x === 6 || x === 7) && y === 4;
  p.shape(union(body, tail, fin), ramp, { seed, grain: 0.1 });
  p.rect(3, 10, 6, 1, belly);
  p.set(3, 7, INK);
  for (const x of [6, 8]) p.set(x, 8, ramp.d);
  p.set(12, 8, ramp.d);
  return p;
}

export function items() {
  const out = {};

  out.apple = apple(R.red);
  out.golden_apple = apple(R.gold);
  out.golden_apple.set(13, 4, "#FFFFFF");
  out.golden_apple.set(2, 12, "#FFF2B0");

  out.potato = potato(R.tan, [[5, 7], [9, 9], [11, 7], [7, 11]], 3);
  out.baked_potato = potato(R.crust, [[5, 7], [10, 8], [8, 11]], 9);
  out.baked_potato.rect(6, 8, 3, 1, R.gold.l);
  out.baked_potato.set(7, 7, R.gold.h);

  out.beetroot = (() => {
    const p = new Pic(16, 16);
    p.grid(5, 0, "l...l / ll.lL / .lLl. / ..l..", { l: R.leaf.m, L: R.leaf.l });
    p.shape(union(ellipse(7.5, 8.5, 4.6, 4.2), stroke(7.5, 11, 8.5, 15, 0.7)), R.mag);
    p.set(5, 7, R.mag.h);
    p.set(6, 6, R.mag.h);
    return p;
  })();

  out.beetroot_soup = bowl(R.mag, [[6, 6, R.mag.h], [10, 7, R.mag.h]]);
  out.mushroom_stew = bowl(R.tan, [[5, 7, R.red.m], [6, 6, R.red.l], [10, 6, "#F2DEB0"], [9, 7, R.crust.d]]);
  out.rabbit_stew = bowl(R.crust, [[5, 6, R.orange.l], [6, 7, R.orange.m], [9, 6, R.tan.h], [10, 7, R.tan.l], [11, 6, R.leaf.l]]);

  out.bread = (() => {
    const p = new Pic(16, 16);
    p.shape(union(ellipse(8, 9, 7.2, 3.8), ellipse(8, 8, 6, 3.2)), R.crust, { seed: 21, grain: 0.08 });
    for (const x of [4, 7, 10]) {
      p.set(x, 7, R.crust.h);
      p.set(x + 1, 6, R.crust.h);
      p.set(x + 1, 8, R.crust.d);
    }
    return p;
  })();

  out.bucket = (() => {
    const p = new Pic(16, 16);
    const arc = (x, y) => Math.abs(Math.hypot(x + 0.5 - 8, y + 0.5 - 7) - 5.6) <= 0.55 && y < 6;
    p.shape(arc, R.iron, { outline: false });
    p.shape((x, y) => y >= 5 && y <= 14 && Math.abs(x + 0.5 - 8) <= 6 - (y - 5) * 0.22, R.iron);
    p.shape(ellipse(8, 6, 5, 1.2), { m: "#2A2350", d: "#1D1838", l: "#3A3170" }, { over: true, outline: false });
    p.rect(3, 9, 10, 1, R.iron.d);
    return p;
  })();

  out.cake = (() => {
    const p = new Pic(16, 16);
    p.shape(box(1, 8, 14, 13), R.crust, { seed: 4, grain: 0.1 });
    p.shape(box(1, 5, 14, 8), { o: "#3A3170", d: "#D8D4F0", m: "#F3EFFF", l: "#FFFFFF" }, { over: true });
    for (const [x, y] of [[3, 9], [6, 10], [9, 9], [12, 10]]) p.set(x, y, "#F3EFFF");
    for (const [x, y] of [[3, 5], [7, 6], [11, 5], [5, 7], [13, 7]]) p.set(x, y, R.red.m);
    return p;
  })();

  out.carrot = carrot(R.orange, R.leaf);
  out.golden_carrot = carrot(R.gold, R.leaf);
  out.golden_carrot.set(13, 6, "#FFFFFF");

  out.cooked_beef = (() => {
    const p = new Pic(16, 16);
    p.shape(union(ellipse(8, 8.5, 6.5, 5), ellipse(5, 10, 3.5, 3.6)), R.meat, { seed: 7, grain: 0.14 });
    p.shape(stroke(4, 7, 11, 11, 0.6), { m: R.tan.l }, { over: true });
    p.set(6, 5, R.meat.h);
    p.set(7, 5, R.meat.h);
    return p;
  })();
  out.cooked_porkchop = (() => {
    const p = new Pic(16, 16);
    p.shape(stroke(3, 12, 6, 9, 0.9), R.bone);
    p.shape(union(ellipse(9.5, 7.5, 5.5, 4.8), ellipse(7, 10, 2.5, 2.2)), R.pork, { over: true, seed: 13, grain: 0.1 });
    p.shape(ellipse(10, 7, 2.2, 1.6), { m: R.pork.h }, { over: true });
    return p;
  })();
  out.cooked_mutton = (() => {
    const p = new Pic(16, 16);
    p.shape(stroke(12.5, 3.5, 9, 7, 0.9), R.bone);
    p.shape(union(ellipse(13, 3, 1.3, 1.3), ellipse(14, 4, 1.1, 1.1)), R.bone);
    p.shape(union(ellipse(6.5, 10, 5, 4.6), stroke(6, 10, 10, 6.5, 2.2)), R.meat, { over: true, seed: 17, grain: 0.16 });
    p.set(4, 8, R.meat.h);
    p.set(5, 7, R.meat.h);
    return p;
  })();
  out.cooked_chicken = drumstick({ o: "#3A2010", d: "#8A5024", m: "#C07A3A", l: "#E0A060", h: "#F8D090" }, R.bone, false);
  out.cooked_rabbit = drumstick(R.meat, R.bone, true);
  out.cooked_cod = fish(R.fish, R.tan.h, 23);
  out.cooked_salmon = fish(R.salmon, "#FFD0B0", 29);

  out.cookie = (() => {
    const p = new Pic(16, 16);
    p.shape(ellipse(8, 8, 6.3, 6.3), R.crust, { seed: 31, grain: 0.1 });
    for (const [x, y] of [[5, 5], [9, 4], [10, 8], [6, 9], [8, 11], [4, 8], [11, 11]]) p.set(x, y, "#3A2010");
    for (const [x, y] of [[6, 5], [10, 9]]) p.set(x, y, "#5A3A1A");
    return p;
  })();

  out.creeper_spawn_egg = (() => {
    const p = new Pic(16, 16);
    p.shape(union(ellipse(8, 9, 5, 6), ellipse(8, 6.5, 4, 4.5)), R.egg);
    for (const [x, y, w] of [[6, 4, 2], [9, 6, 2], [5, 9, 1], [10, 10, 2], [7, 12, 2], [8, 8, 1]]) p.rect(x, y, w, 1, "#1E3A24");
    p.set(5, 5, "#B8F0A0");
    return p;
  })();

  out.diamond = (() => {
    const p = new Pic(16, 16);
    const gem = (x, y) => y >= 3 && y <= 13 && Math.abs(x + 0.5 - 8) <= (y <= 6 ? 3 + (y - 3) * 1.4 : 7.2 - (y - 6) * 1.05);
    p.shape(gem, R.gem);
    p.rect(4, 6, 8, 1, R.gem.l);
    for (const [x, y] of [[6, 4], [5, 5], [7, 7], [8, 8]]) p.set(x, y, R.gem.h);
    for (const [x, y] of [[10, 8], [9, 10], [8, 11]]) p.set(x, y, R.gem.d);
    return p;
  })();

  out.iron_pickaxe = pickaxe(R.iron);
  out.diamond_pickaxe = pickaxe(R.gem);

  out.diamond_sword = (() => {
    const p = new Pic(16, 16);
    p.shape(stroke(2.5, 13.5, 5, 11, 0.8), R.wood);
    p.shape(union(stroke(2.2, 10, 6, 13.8, 0.8)), R.gold);
    p.shape(union(stroke(6, 10, 13.5, 2.5, 1.2), (x, y) => x === 14 && y === 1), R.gem, { over: false });
    p.shape(stroke(7, 9, 12.5, 3.5, 0.3), { m: R.gem.h }, { over: true, outline: false });
    return p;
  })();

  out.dried_kelp = (() => {
    const p = new Pic(16, 16);
    for (const [a, b] of [[[3, 12], [12, 3]], [[5, 14], [14, 5]], [[2, 9], [9, 2]]]) p.shape(stroke(a[0], a[1], b[0], b[1], 1.2), R.kelp, { seed: 37 });
    p.shape(stroke(3, 11, 11, 3, 0.25), { m: "#6E8A4A" }, { over: true, outline: false });
    return p;
  })();

  out.ender_pearl = (() => {
    const p = new Pic(16, 16);
    p.shape(ellipse(8, 8, 5.6, 5.6), R.pearl, { deep: true });
    p.shape(ellipse(8, 8, 2.2, 2.2), { m: "#0E3B37", l: "#1F6E66" }, { over: true, outline: false });
    p.set(5, 5, R.pearl.h);
    p.set(6, 4, R.pearl.h);
    p.set(5, 6, R.pearl.l);
    return p;
  })();

  out.fishing_rod = (() => {
    const p = new Pic(16, 16);
    p.shape(stroke(2, 14, 12.5, 2.5, 0.75), R.wood);
    p.rect(3, 11, 2, 1, R.steel.d);
    for (let y = 3; y <= 12; y++) p.set(13, y, "#F3EFFF");
    p.grid(11, 12, ".o / o. / oo", { o: R.steel.d });
    p.set(12, 13, R.steel.l);
    return p;
  })();

  out.glass_bottle = bottle(null);
  out.honey_bottle = bottle(R.gold);

  out.sweet_berries = berries(R.red, false);
  out.glow_berries = berries({ o: "#7A4E00", d: "#E8A820", m: "#FFC94D", l: "#FFE39A", h: "#FFFFFF" }, true);

  out.melon_slice = (() => {
    const p = new Pic(16, 16);
    const wedge = (x, y) => {
      const d = Math.hypot(x + 0.5 - 8, y + 0.5 - 3);
      return d <= 11 && y >= 3 && Math.abs(x + 0.5 - 8) <= (y + 0.5 - 3) * 1.05;
    };
    p.shape(wedge, { o: "#4A1424", d: "#C02A3A", m: "#FF5B6B", l: "#FF8A80" });
    p.shape((x, y) => wedge(x, y) && Math.hypot(x + 0.5 - 8, y + 0.5 - 3) > 9.2, R.melon, { over: true, outline: false });
    for (const [x, y] of [[7, 7], [9, 9], [6, 10], [10, 6]]) p.set(x, y, INK);
    return p;
  })();

  out.pumpkin_pie = (() => {
    const p = new Pic(16, 16);
    p.shape(ellipse(8, 9, 7.2, 4.8), R.crust);
    p.shape(ellipse(8, 8.5, 5.2, 3), R.orange, { over: true, outline: false, seed: 41, grain: 0.12 });
    for (const x of [2, 5, 8, 11, 14]) p.set(x, 12, R.crust.h);
    p.set(6, 7, "#FFF2B0");
    return p;
  })();

  out.snowball = (() => {
    const p = new Pic(16, 16);
    p.shape(union(ellipse(8, 8.5, 5.4, 5.2), ellipse(6.5, 7, 3, 3)), R.snow, { seed: 43, grain: 0.1 });
    p.set(6, 5, "#FFFFFF");
    return p;
  })();

  out.stick = (() => {
    const p = new Pic(16, 16);
    p.shape(stroke(3, 13, 13, 3, 0.8), R.wood, { seed: 47 });
    p.set(9, 6, R.wood.o);
    return p;
  })();

  return out;
}


