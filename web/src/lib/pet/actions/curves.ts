// The small curves every pet action shapes its motion with.
import type { PetPose, PetState } from "../types";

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
