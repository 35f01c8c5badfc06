// Getting home: the hop back, the plop on arrival, and what a pet without an action does about
// its floor (snapping to home while the window resizes, hopping back, following a floor that
// moves, falling when it drops away).
import { clamp, easeInOutCubic, easeOutCubic, hump, lerp } from "../actions/curves";
import type { PetAction, PetState } from "../types";
import { GRAVITY } from "./physics";

/** "hop": from the drawn place to home on an arc, then "plop". */
export function makeHop(): PetAction {
  let from: { x: number; y: number } | null = null;
  let to = { x: 0, y: 0 };
  let T = 0.35;
  let c = 0;
  return {
    id: "hop",
    kind: "react",
    open: true,
    update(s, t) {
      const u = s.u;
      if (!from) {
        from = { x: s.ax + s.ox, y: s.ay + s.oy };
        to = { x: s.home.x, y: s.home.y };
        T = clamp(0.35 + Math.hypot(to.x - from.x, to.y - from.y) / (220 * u), 0.35, 1.1);
        c = Math.min(from.y, to.y) - (6 + 4 * T) * u;
      }
      const p = clamp(t / T, 0, 1);
      const ctrl = 2 * c - (from.y + to.y) / 2;
      const y = (1 - p) * (1 - p) * from.y + 2 * p * (1 - p) * ctrl + p * p * to.y;
      s.ax = lerp(from.x, to.x, easeInOutCubic(p));
      s.ox = 0;
      s.ay = to.y;
      s.oy = y - to.y;
      const k = hump(p);
      s.want.laz = 0.8 * k;
      s.want.raz = -0.8 * k;
      s.want.ll = -0.3 * k;
      s.want.rl = -0.3 * k;
      if (p < 1) return true;
      s.oy = 0;
      s.next = ["plop"];
      return false;
    },
  };
}

/** "plop": the squash of touching down springs back over 0.35 s; 0.4 s. */
export function makePlop(): PetAction {
  return {
    id: "plop",
    kind: "react",
    open: true,
    update(s, t) {
      const e = easeOutCubic(clamp(t / 0.35, 0, 1));
      const bulge = 0.05 * Math.sin(Math.PI * e);
      s.want.sy = lerp(0.75, 1, e) + bulge;
      s.want.sx = lerp(1.15, 1, e) - bulge;
      s.snap = true;
      return t < 0.4;
    },
  };
}

/** A pet further than this from home (units) hops back. */
export const HOP_HOME = 3;

export interface Idle {
  /** The speed of a fall to the floor without an action. */
  fall: number;
}

/**
 * One frame of a present pet with no action. Answers the action to start ("hop" or "plop"), if
 * any. `placed`: the pet has a saved place (it then hops back only for sideways distance).
 */
export function noAction(s: PetState, idle: Idle, dt: number, resizing: boolean, placed: boolean): "hop" | "plop" | null {
  const u = s.u;
  if (resizing) {
    s.ax = s.home.x;
    s.ay = s.home.y;
    s.ox = 0;
    s.oy = 0;
    idle.fall = 0;
    return null;
  }
  const dx = s.ax - s.home.x;
  const far = placed ? Math.abs(dx) > HOP_HOME * u : Math.hypot(dx, s.ay - s.home.y) > HOP_HOME * u;
  if (far) return "hop";
  const drop = s.home.y - s.ay;
  if (drop > 1) {
    s.oy -= drop;
    s.ay = s.home.y;
  } else if (drop < -1) {
    s.ay = s.home.y;
  }
  if (s.oy < 0) {
    idle.fall += GRAVITY * u * dt;
    s.oy = Math.min(0, s.oy + idle.fall * dt);
    if (s.oy === 0) {
      idle.fall = 0;
      return "plop";
    }
  }
  return null;
}
