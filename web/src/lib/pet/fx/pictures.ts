// The pet's pictures, "pet-mc/<name>.png" beside the page: loaded on first use and kept for the
// page's life. Until a picture has arrived (and for ever when it failed) there is none, and
// every caller draws its fallback instead.
import { fxEnv, type PetImage } from "./env";

const LOADING = 0;
const FAILED = 1;
const cache = new Map<string, PetImage | typeof LOADING | typeof FAILED>();

/** The loaded picture, or null; the first call starts loading it. */
export function pet_picture(name: string): PetImage | null {
  const got = cache.get(name);
  if (got === undefined) {
    cache.set(name, LOADING);
    let loading: Promise<PetImage>;
    try {
      loading = fxEnv().load(`pet-mc/${name}.png`);
    } catch {
      cache.set(name, FAILED);
      return null;
    }
    loading.then(
      (img) => cache.set(name, img),
      () => cache.set(name, FAILED),
    );
    return null;
  }
  return typeof got === "object" ? got : null;
}

/** `prefix`0 .. `prefix`(n - 1). */
export const range = (prefix: string, n: number) => Array.from({ length: n }, (_, i) => `${prefix}${i}`);

/** What the pet asks for as it mounts, so its first actions seldom wait for a picture. */
export const PRELOAD: readonly string[] = [
  "item_bread", "item_apple", "item_sweet_berries", "item_glow_berries", "item_cookie", "item_diamond",
  "item_ender_pearl", "entity_chest_ender", "entity_creeper_creeper", "item_creeper_spawn_egg", "block_chain",
  "block_crafting_table_front", "block_crafting_table_top", "entity_minecart", "item_snowball",
  "entity_shulker_spark", "block_rail", "block_nether_portal", "block_obsidian", "particle_glint",
  "particle_heart", "particle_angry", "particle_note", ...range("particle_generic_", 8),
  "particle_spell_0", "particle_spell_3", "particle_spell_6", ...range("particle_explosion_", 16),
];

export function pet_preload(): void {
  for (const name of PRELOAD) pet_picture(name);
}

/** Forgets every picture (tests only). */
export function forgetPictures(): void {
  cache.clear();
}
