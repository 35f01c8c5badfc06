// PLACEHOLDER until the emote work is merged
import type { Emote, EmoteGround, EmoteProps } from "../types";

/** A lazy handle on one emote: `get` starts the load and answers the record once it is there. */
export class EmoteHandle {
  failed = false;
  constructor(readonly id: string) {}
  get(): Emote | null {
    this.failed = true;
    return null;
  }
}

export function emote_tick(e: Emote, seconds: number): number {
  return Math.min(seconds * 20, Math.max(e.end, e.stop));
}

export function emote_play_time(id: string, e: Emote): number {
  return Math.max(e.end, Math.min(e.stop, e.end + 2)) / 20 + (emote_props(id).hold ?? 0.3);
}

export function emote_props(_id: string): EmoteProps & { ground: EmoteGround; lift: number; out: number; hold: number; move: number } {
  return { hold: 0.3, out: 0.4, ground: "auto", lift: 0.5, move: 14 };
}

export function emote_face(p: EmoteProps): number | null {
  return typeof p.face === "number" ? p.face : null;
}
