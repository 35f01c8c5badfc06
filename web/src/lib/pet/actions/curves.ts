// The small curves every pet action shapes its motion with.
import type { BurstOptions, ParticleKind, PetPose, PetState } from "../types";

export const clamp = (v: number, lo: number, hi: number): number => Math.min(hi, Math.max(lo, v));
export const lerp = (a: number, b: number, p: number): number => a + (b - a) * p;
/** (t - a) / (b - a), held to 0..1. */
export const ramp = (t: number, a: number, b: number): number => clamp((t - a) / (b - a), 0, 1);
export const easeOutCubic = (p: number): number => 1 - (1 - p) ** 3;
export const easeInOutCubic = (p: number): number => (p < 0.5 ? 4 * p * p * p : 1 - (-2 * p + 2) ** 3 / 2);
export const hump = (p: number): number => 4 * p * (1 - p);

/** The usual envelope: rises by easeOutCubic over `rise` s, falls over the last 0.4 s of `len`. */
export function envelope(t: number, len: number, rise = 0.3): number {
  return easeOutCubic(ramp(t, 0, rise)) * (1 - ramp(t, len - 0.4, len));
}

/** The walk cycle at phase `phi` and strength `k`, written into the target pose. */
export function walkCycle(want: PetPose, phi: number, k: number): void {
  const s = Math.sin(phi);
  want.ll = 0.7 * k * s;
  want.rl = -0.7 * k * s;
  want.la = -0.55 * k * s;
  want.ra = 0.55 * k * s;
  want.uy = 0.45 * k * Math.abs(Math.cos(phi));
}

/** A dust puff of `n` at the feet. */
export function dustPuff(s: PetState, n: number): void {
  s.fx.burst("dust", s.ax + s.ox, s.ay + s.oy, n, {
    color: "#B8B0D8", speed: 22 * s.u, spread: 3 * s.u, life: 0.55, size: 7, drag: 4, up: 4 * s.u,
  });
}

const DIRT = ["#6B4A2B", "#8B5E3C", "#4E3420", "#7A7A7A"];
/** Dirt thrown up from the feet, falling back. */
export function dirt(s: PetState, n: number, rnd: () => number = Math.random): void {
  for (let i = 0; i < n; i++) {
    const a = -Math.PI / 2 + (rnd() - 0.5) * 1.6;
    const v = (30 + 40 * rnd()) * s.u;
    s.fx.add({
      kind: "dust", x: s.ax + s.ox + (rnd() - 0.5) * 8 * s.u, y: s.ay,
      vx: Math.cos(a) * v, vy: Math.sin(a) * v, g: 60 * s.u, life: 0.6, size: 5,
      color: DIRT[Math.floor(rnd() * DIRT.length)],
    });
  }
}

const TEARS = ["#8CF2F0", "#5BC8E8", "#C8F4FF"];
/** Two tear drops flying outward from the eyes. */
export function tears(s: PetState, rnd: () => number = Math.random): void {
  for (const side of [-1, 1] as const) {
    const e = s.eye(side);
    s.fx.add({
      kind: "drop", x: e.x, y: e.y, vx: side * (20 + 20 * rnd()) * s.u, vy: -(10 + 15 * rnd()) * s.u,
      g: 150 * s.u, life: 0.6, size: 3, color: TEARS[Math.floor(rnd() * TEARS.length)],
    });
  }
}

export const PORTAL_COLOURS = ["#B65BFF", "#7B2BD9", "#E2A8FF"];

// ---- Facing, sides and timing -------------------------------------------------------------

/** The facing the rig shows with no `face` set: towards the middle from the outer quarters. */
export function restFacing(s: PetState): number {
  if (s.ax > s.W * 0.75) return -0.38;
  if (s.ax < s.W * 0.25) return 0.38;
  return 0;
}

/** Turned sideways: the body's turn towards the direction of travel (-1 left, +1 right). */
export const SIDE_ON = 1.25;

/** Turns the body towards `angle` by the fraction k, starting from the usual facing. */
export function turnFace(s: PetState, angle: number, k: number): void {
  s.face = lerp(restFacing(s), angle, clamp(k, 0, 1));
}

/** The side an entry comes in from: -1 left, +1 right; from the middle either at even odds. */
export function entrySideOf(s: PetState, rnd: () => number): -1 | 1 {
  if (s.home.x < s.W * 0.25) return -1;
  if (s.home.x > s.W * 0.75) return 1;
  return rnd() < 0.5 ? -1 : 1;
}

/** The x that lies `d` beyond the window's edge on `side`. */
export const edgeX = (s: PetState, side: -1 | 1, d: number): number => (side < 0 ? -d : s.W + d);

/**
 * How far (units) the middle of a standing figure keeps from a side edge of the window so that
 * all of it shows: arms out, the head turned, the winter hat's bobble.
 */
export const SIDE_ROOM = 17;

/** `x` moved, where needed, to the nearest place where a figure stands whole in a window `W` wide. */
export const standX = (W: number, u: number, x: number): number => clamp(x, SIDE_ROOM * u, W - SIDE_ROOM * u);

/** Rises from 0 to 1 + `over` by 60% of the way, then settles on 1. */
export function overshoot(p: number, over: number): number {
  if (p <= 0) return 0;
  if (p >= 1) return 1;
  if (p < 0.6) return (1 + over) * easeOutCubic(p / 0.6);
  return 1 + over * (1 - easeInOutCubic((p - 0.6) / 0.4));
}

/** A decaying wobble: amp·sin(freq·t)·e^(-decay·t), 0 before t = 0. */
export const wobble = (t: number, amp: number, freq: number, decay: number): number =>
  t <= 0 ? 0 : amp * Math.sin(freq * t) * Math.exp(-decay * t);

/** One of the items by a uniform random number r in 0..1. */
export const pickOf = <T>(r: number, xs: readonly T[]): T => xs[Math.min(xs.length - 1, Math.floor(r * xs.length))];

/** Both arms raised sideways above the head, by the fraction k. */
export function armsUp(want: PetPose, k = 1): void {
  want.laz = 2.5 * k;
  want.raz = -2.5 * k;
}

/** A white puff of `n` at a point. */
export function puff(s: PetState, x: number, y: number, n: number, color = "#FFFFFF"): void {
  s.fx.burst("poof", x, y, n, { color, speed: 26 * s.u, spread: 3 * s.u, life: 0.5, size: 8, drag: 3, up: 6 * s.u });
}

/** A burst of `n` split evenly over the colours (the remainder goes to the first ones). */
export function mixedBurst(
  s: PetState, kind: ParticleKind, x: number, y: number, n: number, colours: readonly string[], o: BurstOptions = {},
): void {
  const each = Math.floor(n / colours.length);
  colours.forEach((color, i) => {
    const k = each + (i < n - each * colours.length ? 1 : 0);
    if (k > 0) s.fx.burst(kind, x, y, k, { ...o, color });
  });
}

/** Events that fire once, the first frame their condition holds. */
export class Once {
  private done = new Set<string>();
  at(key: string, cond: boolean): boolean {
    if (!cond || this.done.has(key)) return false;
    this.done.add(key);
    return true;
  }
}

/** A regular beat from `from` every `period` s: how many beats passed since the last call. */
export class Beat {
  private n = 0;
  constructor(private period: number, private from = 0) {}
  hits(t: number): number {
    if (t < this.from) return 0;
    const total = Math.floor((t - this.from) / this.period + 1e-9) + 1;
    const k = total - this.n;
    this.n = total;
    return Math.max(0, k);
  }
}

/** The flailing of a pet held or thrown, at strength k. */
export function flail(want: PetPose, t: number, k: number): void {
  want.ll += 0.8 * k * Math.sin(17 * t);
  want.rl -= 0.8 * k * Math.sin(17 * t);
  want.laz += k * (1.2 + 0.9 * Math.sin(13 * t));
  want.raz -= k * (1.2 + 0.9 * Math.sin(13 * t + 1.3));
  want.la += 0.4 * k * Math.sin(11 * t);
  want.ra -= 0.4 * k * Math.sin(11 * t);
  want.hx -= 0.25 * k;
}
