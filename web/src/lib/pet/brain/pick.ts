// Choosing and resolving actions: a weighted pick from a pool, and turning a name into a running
// action (the body's flight and fall, the emote-driven families, then the action table).
import { actionFactory, FAMILIES } from "../actions/table";
import type { ActionFactory, ActionParams, EmoteProps, PetAction, PetState, PetWorld } from "../types";
import { PET_CONFIG, type PoolEntry, type PoolName } from "./config";

/**
 * A weighted pick from the pool's entries and the extra ones (weights of 0 or less never win).
 * The result is the chosen name split at ">", or empty when nothing can be picked.
 */
export function pet_pick(
  pool: PoolName | readonly PoolEntry[],
  extra: readonly PoolEntry[] = [],
  random: () => number = Math.random,
): string[] {
  const base = typeof pool === "string" ? (PET_CONFIG.pools[pool] ?? []) : pool;
  const list = [...base, ...extra].filter(([, w]) => w > 0);
  if (list.length === 0) return [];
  let r = random() * list.reduce((sum, [, w]) => sum + w, 0);
  let chosen = list[0][0];
  for (const [name, w] of list) {
    r -= w;
    if (r <= 0) {
      chosen = name;
      break;
    }
  }
  return chosen.split(">");
}

export interface ResolveEnv {
  s: PetState;
  world: PetWorld;
  /** The emote catalogue (ids the families may play). */
  emotes?: Record<string, EmoteProps>;
  /** Name -> factory (the action table). */
  table?: (name: string) => ActionFactory | null;
  families?: Partial<Record<string, ActionFactory | null>>;
}

/** The action a name stands for, or null when there is none. */
export function pet_resolve(name: string, params: ActionParams | undefined, env: ResolveEnv): PetAction | null {
  const table = env.table ?? actionFactory;
  const families = env.families ?? FAMILIES;
  const emotes = env.emotes ?? PET_CONFIG.emotes;
  if ((name === "fly" || name === "drop") && env.s.carry) {
    const carry = env.s.carry;
    const make = table(name);
    if (make) return make(env.world, { ...params, carry });
    return name === "fly" ? env.world.flight(env.s, carry) : null;
  }
  const colon = name.indexOf(":");
  if (colon > 0 && !table(name)) {
    const kind = name.slice(0, colon);
    const id = name.slice(colon + 1);
    if (!Object.prototype.hasOwnProperty.call(emotes, id)) return null;
    const make = kind === "emote" || kind === "sleep" || kind === "gait" ? families[kind] : null;
    return make ? make(env.world, { ...params, emote: id }) : null;
  }
  const make = table(name);
  return make ? make(env.world, params) : null;
}
