// Small tools the idle actions and reactions share: building an action from a frame function,
// one-shot and periodic events on the action's clock, blending pose fields, and the pictures and
// emotes they draw through (kept here so each source is named once).
import type { PetImage } from "../fx/env";
import { CRAFTS, FOODS, bulletProp, creeperProp, drawPicture, pet_item_picture } from "../fx";
import { EmoteHandle, emote_props, emote_tick } from "../emote";
import type { Emote, EmoteGround, PetAction, PetActionKind, PetPose, PetState, Point } from "../types";
import { REST_POSE } from "../types";

/** Builds an action; `open` is true unless said otherwise. */
export function action(
  id: string,
  kind: PetActionKind,
  update: (s: PetState, t: number, dt: number) => boolean,
  end?: (s: PetState) => void,
  open = true,
): PetAction {
  return end ? { id, kind, open, update, end } : { id, kind, open, update };
}

/** One-shot events: `due(key, at, t)` is true once, on the first frame with t >= at. */
export function events(): (key: string, at: number, t: number) => boolean {
  const fired = new Set<string>();
  return (key, at, t) => {
    if (fired.has(key) || t < at) return false;
    fired.add(key);
    return true;
  };
}

/**
 * Periodic beats: `beats(t)` answers how many beats at `from`, `from + every`, ... (up to `to`)
 * the clock passed since the last call.
 */
export function beats(from: number, every: number, to = Infinity): (t: number) => number {
  let done = 0;
  return (t) => {
    if (t < from) return 0;
    const total = Math.floor((Math.min(t, to) - from) / every + 1e-9) + 1;
    const n = Math.max(0, total - done);
    done = Math.max(done, total);
    return n;
  };
}

type PoseKey = keyof PetPose;

/** Moves the named pose fields from rest towards the given values by k (added to `want`). */
export function blend(s: PetState, k: number, p: Partial<PetPose>): void {
  for (const key of Object.keys(p) as PoseKey[]) {
    s.want[key] += ((p[key] as number) - REST_POSE[key]) * k;
  }
}

/** The squash of a landing, shown at once. */
export function squash(s: PetState): void {
  s.snap = true;
  s.want.sy = 0.72;
  s.want.sx = 1.18;
}

export const pickOf = <T>(list: readonly T[], rnd: () => number): T => list[Math.min(list.length - 1, Math.floor(rnd() * list.length))];

/** Replaces {nick} in a built-in text. */
export const withNick = (text: string, nick: string): string => text.split("{nick}").join(nick);

// ---- Pictures ------------------------------------------------------------------------------

export const foods = (): readonly string[] => FOODS;
export const crafts = (): readonly string[] => CRAFTS;
export const picture = (name: string): PetImage | null => pet_item_picture(name);
export const creeperPicture = (flash: boolean): PetImage | null => creeperProp(flash);
export const bulletPicture = (): PetImage | null => bulletProp();

/** A picture centred at (x, y), w x h CSS px; nothing while it is missing. */
export function paint(
  ctx: CanvasRenderingContext2D, img: PetImage | null, x: number, y: number, w: number, h: number,
  o?: { flip?: boolean; rot?: number; alpha?: number },
): void {
  if (img) drawPicture(ctx, img, x, y, w, h, o);
}

/** `n` crumbs of a picture (or plain ones while it is missing) flying from (x, y). */
export function crumbs(s: PetState, name: string, x: number, y: number, n: number, rnd: () => number, speed = 40): void {
  const img = picture(name);
  for (let i = 0; i < n; i++) {
    const a = -Math.PI / 2 + (rnd() - 0.5) * 2.4;
    const v = speed * (0.5 + 0.7 * rnd()) * s.u;
    s.fx.add({
      kind: "crumb", x, y, vx: Math.cos(a) * v, vy: Math.sin(a) * v, g: 150 * s.u, life: 0.5 + 0.2 * rnd(), size: 2,
      color: "#C9A26A", ...(img ? { crop: { img, sx: Math.floor(rnd() * 13), sy: Math.floor(rnd() * 13) } } : {}),
    });
  }
}

// ---- Emotes --------------------------------------------------------------------------------

export interface EmoteLoad {
  get(): Emote | null;
  readonly failed: boolean;
}

/** Where the actions get their emotes; tests give their own. */
export interface EmoteSource {
  handle(id: string): EmoteLoad;
  tick(e: Emote, seconds: number): number;
  props(id: string): { ground: EmoteGround; lift: number };
}

export const EMOTES: EmoteSource = {
  handle: (id) => new EmoteHandle(id),
  tick: emote_tick,
  props: (id) => {
    const p = emote_props(id);
    return { ground: p.ground ?? "auto", lift: p.lift ?? 0.5 };
  },
};
