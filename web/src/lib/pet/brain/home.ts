// Where the pet belongs: its home point from the saved place or the screen's panels, the ledges it
// may stand on (the tops of the home screen's news and rotation panels) and a place to wander to.
import { clamp, standX } from "../actions/curves";
import type { Point } from "../types";

/** The parts of an element's box the pet reads (a DOMRect fits). */
export interface Box {
  left: number;
  top: number;
  right: number;
  width: number;
}

export interface HomeInput {
  W: number;
  H: number;
  /** CSS px per model pixel. */
  u: number;
  /** The design pixel. */
  P: number;
  mascot: boolean;
  screen: string;
  /** The saved place as fractions of the window, or null. */
  place: Point | null;
  /** The news panel's box on the home screen, or null. */
  news: Box | null;
}

/** The pet's home point in window px. */
export function pet_home(i: HomeInput): Point {
  const { W, H, u, P } = i;
  if (i.place) {
    return { x: standX(W, u, i.place.x * W), y: clamp(i.place.y * H, 25 * u, H - 2 * P) };
  }
  if (i.mascot) return { x: W - 20 * P - 6.5 * u, y: H - 15 * P };
  const n = i.news;
  if (i.screen === "home" && n && n.width > 0 && n.top < H - 20) return { x: n.right - 18 * u, y: n.top + 2 * P };
  return { x: W - 22 * u, y: H - 2 * P };
}

/** A standing line: from `l` to `r` at height `y`. */
export interface Ledge {
  l: number;
  r: number;
  y: number;
}

/** The ledges of the given panel boxes: wide enough and clear of the window's bottom. */
export function ledgesOf(boxes: readonly (Box | null)[], H: number, u: number, P: number): Ledge[] {
  const out: Ledge[] = [];
  for (const b of boxes) {
    if (!b || b.width <= 40 * u || b.top >= H - 20) continue;
    out.push({ l: b.left + 12 * u, r: b.right - 12 * u, y: b.top + 2 * P });
  }
  return out;
}

/** The ledge a point stands on (within 15u past its ends and 4u of its height), or null. */
export function ledgeAt(p: Point, ledges: readonly Ledge[], u: number): Ledge | null {
  return ledges.find((g) => p.x >= g.l - 15 * u && p.x <= g.r + 15 * u && Math.abs(p.y - g.y) <= 4 * u) ?? null;
}

/** A place to wander to, with whether the pet sits there and whether it hops to get there. */
export interface WanderPlace {
  x: number;
  y: number;
  sit: boolean;
  hop: boolean;
}

export interface WanderInput {
  ledges: readonly Ledge[];
  /** The pet's anchor. */
  pet: Point;
  home: Point;
  W: number;
  u: number;
  random: () => number;
}

export function wanderPlace(i: WanderInput): WanderPlace | null {
  const { u, pet, home, random } = i;
  const own = ledgeAt(pet, i.ledges, u);
  if (own && ledgeAt(home, i.ledges, u)) {
    const others = i.ledges.filter((g) => g !== own);
    const g = random() < 0.5 && others.length > 0 ? others[Math.floor(random() * others.length)] : own;
    if (g.r - g.l < 30 * u) return null;
    let x = g.l + random() * (g.r - g.l);
    if (g === own && Math.abs(x - pet.x) < 25 * u) x = pet.x - g.l > g.r - pet.x ? g.l + 4 * u : g.r - 4 * u;
    return { x, y: g.y, sit: random() < 0.5, hop: g !== own };
  }
  const lo = Math.max(14 * u, home.x - 45 * u);
  const hi = Math.min(i.W - 14 * u, home.x + 45 * u);
  if (hi - lo < 30 * u) return null;
  let x = lo + random() * (hi - lo);
  if (Math.abs(x - pet.x) < 18 * u) x = pet.x - lo > hi - pet.x ? lo : hi;
  return { x, y: home.y, sit: false, hop: false };
}
