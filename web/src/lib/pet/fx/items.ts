// What the pet eats and crafts, and the picture of an item in its hand, as a gift or as crumbs.
import type { PetImage } from "./env";
import { pet_fallback, type FallbackName } from "./fallback";
import { pet_picture } from "./pictures";
import { blockProp } from "./props";

export const FOODS: readonly string[] = [
  "bread", "apple", "berries", "glow", "cookie", "cooked_beef", "cooked_porkchop", "cooked_chicken",
  "cooked_mutton", "cooked_cod", "cooked_salmon", "cooked_rabbit", "baked_potato", "carrot", "golden_carrot",
  "golden_apple", "melon_slice", "pumpkin_pie", "mushroom_stew", "beetroot", "beetroot_soup", "rabbit_stew",
  "honey_bottle", "dried_kelp", "potato",
];

export const CRAFTS: readonly string[] = [
  "iron_pickaxe", "fishing_rod", "diamond_pickaxe", "furnace", "stick", "glass_bottle", "diamond_sword", "tnt",
  "bucket", "cake",
];

/** Items shown as a small block: [top picture, front picture, front height]. */
const BLOCKS: Record<string, [string, string, number]> = {
  furnace: ["block_furnace_top", "block_furnace_front", 16],
  tnt: ["block_tnt_top", "block_tnt_side", 16],
  crafting_table: ["block_crafting_table_top", "block_crafting_table_front", 10],
};

/** Short item names whose picture file is named otherwise. */
const FILES: Record<string, string> = {
  berries: "sweet_berries",
  glow: "glow_berries",
  pearl: "ender_pearl",
  creeper_egg: "creeper_spawn_egg",
};

const OWN_FALLBACK: Record<string, FallbackName> = {
  wrench: "wrench", bread: "bread", apple: "apple", berries: "berries", diamond: "diamond", pearl: "pearl",
  glow: "berries", creeper_egg: "pearl",
};

const TOOLISH = /diamond|iron|pick|sword|rod|stick|bucket|bottle/;

export function pet_item_picture(name: string): PetImage {
  if (name === "wrench") return pet_fallback("wrench");
  const block = BLOCKS[name];
  if (block) return blockProp(block[0], block[1], block[2]) ?? pet_fallback("chest");
  const pic = pet_picture(`item_${FILES[name] ?? name}`);
  if (pic) return pic;
  const own = OWN_FALLBACK[name];
  if (own) return pet_fallback(own);
  return pet_fallback(TOOLISH.test(name) ? "diamond" : "bread");
}
