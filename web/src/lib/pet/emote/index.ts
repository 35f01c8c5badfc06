// PLACEHOLDER until the emotes work is merged
import type { EmoteProps } from "../types";

/** The emote catalogue by id (empty here: no emote-driven action resolves). */
export const EMOTE_PROPS: Record<string, EmoteProps> = {};
