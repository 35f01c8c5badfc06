// The table of the pet's actions by name. Each family of actions fills its own record; the
// controller resolves names here (the "emote:", "sleep:" and "gait:" families go through
// `FAMILIES`).
import type { ActionFactory } from "../types";
import { BODY } from "../body/actions";
import { EMOTE_FAMILIES, ENTRIES, SLEEP_ACTIONS } from "./entries";
import { IDLE } from "./idle";
import { REACT } from "./react";

/** Entries and exits. */
export const ENTRY_ACTIONS: Record<string, ActionFactory> = { ...ENTRIES };
/** Idle actions. */
export const IDLE_ACTIONS: Record<string, ActionFactory> = { ...IDLE };
/** Reactions. */
export const REACT_ACTIONS: Record<string, ActionFactory> = { ...REACT, ...SLEEP_ACTIONS };
/** Holding, falling, flying, hopping and landing. */
export const BODY_ACTIONS: Record<string, ActionFactory> = { ...BODY };

/** Prefixed families, given the emote id as `params.emote`. */
export const FAMILIES: Record<"emote" | "sleep" | "gait", ActionFactory | null> = {
  ...EMOTE_FAMILIES,
};

export function actionFactory(name: string): ActionFactory | null {
  return ENTRY_ACTIONS[name] ?? IDLE_ACTIONS[name] ?? REACT_ACTIONS[name] ?? BODY_ACTIONS[name] ?? null;
}
