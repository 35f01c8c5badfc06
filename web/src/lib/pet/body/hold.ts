// Holding the pet: picked up by the body ("held"), by the head ("hang", a ragdoll), or clinging
// to the pointer by its hands ("cling"). The figure follows the pointer, swings with its
// acceleration, scores the shaking, and a release hands over to a drop or a flight.
import { clamp, easeOutCubic, lerp } from "../actions/curves";
import type { ActionParams, PetAction, PetState, Point } from "../types";
import { flail, makeShake, RELEASE_KEEP, shakeStep, THROW_SPEED } from "./physics";

/** The hold's pivot below the grab point, in model pixels (for cling the hands hold on). */
export const HOLD_PIVOT = 12;
export const CLING_PIVOT = 24.4;
/** A clinging pet lets go when shaken above this score, or after this long (s). */
export const CLING_SHAKE = 5;
export const CLING_MAX_S = 20;

export type HoldMode = "held" | "hang" | "cling";

export interface HoldParams {
  /** Where the figure was grabbed (none for cling). */
  grab: Point | null;
  /** The hang length between the hand and the feet (0 for cling). */
  S: number;
}

/** A hold action: `holding` is true from its start until it is released or lets go. */
export interface HoldAction extends PetAction {
  readonly holding: boolean;
  release(vx: number, vy: number): void;
}

export const isHold = (a: PetAction | null | undefined): a is HoldAction =>
  !!a && typeof (a as Partial<HoldAction>).holding === "boolean";

// The ragdoll's limbs: left arm, right arm, left leg, right leg.
const LIMB_MASS = [1, 1.08, 1.3, 1.22];
const LIMB_SIGN = [1, -0.8, 0.7, -0.9];

export function makeHold(mode: HoldMode, p?: ActionParams): HoldAction {
  const grab = (p?.grab as Point | null | undefined) ?? null;
  const S = mode === "cling" ? 0 : Number(p?.S ?? 0);
  const X = mode === "cling" ? CLING_PIVOT : HOLD_PIVOT;
  let released: { vx: number; vy: number } | null = null;
  let holding = true;
  let first = true;
  let start = { x: 0, y: 0 };
  let last: Point | null = null;
  let prev: Point = { x: 0, y: 0 };
  let bx = 0;
  let by = 0;
  let d = 0;
  let f = 0;
  let th = 0;
  let w = 0;
  const shake = makeShake();
  const limbA = [0, 0, 0, 0];
  const limbVa = [0, 0, 0, 0];
  const limbF = [0, 0, 0, 0];
  const limbVf = [0, 0, 0, 0];

  const letGo = (s: PetState, carry: NonNullable<PetState["carry"]>, next: string) => {
    s.carry = carry;
    s.next = [next];
    holding = false;
  };

  return {
    id: mode,
    kind: "react",
    open: false,
    get holding() {
      return holding && !released;
    },
    // A clinging pet holds on by itself: only shaking or time make it let go.
    release(vx, vy) {
      if (holding && mode !== "cling") released = { vx, vy };
    },
    end() {
      holding = false;
    },
    update(s, t, dt) {
      const u = s.u;
      const seen = s.pointer();
      if (seen) last = { x: seen.x, y: seen.y };
      const N = seen ?? last ?? grab ?? s.headTop();
      if (first) {
        first = false;
        start = { x: s.ax + s.ox, y: s.ay + s.oy };
        prev = { x: N.x, y: N.y };
        bx = (grab ?? N).x;
        by = (grab ?? N).y;
      }
      if (released) {
        const { vx, vy } = released;
        const thrown = Math.hypot(vx, vy) > THROW_SPEED * u;
        letGo(s, {
          vx: vx * RELEASE_KEEP, vy: vy * RELEASE_KEEP, lift: Math.max(0, -s.oy), dz: shake.best, th, thrown,
        }, thrown ? "fly" : "drop");
        return false;
      }

      // The pointer's speed, halved towards the latest each frame.
      const h = Math.max(dt, 1e-3);
      const d0 = d;
      const f0 = f;
      d += ((N.x - prev.x) / h - d) / 2;
      f += ((N.y - prev.y) / h - f) / 2;
      prev = { x: N.x, y: N.y };
      const accX = (d - d0) / h;
      const accY = (f - f0) / h;
      shakeStep(shake, d, f, u, dt);

      w += (-30 * Math.sin(th) - 2.6 * w - (clamp(accX, -60000, 60000) / (8 * u)) * 0.016 * Math.cos(th)) * dt;
      th = clamp(th + w * dt, -1.3, 1.3);
      s.want.spin = th;
      s.face = 0;
      s.spinAt = X;

      const follow = 1 - Math.exp(-30 * dt);
      bx += (N.x - bx) * follow;
      by += (N.y - by) * follow;
      const k = easeOutCubic(clamp(t / 0.12, 0, 1));
      const F = by + X * u;
      s.ax = lerp(start.x, bx, k);
      s.ay = mode === "cling" ? Math.max(s.home.y, F + 2 * u) : F + S;
      s.ox = 0;
      s.oy = lerp(start.y - s.ay, F - s.ay, k);

      const want = s.want;
      if (mode === "cling") {
        want.laz = 2.5;
        want.raz = -2.5;
        want.ll = 0.4 * Math.sin(5 * t);
        want.rl = -0.4 * Math.sin(5 * t);
        want.hx = -0.1;
        if (shake.score > CLING_SHAKE || t > CLING_MAX_S) {
          const dz = shake.score > CLING_SHAKE ? 3 : 0;
          letGo(s, { vx: 0, vy: 0, lift: Math.max(0, -s.oy), dz, th, thrown: false }, "drop");
          return false;
        }
      } else if (mode === "hang") {
        const Xa = clamp(accX / u, -9000, 9000);
        const Ya = clamp(accY / u, -9000, 9000);
        for (let i = 0; i < 4; i++) {
          const m = LIMB_MASS[i];
          const sg = LIMB_SIGN[i];
          limbVa[i] += (-10 * Math.sin(th + limbA[i]) / m - 0.6 * limbVa[i] - (0.009 * Xa) / m - 2.5 * w) * dt;
          limbA[i] = clamp(limbA[i] + limbVa[i] * dt, -2.6, 2.6);
          limbVf[i] += (-8 * Math.sin(limbF[i]) / m - 0.8 * limbVf[i] + 0.006 * Ya * sg + 0.002 * Math.abs(Xa) * sg) * dt;
          limbF[i] = clamp(limbF[i] + limbVf[i] * dt, -2.2, 2.2);
        }
        want.laz = 0.1 + limbA[0];
        want.raz = -0.1 + limbA[1];
        want.llz = 0.04 + 0.85 * limbA[2];
        want.rlz = -0.04 + 0.85 * limbA[3];
        want.la = limbF[0];
        want.ra = limbF[1];
        want.ll = limbF[2];
        want.rl = limbF[3];
        want.hx = 0.3;
        want.hz = -0.25 * Math.sin(th);
        s.snap = true;
        s.eyesShut = true;
      } else {
        flail(want, t);
      }
      return true;
    },
  };
}

/** What `hold_start` needs of the controller. */
export interface HoldHost {
  s: PetState;
  /** Ends the running action and empties the queue. */
  stop(): void;
  /** Starts a named action with its parameters. */
  start(name: string, params?: ActionParams): unknown;
  pick(pool: string): string[];
}

/**
 * Begins a hold at the point, on the pressed part (none for a catch in the air): the feet stay
 * where they were when the grab is high enough, else hang at least 18 units below the hand.
 */
export function hold_start(h: HoldHost, point: Point, part: string | null): void {
  const s = h.s;
  const S = Math.max(6 * s.u, s.ay + s.oy - point.y - 12 * s.u);
  h.stop();
  s.ay += s.oy;
  s.oy = 0;
  let name = "held";
  if (part === "head") {
    const picked = h.pick("heldHead")[0];
    if (picked === "hang" || picked === "held") name = picked;
  }
  h.start(name, { grab: { x: point.x, y: point.y }, S });
}
