// Pictures arrive lazily; items, fallbacks and composite props pick what is there and keep what
// they made.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setFxEnv } from "./env";
import { FALLBACKS, fallbackRows, forgetFallbacks, pet_fallback } from "./fallback";
import { CRAFTS, FOODS, pet_item_picture } from "./items";
import { forgetPictures, pet_picture, pet_preload, PRELOAD } from "./pictures";
import { blockProp, cartProp, chestPart, creeperProp, forgetProps, railProp, tintedParticle } from "./props";
import { fakeEnv, type FakeCanvas, type FakeImage } from "./testing";

let fake: ReturnType<typeof fakeEnv>;
beforeEach(() => {
  fake = fakeEnv();
  setFxEnv(fake.env);
});
afterEach(() => {
  forgetPictures();
  forgetFallbacks();
  forgetProps();
  setFxEnv(null);
});

const ctxOf = (c: unknown) => (c as FakeCanvas).ctx;
const nameOf = (img: unknown) => (img as FakeImage).name;
const fallbackOf = (img: unknown) => Object.keys(FALLBACKS).find((k) => pet_fallback(k as keyof typeof FALLBACKS) === img);

describe("pet_picture", () => {
  it("is none until the picture arrives, then the picture; it asks once, beside the page", async () => {
    expect(pet_picture("item_apple")).toBeNull();
    expect(pet_picture("item_apple")).toBeNull();
    expect(fake.requested).toEqual(["pet-mc/item_apple.png"]);
    await fake.arrive("item_apple");
    expect(nameOf(pet_picture("item_apple"))).toBe("item_apple");
    expect(fake.requested).toHaveLength(1);
  });

  it("stays none for ever after a failure, without asking again", async () => {
    pet_picture("item_cake");
    await fake.fail("item_cake");
    expect(pet_picture("item_cake")).toBeNull();
    expect(pet_picture("item_cake")).toBeNull();
    expect(fake.requested).toEqual(["pet-mc/item_cake.png"]);
  });

  it("preloads the mounting list once", () => {
    pet_preload();
    pet_preload();
    expect(fake.requested).toEqual(PRELOAD.map((n) => `pet-mc/${n}.png`));
    expect(new Set(PRELOAD).size).toBe(PRELOAD.length);
    expect(PRELOAD).toHaveLength(23 + 8 + 3 + 16);
  });
});

describe("pet_fallback", () => {
  it("draws each row of the table pixel by pixel in its palette, once", () => {
    const apple = pet_fallback("apple");
    expect(pet_fallback("apple")).toBe(apple);
    expect([(apple as unknown as FakeCanvas).width, apple.height]).toEqual([9, 9]);
    const fills = ctxOf(apple).calls("fillRect");
    // "....s...." starts the apple: its first pixel is the stem at (4, 0).
    expect(fills[0]).toMatchObject({ fillStyle: "#5A3A1A", args: [4, 0, 1, 1] });
    const opaque = fallbackRows("apple").join("").replace(/\./g, "").length;
    expect(fills).toHaveLength(opaque);
  });

  it("draws the worded ones at their sizes: chest 14 x 11, cart 17 x 8, wrench 13 x 13", () => {
    const size = (n: keyof typeof FALLBACKS) => [pet_fallback(n).width, pet_fallback(n).height];
    expect(size("chest")).toEqual([14, 11]);
    expect(size("chestOpen")).toEqual([14, 11]);
    expect(size("cart")).toEqual([17, 8]);
    expect(size("wrench")).toEqual([13, 13]);
    for (const n of Object.keys(FALLBACKS) as Array<keyof typeof FALLBACKS>) {
      const rows = fallbackRows(n);
      expect(rows.every((r) => r.length === rows[0].length), n).toBe(true);
      expect([...rows.join("")].filter((c) => c !== "." && !(c in FALLBACKS[n].pal)), n).toEqual([]);
    }
    // The chest's lock sits under the seam of row 4; the open chest shows its dark opening in rows 2..4.
    expect(fallbackRows("chest")[4]).toMatch(/^o+$/);
    expect(fallbackRows("chest")[5]).toContain("ky");
    expect(fallbackRows("chestOpen").slice(2, 5).every((r) => /^ok+o$/.test(r))).toBe(true);
  });
});

describe("pet_item_picture", () => {
  const cases: Array<[string, string[], string]> = [
    // item, pictures loaded, expected picture (a file name, or "fallback:<drawing>")
    ["glow", ["item_glow_berries"], "item_glow_berries"],
    ["glow", [], "fallback:berries"],
    ["berries", ["item_sweet_berries"], "item_sweet_berries"],
    ["pearl", ["item_ender_pearl"], "item_ender_pearl"],
    ["creeper_egg", ["item_creeper_spawn_egg"], "item_creeper_spawn_egg"],
    ["creeper_egg", [], "fallback:pearl"],
    ["wrench", ["item_wrench"], "fallback:wrench"],
    ["apple", [], "fallback:apple"],
    ["diamond_sword", [], "fallback:diamond"],
    ["iron_pickaxe", [], "fallback:diamond"],
    ["fishing_rod", [], "fallback:diamond"],
    ["bucket", [], "fallback:diamond"],
    ["glass_bottle", [], "fallback:diamond"],
    ["cake", [], "fallback:bread"],
    ["cooked_beef", [], "fallback:bread"],
    ["cooked_beef", ["item_cooked_beef"], "item_cooked_beef"],
    ["furnace", ["block_furnace_top"], "fallback:chest"],
  ];
  it.each(cases)("%s with %j shows %s", async (item, loaded, want) => {
    pet_item_picture(item);
    for (const n of loaded) await fake.arrive(n);
    const got = pet_item_picture(item);
    expect(want.startsWith("fallback:") ? `fallback:${fallbackOf(got)}` : nameOf(got)).toBe(want);
  });

  it("makes furnace, tnt and crafting table into blocks of their top and front pictures", async () => {
    const blocks: Array<[string, string, string, number]> = [
      ["furnace", "block_furnace_top", "block_furnace_front", 18],
      ["tnt", "block_tnt_top", "block_tnt_side", 18],
      ["crafting_table", "block_crafting_table_top", "block_crafting_table_front", 12],
    ];
    for (const [item, top, front, h] of blocks) {
      pet_item_picture(item);
      await fake.arrive(top);
      await fake.arrive(front);
      const got = pet_item_picture(item);
      expect([got.width, got.height]).toEqual([16, h]);
      const draws = ctxOf(got).calls("drawImage");
      expect(draws.map((d) => [nameOf(d.args[0]), ...d.args.slice(5)])).toEqual([
        [top, 0, 0, 16, 2],
        [front, 0, 2, 16, h - 2],
      ]);
      expect(pet_item_picture(item)).toBe(got);
    }
  });

  it("lists 25 foods and 10 crafts, each with a picture of its own", () => {
    expect(FOODS).toHaveLength(25);
    expect(CRAFTS).toHaveLength(10);
    expect(new Set([...FOODS, ...CRAFTS]).size).toBe(35);
  });
});

describe("composite props", () => {
  it("use the fallback while the sheet is missing, then cut the sheet's rectangles once", async () => {
    expect(fallbackOf(chestPart("closed"))).toBe("chest");
    expect(fallbackOf(chestPart("lid"))).toBe("chestOpen");
    expect(fallbackOf(chestPart("body"))).toBe("chestOpen");
    expect(fallbackOf(cartProp())).toBe("cart");
    await fake.arrive("entity_chest_ender", { width: 64, height: 64 });
    await fake.arrive("entity_minecart", { width: 64, height: 32 });
    const closed = chestPart("closed");
    expect([closed.width, closed.height]).toEqual([14, 15]);
    expect(ctxOf(closed).calls("drawImage").map((d) => d.args.slice(1))).toEqual([
      [14, 14, 14, 5, 0, 0, 14, 5],
      [14, 33, 14, 10, 0, 5, 14, 10],
      [1, 1, 2, 4, 6, 3, 2, 4],
    ]);
    expect(chestPart("closed")).toBe(closed);
    const lid = chestPart("lid");
    expect(ctxOf(lid).ops.filter((o) => o.op !== "save").map((o) => [o.op, o.op === "fillRect" ? o.fillStyle : "", ...o.args.slice(o.op === "drawImage" ? 1 : 0)])).toEqual([
      ["drawImage", "", 28, 0, 14, 14, 0, 0, 14, 6],
      ["fillRect", "#1a1208", 0, 6, 14, 2],
    ]);
    const cart = cartProp();
    expect([cart.width, cart.height]).toEqual([20, 10]);
    expect(ctxOf(cart).ops.map((o) => o.args.slice(o.op === "drawImage" ? 1 : 0))).toEqual([
      [2, 2, 16, 8, 2, 0, 16, 8],
      [2, 2, 2, 8, 0, 0, 2, 8],
      [16, 2, 2, 8, 18, 0, 2, 8],
      [1, 8, 18, 2],
    ]);
  });

  it("colour the rail from four pixels of the rail picture", async () => {
    expect(fallbackOf(railProp())).toBe("rail");
    const pixels = new Uint8ClampedArray(16 * 16 * 4);
    const put = (x: number, y: number, c: number[]) => pixels.set(c, (y * 16 + x) * 4);
    put(2, 0, [10, 0, 0, 255]);
    put(3, 0, [20, 0, 0, 255]);
    put(6, 1, [30, 0, 0, 255]);
    put(6, 2, [40, 0, 0, 255]);
    await fake.arrive("block_rail", { width: 16, height: 16, pixels });
    const rail = railProp();
    expect([rail.width, rail.height]).toEqual([16, 6]);
    const fills = ctxOf(rail).calls("fillRect").map((f) => [f.fillStyle?.split(",")[0], ...f.args]);
    expect(fills).toEqual([
      ["rgba(10", 0, 0, 16, 1],
      ["rgba(10", 0, 3, 16, 1],
      ["rgba(20", 0, 1, 16, 1],
      ["rgba(20", 0, 4, 16, 1],
      ["rgba(30", 1, 2, 5, 1],
      ["rgba(30", 9, 2, 5, 1],
      ["rgba(40", 1, 5, 5, 1],
      ["rgba(40", 9, 5, 5, 1],
    ]);
  });

  it("build the creeper from head, body and legs; its flash lays white at 75% over its own shape", async () => {
    const plain = creeperProp();
    expect(ctxOf(plain).calls("fillRect")[0]).toMatchObject({ fillStyle: "#3DBF3D", args: [0, 0, 8, 26] });
    expect(ctxOf(creeperProp(true)).calls("fillRect")[0]).toMatchObject({ fillStyle: "#E8FFE0" });
    await fake.arrive("entity_creeper_creeper", { width: 64, height: 32 });
    const c = creeperProp();
    expect([c.width, c.height]).toEqual([8, 26]);
    expect(ctxOf(c).calls("drawImage").map((d) => d.args.slice(1))).toEqual([
      [8, 8, 8, 8, 0, 0, 8, 8],
      [20, 20, 8, 12, 0, 8, 8, 12],
      [4, 20, 4, 6, 0, 20, 4, 6],
      [4, 20, 4, 6, 4, 20, 4, 6],
    ]);
    const flash = creeperProp(true);
    expect(creeperProp(true)).toBe(flash);
    const ops = ctxOf(flash).ops;
    expect(ops[0].args[0]).toBe(c);
    expect(ops[1]).toMatchObject({ op: "fillRect", fillStyle: "#ffffff", alpha: 0.75, composite: "source-atop" });
  });

  it("tint a particle per colour and picture, cut back to its shape; none before it loads", async () => {
    expect(tintedParticle("particle_note", "#ff0000")).toBeNull();
    expect(blockProp("block_tnt_top", "block_tnt_side")).toBeNull();
    await fake.arrive("particle_note", { width: 8, height: 8 });
    const red = tintedParticle("particle_note", "#ff0000")!;
    expect(tintedParticle("particle_note", "#ff0000")).toBe(red);
    const blue = tintedParticle("particle_note", "#0000ff")!;
    expect(blue).not.toBe(red);
    expect(ctxOf(red).ops.map((o) => [o.op, o.composite])).toEqual([
      ["drawImage", "source-over"],
      ["fillRect", "multiply"],
      ["drawImage", "destination-in"],
    ]);
    expect(ctxOf(red).calls("fillRect")[0].fillStyle).toBe("#ff0000");
    expect(ctxOf(red).imageSmoothingEnabled).toBe(false);
  });
});
