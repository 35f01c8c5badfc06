// PLACEHOLDER until the emote work is merged
import type { Emote, EmotePose, EmoteProps, PetModel } from "../types";

export const EMOTE_IDS: readonly string[] = [];

export interface EmotePlay {
  dur?: number;
  hold: number;
  out: number;
  face?: EmoteProps["face"];
  eyes?: "shut";
  ground: "auto" | "free" | "none";
  lift: number;
  move: number;
  gas: boolean;
  tears: boolean;
}

export function emote_load(id: string): Promise<Emote> {
  return Promise.reject(new Error(`emote ${id}: no such pack`));
}

export function emote_props(_id: string): Readonly<EmotePlay> {
  return { hold: 0.3, out: 0.4, ground: "auto", lift: 0.5, move: 14, gas: false, tears: false };
}

export function emote_face(_props: Pick<EmoteProps, "face">, _random: () => number = Math.random): number | null {
  return null;
}

export function emote_tick(_e: Emote, s: number): number {
  return s * 20;
}

export function emote_play_time(_id: string, e: Emote): number {
  return Math.max(e.end, 1) / 20;
}

export function emote_apply(_model: PetModel, _pose: EmotePose): { dx: number; dy: number } {
  return { dx: 0, dy: 0 };
}
