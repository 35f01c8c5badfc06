// The emote player: the emote records, loaded on demand, their clock and channels, the catalogue
// of how the pet plays each one, and the step that poses the pet's model from an emote.
export { EMOTE_IDS, EMOTE_PROPS, emote_props, emote_face, emote_known } from "./catalogue";
export type { EmoteId, EmotePlay } from "./catalogue";
export { emote_tick, emote_length, emote_play_time, emote_loops, emote_rest, TICKS } from "./clock";
export { ease, bounce_out } from "./ease";
export { emote_track_value, emote_rest_value } from "./track";
export { emote_apply } from "./apply";
export { emote_load, EmoteHandle, makeEmoteLoader } from "./load";
