// PLACEHOLDER until the emote work is merged
import type { Emote, EmoteGround, EmoteProps } from "../types";

/** A lazy handle on one emote: `get` gives the record once loaded, `failed` when it cannot be. */
export class EmoteHandle {
  failed = false;
  constructor(readonly id: string) {}
  get(): Emote | null {
    return null;
  }
}

export function emote_tick(e: Emote, s: number): number {
  return Math.min(s * 20, Math.max(e.end, e.stop));
}

export function emote_props(_id: string): EmoteProps & { ground: EmoteGround; lift: number; out: number } {
  return { ground: "auto", lift: 0.5, out: 0.4 };
}
