// Falling, flying and landing: the drop from a hand, the flight of a throw (walls, ceiling, one
// bounce) and the landing that squashes the pet, raises dust and decides how dizzy it is.
import { clamp, dustPuff, SIDE_ROOM, standX } from "../actions/curves";
import type { ActionParams, Carry, PetAction, PetState, PetWorld } from "../types";
import { flail, GRAVITY } from "./physics";

/** The longest flight (s); one that has not landed by then ends where it is. */
export const FLIGHT_MAX_S = 8;
/** The ceiling's height, in units. The side walls stand where a figure against them shows whole. */
export const CEILING = 25;

/** Thresholds of the dizziness score. */
export const DIZZY_STAGGER = 3;
export const DIZZY_DIZZY = 7;
export const DIZZY_WORST = 13;

interface Picker {
  pick(pool: string, extra?: [string, number][]): string[];
}

/**
 * Ends any fall or flight: squash, dust, then the follow-ups (a landing, the dizziness, and after a
 * throw the anger), and the spot becomes the saved place.
 */
export function land(s: PetState, height: number, carry: Carry, w: Picker): void {
  s.snap = true;
  s.want.sy = 0.72;
  s.want.sx = 1.18;
  dustPuff(s, height > 40 * s.u ? 14 : 7);
  const next: string[] = [];
  next.push(...(height > 45 * s.u ? w.pick("landing") : ["plop"]));
  const hitWall = carry.thrown && (carry.walls ?? 0) > 0;
  if (carry.dz >= DIZZY_WORST || hitWall) next.push(...w.pick("worstDizzy"));
  else if (carry.dz >= DIZZY_DIZZY) next.push("dizzy");
  else if (carry.dz >= DIZZY_STAGGER) next.push("stagger");
  if (carry.thrown) next.push("angry", ...w.pick("afterAngry"));
  s.next = next;
  s.settle = true;
}

/** The carry a body action starts from: its parameter, else the state's. */
function carryOf(s: PetState, p: ActionParams | undefined): Carry {
  const c = (p?.carry as Carry | undefined) ?? s.carry;
  return c ?? { vx: 0, vy: 0, lift: Math.max(0, -s.oy), dz: 0, th: 0, thrown: false };
}

/** The lowest floor in the window: the pet's feet stay this far above its bottom edge. */
export const lowestFloor = (s: PetState): number => s.H - s.u;

/**
 * "drop": falls its lift from where it was let go, flailing a little, and lands. A floor below
 * the window (a hand that let go near or past its bottom edge) is the window's lowest floor: the
 * pet falls only as far as that, and lands at once when its feet were already past it. A hand
 * that let go near or past a side edge puts the pet at once where all of it shows.
 */
export function makeDrop(w: PetWorld, p?: ActionParams): PetAction {
  let c: Carry | null = null;
  let h = 0;
  let v = 0;
  return {
    id: "drop",
    kind: "react",
    open: true,
    update(s, t, dt) {
      if (!c) {
        c = carryOf(s, p);
        s.ax = standX(s.W, s.u, s.ax);
        const floor = lowestFloor(s);
        if (s.ay > floor) {
          c = { ...c, lift: Math.max(0, floor - (s.ay - c.lift)) };
          s.ay = floor;
        }
        h = -c.lift;
      }
      v += GRAVITY * s.u * dt;
      h += v * dt;
      s.oy = Math.min(0, h);
      s.spinAt = 12;
      s.want.spin = c.th * Math.max(0, 1 - 4 * t);
      flail(s.want, t, 0.6);
      if (h < 0) return true;
      s.oy = 0;
      s.want.spin = 0;
      w.land(s, c.lift, c);
      return false;
    },
  };
}

export interface FlightOptions {
  ground?: number;
  onLand?: (s: PetState, height: number, c: Carry) => void;
}

/** The flying body: feet position, speed, landing floor, roll, highest point, bounces, hard hits. */
export interface FlightBody {
  x: number;
  y: number;
  vx: number;
  vy: number;
  ground: number;
  spin: number;
  peak: number;
  bounced: number;
  walls: number;
}

/** Where a flight launched from the anchor with downward speed `vy` comes down. */
export const flightGround = (s: PetState, vy: number): number => clamp(s.ay + Math.max(0, vy) * 0.1, s.top, lowestFloor(s));

/** One step of the flying body; answers true when it has landed. Dust goes to the pet's layer. */
export function flightStep(b: FlightBody, s: PetState, dt: number): boolean {
  const u = s.u;
  b.vy += GRAVITY * u * dt;
  b.x += b.vx * dt;
  b.y += b.vy * dt;
  const lo = SIDE_ROOM * u;
  const hi = s.W - SIDE_ROOM * u;
  if (b.x < lo || b.x > hi) {
    const left = b.x < lo;
    b.x = left ? lo : hi;
    if (Math.abs(b.vx) > 60 * u) {
      s.fx.burst("dust", left ? 0 : s.W, b.y, 5, {
        color: "#B8B0D8", speed: 22 * u, spread: 3 * u, life: 0.55, size: 7, drag: 4, up: 4 * u,
      });
      b.walls++;
    }
    b.vx = (left ? 1 : -1) * Math.abs(b.vx) * 0.55;
  }
  if (b.y < CEILING * u) {
    b.y = CEILING * u;
    if (b.vy < -60 * u) b.walls++;
    b.vy = Math.abs(b.vy) * 0.4;
  }
  b.peak = Math.min(b.peak, b.y);
  b.spin -= (b.vx / (10 * u)) * dt;
  if (b.y >= b.ground && b.vy > 0) {
    if (b.bounced === 0 && b.vy > 200 * u) {
      b.y = b.ground;
      b.vy = -0.35 * b.vy;
      b.vx *= 0.6;
      b.bounced++;
      s.fx.burst("dust", b.x, b.ground, 5, {
        color: "#B8B0D8", speed: 22 * u, spread: 3 * u, life: 0.55, size: 7, drag: 4, up: 4 * u,
      });
    } else {
      b.y = b.ground;
      return true;
    }
  }
  return false;
}

/**
 * A flight from the figure's place with the carry's velocity ("fly", and the throws of other
 * actions). At most 8 s; on landing `onLand` runs (by default the world's `land`).
 */
export function makeFlight(w: PetWorld, carry?: Carry | null, o: FlightOptions = {}, p?: ActionParams): PetAction {
  let b: FlightBody | null = null;
  let c: Carry;
  return {
    id: "fly",
    kind: "react",
    open: true,
    update(s, t, dt) {
      if (!b) {
        c = carry ?? carryOf(s, p);
        const y = s.ay - c.lift;
        b = {
          x: s.ax + s.ox, y, vx: c.vx, vy: c.vy, ground: o.ground ?? flightGround(s, c.vy),
          spin: c.th, peak: y, bounced: 0, walls: 0,
        };
      }
      const landed = flightStep(b, s, dt);
      s.ax = b.x;
      s.ox = 0;
      s.ay = b.ground;
      s.oy = Math.min(0, b.y - b.ground);
      s.spinAt = 12;
      s.snap = true;
      flail(s.want, t);
      s.want.spin = b.spin;
      if (landed) {
        s.oy = 0;
        s.want.spin = 0;
        const done = { ...c, walls: b.walls };
        (o.onLand ?? w.land)(s, b.ground - b.peak, done);
        return false;
      }
      return t < FLIGHT_MAX_S;
    },
  };
}
