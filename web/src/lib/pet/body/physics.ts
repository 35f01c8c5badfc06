// The pet's small physics: gravity, the pointer trail and its release speed, the shake score of a
// hold, and the spring that jolts the figure when the window moves. Pure: every step takes its
// time step and state and changes nothing else.
import { clamp, flail as flailBy } from "../actions/curves";
import type { PetPose } from "../types";

/** Gravity of every fall and flight, in units per second squared. */
export const GRAVITY = 470;
/** How long pointer samples stay on the trail (ms). */
export const TRAIL_MS = 90;
/** Trail samples closer in time than this (s) give no speed: a gentle drop. */
export const TRAIL_MIN_S = 0.01;
/** A release faster than this (units per second) throws the pet. */
export const THROW_SPEED = 300;
/** The share of the pointer's speed the pet keeps at a release. */
export const RELEASE_KEEP = 0.72;

export interface TrailSample {
  x: number;
  y: number;
  /** ms */
  t: number;
}

/**
 * Adds a sample and drops those older than the trail's span, all but the newest of them: the last
 * place the pointer was seen before the span.
 */
export function trailPush(trail: TrailSample[], x: number, y: number, t: number): void {
  trail.push({ x, y, t });
  while (trail.length > 1 && t - trail[1].t > TRAIL_MS) trail.shift();
}

/**
 * The speed (px/s) from the first and last samples of the trail's last 90 ms before `now` (ms; by
 * default the newest sample's time); 0 when the span holds no sample, so a pointer that stopped
 * before the release drops the pet, or when the samples lie under 10 ms apart. When the span holds
 * a single sample (a busy page gets a quick throw's moves merged into its last one), the speed is
 * taken from the place the pointer was seen before it.
 */
export function trailVelocity(trail: readonly TrailSample[], now = Infinity): { vx: number; vy: number } {
  if (trail.length === 0) return { vx: 0, vy: 0 };
  const end = now === Infinity ? trail[trail.length - 1].t : now;
  const first = trail.findIndex((p) => end - p.t <= TRAIL_MS);
  if (first < 0) return { vx: 0, vy: 0 };
  const b = trail[trail.length - 1];
  const a = first < trail.length - 1 ? trail[first] : trail[first - 1];
  if (!a) return { vx: 0, vy: 0 };
  const dt = (b.t - a.t) / 1000;
  if (!(dt > TRAIL_MIN_S)) return { vx: 0, vy: 0 };
  return { vx: (b.x - a.x) / dt, vy: (b.y - a.y) / dt };
}

// ---- Shake score -----------------------------------------------------------------------------

/** The speed (units per second) a stretch of shaking must exceed before its reversal scores. */
export const SHAKE_SPEED = 130;
/** A stretch faster than this many times `SHAKE_SPEED` scores 1.5 in place of 1. */
export const SHAKE_HARD = 2.2;
/** The score's decay time constant (s). */
export const SHAKE_DECAY_S = 2.5;
/** Vertical reversals count this share of the horizontal ones. */
export const SHAKE_VERTICAL = 0.7;

interface Axis {
  sign: number;
  most: number;
}

export interface Shake {
  score: number;
  best: number;
  x: Axis;
  y: Axis;
}

export const makeShake = (): Shake => ({ score: 0, best: 0, x: { sign: 0, most: 0 }, y: { sign: 0, most: 0 } });

function reversal(ax: Axis, v: number, u: number, gain: number): number {
  let add = 0;
  const sign = Math.sign(Math.round(v / u));
  if (sign !== 0 && sign !== ax.sign) {
    const o = SHAKE_SPEED * u;
    if (ax.sign !== 0 && ax.most > o) add = (ax.most > SHAKE_HARD * o ? 1.5 : 1) * gain;
    ax.sign = sign;
    ax.most = 0;
  }
  ax.most = Math.max(ax.most, Math.abs(v));
  return add;
}

/** One frame of the shake score from the smoothed pointer speed (d, f) in px/s. */
export function shakeStep(sh: Shake, d: number, f: number, u: number, dt: number): void {
  sh.score += reversal(sh.x, d, u, 1) + reversal(sh.y, f, u, SHAKE_VERTICAL);
  sh.score *= Math.exp(-dt / SHAKE_DECAY_S);
  sh.best = Math.max(sh.best, sh.score);
}

// ---- Window jolt -----------------------------------------------------------------------------

export interface Spring {
  x: number;
  vx: number;
  y: number;
  vy: number;
}

export const makeSpring = (): Spring => ({ x: 0, vx: 0, y: 0, vy: 0 });

/** The acceleration of the window (px/s²) is held to this. */
export const WINDOW_ACCEL_MAX = 60000;
/** The window moves fast above this speed (|vx| + |vy|, px/s). */
export const WINDOW_FAST = 40;

export interface WindowMotion {
  x: number;
  y: number;
  vx: number;
  vy: number;
  /** Whether a position was seen before. */
  seen: boolean;
}

export const makeWindowMotion = (): WindowMotion => ({ x: 0, y: 0, vx: 0, vy: 0, seen: false });

/**
 * Takes the window's position for this frame: answers its acceleration (clamped), and whether it
 * moves fast and whether it moved at all since the last frame.
 */
export function windowStep(m: WindowMotion, x: number, y: number, dt: number): { ax: number; ay: number; fast: boolean; moved: boolean } {
  if (!m.seen) {
    Object.assign(m, { x, y, vx: 0, vy: 0, seen: true });
    return { ax: 0, ay: 0, fast: false, moved: false };
  }
  const h = Math.max(0.008, dt);
  const vx = (x - m.x) / h;
  const vy = (y - m.y) / h;
  const ax = clamp((vx - m.vx) / h, -WINDOW_ACCEL_MAX, WINDOW_ACCEL_MAX);
  const ay = clamp((vy - m.vy) / h, -WINDOW_ACCEL_MAX, WINDOW_ACCEL_MAX);
  const moved = x !== m.x || y !== m.y;
  Object.assign(m, { x, y, vx, vy });
  return { ax, ay, fast: Math.abs(vx) + Math.abs(vy) > WINDOW_FAST, moved };
}

/** One frame of the jolt spring driven by the window's acceleration. */
export function springStep(j: Spring, ax: number, ay: number, u: number, dt: number): void {
  j.vx += (-70 * j.x - 10 * j.vx - 0.1 * ax) * dt;
  j.x = clamp(j.x + j.vx * dt, -12 * u, 12 * u);
  j.vy += (-90 * j.y - 11 * j.vy - 0.08 * ay) * dt;
  j.y = clamp(j.y + j.vy * dt, -10 * u, 4 * u);
}

export const joltActive = (j: Spring): boolean => Math.abs(j.x) + Math.abs(j.y) > 0.05;

/** The jolt's mark on the target pose: a roll, a squash when pushed down, arms swinging out. */
export function joltPose(want: PetPose, j: Spring, u: number): void {
  want.rz += clamp(-j.x / (12 * u), -1, 1) * 0.4;
  if (j.y > 0) {
    want.sy -= (j.y / (4 * u)) * 0.18;
    want.sx += (j.y / (4 * u)) * 0.1;
  }
  const k = Math.min(1, (Math.abs(j.vx) + Math.abs(j.vy)) / (120 * u));
  want.laz += 1.2 * k;
  want.raz -= 1.2 * k;
}

// ---- Poses shared by the holds and falls -----------------------------------------------------

/** The flailing of a pet in the hand or in the air, at strength `k`. */
export function flail(want: PetPose, t: number, k = 1): void {
  flailBy(want, t, k);
  want.sy += 0.04 * k;
}
