// The table of the pet's actions by name. Each family of actions fills its own record; the
// controller resolves names here (the "emote:", "sleep:" and "gait:" families go through
// `FAMILIES`).
import type { ActionFactory } from "../types";
import { IDLE } from "./idle";
import { REACT } from "./react";

/** Entries and exits. */
export const ENTRY_ACTIONS: Record<string, ActionFactory> = {};
/** Idle actions. */
export const IDLE_ACTIONS: Record<string, ActionFactory> = { ...IDLE };
/** Reactions. */
export const REACT_ACTIONS: Record<string, ActionFactory> = { ...REACT };
/** Holding, falling, flying, hopping and landing. */
export const BODY_ACTIONS: Record<string, ActionFactory> = {};

/** Prefixed families, given the emote id as `params.emote`. */
export const FAMILIES: Record<"emote" | "sleep" | "gait", ActionFactory | null> = {
  emote: null,
  sleep: null,
  gait: null,
};

export function actionFactory(name: string): ActionFactory | null {
  return ENTRY_ACTIONS[name] ?? IDLE_ACTIONS[name] ?? REACT_ACTIONS[name] ?? BODY_ACTIONS[name] ?? null;
}
