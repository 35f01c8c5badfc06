// The pet's controller and what it is made of: its configuration, choosing and resolving actions,
// home and ledges, gifts and speech.
export { PET_CONFIG, type PetConfig, type PetTiming, type PoolEntry, type PoolName } from "./config";
export { pet_pick, pet_resolve, type ResolveEnv } from "./pick";
export { makeBrain, type Brain, type BrainDeps } from "./controller";
export { pet_home, ledgesOf, ledgeAt, wanderPlace, type Box, type HomeInput, type Ledge, type WanderPlace } from "./home";
export { giftItem, giftSpot, giftLook, GIFT_LIFE, type Gift } from "./gifts";
export { speechParts, fillBubble, emoteIcon } from "./speech";
export { serverPhrase, playersWord } from "./talk";
export { memory, freshMemory, type PetMemory } from "./memory";
export type { PageView, Rect, ServerView } from "./page-view";

import type { Brain } from "./controller";
import type { ActionParams } from "../types";
/** Starts a named action on a pet (see the controller's `pet_start`). */
export const pet_start = (b: Brain, name: string, params?: ActionParams, keepQueue = false): boolean =>
  b.pet_start(name, params, keepQueue);
