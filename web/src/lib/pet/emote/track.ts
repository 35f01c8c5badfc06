// The value of one animated channel at a (fractional) tick.
import type { Emote, EmoteBone, EmoteChannel, Keyframe } from "../types";
import { emote_loop_len, emote_loops, emote_rest } from "./clock";
import { ease } from "./ease";

const AXES: Partial<Record<EmoteChannel, number>> = { x: 0, y: 1, z: 2 };

/** The value a channel rests at: the bone's rest position for x, y, z, else 0. */
export function emote_rest_value(bone: EmoteBone, channel: EmoteChannel): number {
  const i = AXES[channel];
  return i === undefined ? 0 : (emote_rest[bone]?.[i] ?? 0);
}

const BONES: EmoteBone[] = ["head", "rightArm", "leftArm", "rightLeg", "leftLeg", "root"];
const CHANNELS: EmoteChannel[] = ["x", "y", "z", "pitch", "yaw", "roll", "bend", "axis"];
/** The track keys, made once: a frame builds no strings. */
const KEYS = Object.fromEntries(BONES.map((b) => [b, Object.fromEntries(CHANNELS.map((c) => [c, `${b}.${c}`]))])) as Record<
  EmoteBone,
  Record<EmoteChannel, string>
>;

/**
 * Each track's loop keyframe (the first at or after `back`; -1 for none), found once per array.
 * The `back` it was found for is kept beside it, so an array shared by two records stays right.
 */
const loopKeys = new WeakMap<Keyframe[], { back: number; i: number }>();

function loopKey(track: Keyframe[], back: number): number {
  let k = loopKeys.get(track);
  if (k === undefined || k.back !== back) {
    k = { back, i: track.findIndex((f) => f[0] >= back) };
    loopKeys.set(track, k);
  }
  return k.i;
}

/** The channel's value at `tick`, eased between the keyframes around it. */
export function emote_track_value(e: Emote, bone: EmoteBone, channel: EmoteChannel, tick: number): number {
  const base = emote_rest_value(bone, channel);
  const track = e.tracks[KEYS[bone]?.[channel] ?? `${bone}.${channel}`];
  if (!track || track.length === 0) return base;

  const first = track[0];
  if (tick <= first[0]) {
    if (first[0] > 0) return base + (first[1] - base) * ease(first[2], Math.max(0, tick / first[0]));
    return first[1];
  }

  const n = track.length - 1;
  const last = track[n];
  if (tick >= last[0]) {
    if (!emote_loops(e)) return last[1];
    const i = loopKey(track, e.back);
    if (i < 0) return last[1];
    const to = track[i];
    const at = to[0] + emote_loop_len(e);
    if (at <= last[0]) return last[1];
    return last[1] + (to[1] - last[1]) * ease(to[2], Math.min(1, (tick - last[0]) / (at - last[0])));
  }

  // track[lo][0] <= tick < track[hi][0]
  let lo = 0;
  let hi = n;
  while (hi - lo > 1) {
    const mid = (lo + hi) >> 1;
    if (track[mid][0] <= tick) lo = mid;
    else hi = mid;
  }
  const l = track[lo];
  const r = track[hi];
  return l[1] + (r[1] - l[1]) * ease(r[2], (tick - l[0]) / (r[0] - l[0]));
}
