// The clock of an emote: which tick shows after how many seconds, and how long it plays.
import type { Emote, EmoteBone } from "../types";
import { emote_props } from "./catalogue";

/** Ticks per second. */
export const TICKS = 20;

/** Rest positions (x, y, z) of the bones that have one; every other channel rests at 0. */
export const emote_rest: Readonly<Record<EmoteBone, readonly [number, number, number]>> = Object.freeze({
  head: [0, 0, 0],
  root: [0, 0, 0],
  rightArm: [-5, 2, 0],
  leftArm: [5, 2, 0],
  rightLeg: [-1.9, 12, 0.1],
  leftLeg: [1.9, 12, 0.1],
});

/** Ticks in one turn of the repeating tail. */
export const emote_loop_len = (e: Emote): number => Math.max(1, e.end - e.back + 1);

/** Whether the emote repeats its tail; a `loop` with a tail of two ticks or less plays once. */
export const emote_loops = (e: Emote): boolean => e.loop && e.end - e.back > 2;

/** The tick shown `s` seconds after the start (fractional). */
export function emote_tick(e: Emote, s: number): number {
  const t = s * TICKS;
  if (emote_loops(e) && t > e.end) {
    const L = emote_loop_len(e);
    return e.back + ((((t - e.back) % L) + L) % L);
  }
  return Math.min(t, Math.max(e.end, e.stop));
}

/** Seconds of one pass: a looping emote plays through once and turns its loop once more. */
export function emote_length(e: Emote): number {
  return emote_loops(e) ? (e.end + emote_loop_len(e)) / TICKS : Math.max(e.end, 1) / TICKS;
}

/** How long the pet plays the emote `id`, by the catalogue. */
export function emote_play_time(id: string, e: Emote): number {
  const p = emote_props(id);
  if (emote_loops(e)) return p.dur ?? Math.min(11, Math.max(6, emote_length(e)));
  return Math.max(e.end, Math.min(e.stop, e.end + 2)) / TICKS + p.hold;
}
