// The gift: a food or a diamond that shows up somewhere in the window for 25 s and can be dragged
// to the pet to feed it. Only its model lives here: the choice, the placement, the age and how it
// looks at each moment; the page element follows it.
import type { Point } from "../types";

export const GIFT_LIFE = 25;
export const GIFT_DYING = 4;

export interface Gift {
  item: string;
  x: number;
  y: number;
  /** Seconds since it showed up. */
  age: number;
  dragging: boolean;
}

/** A uniform choice among the foods and "diamond" counted twice. */
export function giftItem(foods: readonly string[], random: () => number): string {
  const list = [...foods, "diamond", "diamond"];
  return list[Math.min(list.length - 1, Math.floor(random() * list.length))];
}

/** Up to 8 tries for a spot more than 60u from the anchor (the last try when none is). */
export function giftSpot(W: number, H: number, P: number, u: number, anchor: Point, random: () => number): Point {
  let p: Point = { x: 0, y: 0 };
  for (let i = 0; i < 8; i++) {
    p = { x: W * (0.1 + 0.8 * random()), y: Math.max(40 * P, H * (0.25 + 0.55 * random())) };
    if (Math.hypot(p.x - anchor.x, p.y - anchor.y) > 60 * u) break;
  }
  return p;
}

/** How the gift looks at its age: lift in design px, mirrored, faded, and whether it blinks. */
export function giftLook(age: number, reduce: boolean): { lift: number; flip: boolean; opacity: number; dying: boolean } {
  const dying = age >= GIFT_LIFE - GIFT_DYING;
  if (reduce) return { lift: 0, flip: false, opacity: 1, dying };
  const lift = Math.floor(age / 1.2) % 2 === 1 ? 2 : 0;
  const flip = Math.floor(age / 3.2) % 2 === 1;
  const opacity = dying && Math.floor((age - (GIFT_LIFE - GIFT_DYING)) / 0.5) % 2 === 1 ? 0.25 : 1;
  return { lift, flip, opacity, dying };
}

export const giftOver = (g: Gift): boolean => g.age >= GIFT_LIFE;
