// The entries, exits, sleeping and the emote kinds, wired to the live emote player and pictures.
import { EmoteHandle, emote_face, emote_play_time, emote_props, emote_tick } from "../emote";
import { cartProp, chestPart, drawChain, drawPicture, drawPortal, drawRails, pet_item_picture } from "../fx";
import type { ActionFactory } from "../types";
import { makeAnyEntries } from "./entries-any";
import type { PetKit } from "./entries-kit";
import { makeSideEntries } from "./entries-side";
import { makeTopEntries } from "./entries-top";
import { makeExits } from "./exits";
import { makeFamilies } from "./families";
import { makeSleep } from "./sleep";

export const LIVE_KIT: PetKit = {
  handle: (id) => new EmoteHandle(id),
  tick: emote_tick,
  playTime: emote_play_time,
  props: emote_props,
  face: (p) => emote_face(p) ?? null,
  item: pet_item_picture,
  chest: chestPart,
  cart: cartProp,
  drawPicture,
  drawRails,
  drawPortal,
  drawChain,
};

/** Every entry and both exits. */
export const ENTRIES: Record<string, ActionFactory> = {
  ...makeSideEntries(LIVE_KIT),
  ...makeTopEntries(LIVE_KIT),
  ...makeAnyEntries(LIVE_KIT),
  ...makeExits(LIVE_KIT),
};

/** "sleep", "sleepfront" and "wake". */
export const SLEEP_ACTIONS: Record<string, ActionFactory> = makeSleep(LIVE_KIT);

/** The "emote:", "sleep:" and "gait:" kinds. */
export const EMOTE_FAMILIES = makeFamilies(LIVE_KIT);
