// Every picture the pet names is committed at its size, shows something, and is exactly what the
// generator draws; the mascot's face keeps what the eyelid finder relies on.
import { existsSync, readFileSync } from "node:fs";
import { inflateSync } from "node:zlib";
import { describe, expect, it } from "vitest";
import { PRELOAD } from "../../src/lib/pet/fx/pictures";
// @ts-expect-error plain JavaScript build script without type declarations
import { petPictures } from "./make.mjs";
// @ts-expect-error as above
import { encodePng } from "../png.mjs";

const dir = new URL("../../public/pet-mc/", import.meta.url);

/** Decodes an 8-bit RGBA or RGB PNG (every filter type) into RGBA bytes. */
function decodePng(file: Buffer): { w: number; h: number; rgba: Uint8Array } {
  expect(file.subarray(0, 8)).toEqual(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
  let at = 8;
  let w = 0;
  let h = 0;
  let type = 0;
  const idat: Buffer[] = [];
  while (at < file.length) {
    const len = file.readUInt32BE(at);
    const kind = file.toString("latin1", at + 4, at + 8);
    const body = file.subarray(at + 8, at + 8 + len);
    if (kind === "IHDR") {
      w = body.readUInt32BE(0);
      h = body.readUInt32BE(4);
      expect(body[8]).toBe(8);
      type = body[9];
    } else if (kind === "IDAT") idat.push(body);
    at += 12 + len;
  }
  const bpp = type === 6 ? 4 : type === 2 ? 3 : 0;
  expect(bpp).toBeGreaterThan(0);
  const raw = inflateSync(Buffer.concat(idat));
  const stride = w * bpp;
  const out = new Uint8Array(w * h * bpp);
  for (let y = 0; y < h; y++) {
    const f = raw[y * (stride + 1)];
    for (let i = 0; i < stride; i++) {
      const x = raw[y * (stride + 1) + 1 + i];
      const a = i >= bpp ? out[y * stride + i - bpp] : 0;
      const b = y ? out[(y - 1) * stride + i] : 0;
      const c = y && i >= bpp ? out[(y - 1) * stride + i - bpp] : 0;
      const p = a + b - c;
      const pa = Math.abs(p - a);
      const pb = Math.abs(p - b);
      const pc = Math.abs(p - c);
      const pred = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][f];
      out[y * stride + i] = (x + pred) & 255;
    }
  }
  if (bpp === 4) return { w, h, rgba: out };
  const rgba = new Uint8Array(w * h * 4);
  for (let i = 0; i < w * h; i++) rgba.set([out[i * 3], out[i * 3 + 1], out[i * 3 + 2], 255], i * 4);
  return { w, h, rgba };
}

const range = (p: string, n: number) => Array.from({ length: n }, (_, i) => `${p}${i}`);
const ITEMS =
  "apple baked_potato beetroot beetroot_soup bread bucket cake carrot cooked_beef cooked_chicken cooked_cod " +
  "cooked_mutton cooked_porkchop cooked_rabbit cooked_salmon cookie creeper_spawn_egg diamond diamond_pickaxe " +
  "diamond_sword dried_kelp ender_pearl fishing_rod glass_bottle glow_berries golden_apple golden_carrot " +
  "honey_bottle iron_pickaxe melon_slice mushroom_stew potato pumpkin_pie rabbit_stew snowball stick sweet_berries";
const SIZES: Record<string, [number, number]> = {
  block_nether_portal: [16, 512],
  entity_chest_ender: [64, 64],
  entity_creeper_creeper: [64, 32],
  entity_minecart: [64, 32],
  entity_shulker_spark: [64, 32],
  mascot: [64, 32],
  ...Object.fromEntries(range("particle_explosion_", 16).map((n) => [n, [32, 32]])),
  ...Object.fromEntries(
    ["block_carved_pumpkin", "block_chain", "block_crafting_table_front", "block_crafting_table_top", "block_furnace_front",
      "block_furnace_top", "block_obsidian", "block_pumpkin_side", "block_pumpkin_top", "block_rail", "block_tnt_side",
      "block_tnt_top", ...ITEMS.split(" ").map((i) => `item_${i}`)].map((n) => [n, [16, 16]]),
  ),
  ...Object.fromEntries(
    ["particle_angry", "particle_glint", "particle_heart", "particle_note", "particle_spell_0", "particle_spell_3",
      "particle_spell_6", ...range("particle_generic_", 8)].map((n) => [n, [8, 8]]),
  ),
};

const read = (name: string) => decodePng(readFileSync(new URL(`${name}.png`, dir)));
/** Opaque pixels and distinct colours among them. */
function content(rgba: Uint8Array) {
  const colours = new Set<number>();
  let opaque = 0;
  for (let i = 0; i < rgba.length; i += 4)
    if (rgba[i + 3]) {
      opaque++;
      colours.add((rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2]);
    }
  return { opaque, colours: colours.size };
}

describe("the pet's pictures", () => {
  it("exist for every name at their sizes, each showing a drawing", () => {
    expect(Object.keys(SIZES)).toHaveLength(86);
    const wrong: string[] = [];
    for (const [name, [w, h]] of Object.entries(SIZES)) {
      if (!existsSync(new URL(`${name}.png`, dir))) {
        wrong.push(`${name}: missing`);
        continue;
      }
      const png = read(name);
      const c = content(png.rgba);
      if (png.w !== w || png.h !== h) wrong.push(`${name}: ${png.w}x${png.h}`);
      // A drawing: never blank, and past the tiny particle frames never one flat colour.
      else if (c.opaque === 0 || (w >= 16 && c.colours < 2)) wrong.push(`${name}: blank`);
    }
    expect(wrong).toEqual([]);
  });

  it("are what the generator draws (run `npm run pictures:pet` after a change), and nothing more", () => {
    const list = petPictures() as Array<{ name: string; w: number; h: number; rgba: Uint8Array }>;
    expect(list.map((p) => p.name).sort()).toEqual(Object.keys(SIZES).sort());
    const stale = list.filter((p) => !readFileSync(new URL(`${p.name}.png`, dir)).equals(encodePng(p.w, p.h, p.rgba))).map((p) => p.name);
    expect(stale).toEqual([]);
    expect(PRELOAD.filter((n) => !(n in SIZES))).toEqual([]);
  });

  it("hold the regions the props cut out: each shows a drawing", () => {
    const regions: Array<[string, number, number, number, number]> = [
      ["entity_chest_ender", 14, 14, 14, 5], ["entity_chest_ender", 14, 33, 14, 10], ["entity_chest_ender", 1, 1, 2, 4],
      ["entity_chest_ender", 28, 0, 14, 14], ["entity_minecart", 2, 2, 16, 8], ["entity_minecart", 16, 2, 2, 8],
      ["entity_shulker_spark", 2, 2, 8, 8], ["entity_creeper_creeper", 8, 8, 8, 8],
      ["entity_creeper_creeper", 20, 20, 8, 12], ["entity_creeper_creeper", 4, 20, 4, 6],
    ];
    const bad = regions.filter(([name, x, y, w, h]) => {
      const png = read(name);
      let opaque = 0;
      for (let j = y; j < y + h; j++) for (let i = x; i < x + w; i++) if (png.rgba[(j * png.w + i) * 4 + 3] === 255) opaque++;
      return opaque < w * h * 0.9;
    });
    expect(bad).toEqual([]);
    // Every frame of the portal shows, and no two neighbours are alike (it moves).
    const portal = read("block_nether_portal");
    const frame = (k: number) => portal.rgba.subarray(k * 16 * 16 * 4, (k + 1) * 16 * 16 * 4);
    for (let k = 0; k < 32; k++) {
      expect(content(frame(k)).opaque).toBe(256);
      expect(Buffer.from(frame(k)).equals(Buffer.from(frame((k + 1) % 32)))).toBe(false);
    }
  });

  it("give the mascot a skin-toned lower face and a clear eye on each side of the middle", () => {
    const { rgba } = read("mascot");
    const at = (x: number, y: number) => [...rgba.subarray((y * 64 + x) * 4, (y * 64 + x) * 4 + 4)];
    const skin = at(8 + 3, 8 + 7);
    // Cell rows 4..7, columns 1..6 of the face: mostly one skin tone.
    let same = 0;
    for (let y = 4; y < 8; y++) for (let x = 1; x < 7; x++) if (String(at(8 + x, 8 + y)) === String(skin)) same++;
    expect(same).toBeGreaterThanOrEqual(14);
    const lum = (c: number[]) => 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
    // Each eye: a white and a dark pupil, mirrored, with skin between them across the middle.
    for (const y of [3, 4]) {
      expect(at(8 + 1, 8 + y)).toEqual(at(8 + 6, 8 + y));
      expect(at(8 + 2, 8 + y)).toEqual(at(8 + 5, 8 + y));
      expect(at(8 + 1, 8 + y).slice(0, 3)).toEqual([255, 255, 255]);
      expect(lum(at(8 + 2, 8 + y))).toBeLessThan(0.6 * lum(skin));
      expect(at(8 + 3, 8 + y)).toEqual(skin);
      expect(at(8 + 4, 8 + y)).toEqual(skin);
    }
    // Nothing dark touches the eyes from above (hair there would join them into one tall blob).
    for (const x of [1, 2, 5, 6]) expect(at(8 + x, 8 + 2)).toEqual(skin);
    // The hat layer leaves the face open.
    for (let y = 1; y < 8; y++) for (let x = 0; x < 8; x++) expect(at(40 + x, 8 + y)[3]).toBe(0);
  });
});
