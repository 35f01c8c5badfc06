// The pointer gestures the pet answers: hovering over it, just above its head, beside its feet
// or beside its body for a while, and circling it twice.
import type { Point } from "../types";

/** The hover gestures in the order they are tested: how long the pointer must stay, the pause after. */
export const GESTURES = [
  { name: "shy", need: 2.5, pause: 15 },
  { name: "jump", need: 1.2, pause: 6 },
  { name: "flip", need: 0.6, pause: 5 },
  { name: "touch", need: 0.8, pause: 5 },
] as const;

export type GestureName = (typeof GESTURES)[number]["name"];

export interface GestureInput {
  p: Point;
  /** The pointer is over the figure. */
  over: boolean;
  head: Point;
  center: Point;
  /** The floor under the feet. */
  ay: number;
  u: number;
}

/** Which of the hover zones the pointer is in. */
export function zones(g: GestureInput): Record<GestureName, boolean> {
  const { p, head, center, ay, u } = g;
  const above = head.y - p.y;
  const side = Math.abs(p.x - center.x);
  const beside = !g.over && side >= 8 * u && side <= 26 * u;
  const feet = beside && p.y >= ay - 7 * u && p.y <= ay + 3 * u;
  return {
    shy: g.over,
    jump: Math.abs(p.x - head.x) <= 12 * u && above >= 3 * u && above <= 45 * u,
    flip: feet,
    touch: beside && !feet && p.y >= head.y && p.y <= ay,
  };
}

const wrap = (a: number) => {
  let x = a;
  while (x > Math.PI) x -= 2 * Math.PI;
  while (x < -Math.PI) x += 2 * Math.PI;
  return x;
};

export function makeGestures() {
  const held: Record<GestureName, number> = { shy: 0, jump: 0, flip: 0, touch: 0 };
  const until: Record<GestureName, number> = { shy: -Infinity, jump: -Infinity, flip: -Infinity, touch: -Infinity };
  let sum = 0;
  let prev: { angle: number; at: number } | null = null;
  let dizzyUntil = -Infinity;

  return {
    /**
     * One frame of the hover gestures (null: they do not count now, e.g. an action runs). Answers
     * the gesture to start, or null.
     */
    hover(g: GestureInput | null, now: number, dt: number): GestureName | null {
      if (!g) {
        for (const k of GESTURES) held[k.name] = 0;
        return null;
      }
      const z = zones(g);
      for (const k of GESTURES) {
        if (now < until[k.name] || !z[k.name]) {
          held[k.name] = 0;
          continue;
        }
        held[k.name] += dt;
        if (held[k.name] >= k.need) {
          held[k.name] = 0;
          until[k.name] = now + k.pause * 1000;
          return k.name;
        }
      }
      return null;
    },
    /** A pointer move for the circling gesture (null: it does not count). True: make the pet dizzy. */
    circle(m: { x: number; y: number; at: number; c: Point; u: number } | null): boolean {
      if (!m) {
        sum = 0;
        prev = null;
        return false;
      }
      const dist = Math.hypot(m.x - m.c.x, m.y - m.c.y);
      if (dist < 8 * m.u || dist > 110 * m.u) {
        sum = 0;
        prev = null;
        return false;
      }
      const angle = Math.atan2(m.y - m.c.y, m.x - m.c.x);
      if (prev && m.at - prev.at <= 700) sum += wrap(angle - prev.angle);
      else sum = 0;
      prev = { angle, at: m.at };
      if (Math.abs(sum) <= 4 * Math.PI) return false;
      sum = 0;
      if (m.at < dizzyUntil) return false;
      dizzyUntil = m.at + 8000;
      return true;
    },
  };
}
