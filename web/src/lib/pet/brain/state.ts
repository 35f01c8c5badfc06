// The pet's shared state record, its screen-point queries (the figure's when there is one, else
// the anchor) and its two outputs, the icon and the bubble.
import { REST_POSE, type FxLayer, type PetState, type Point } from "../types";

/** The screen points the figure answers (the rig's figure fits). */
export type FigurePoints = Pick<PetState, "headTop" | "mouth" | "hand" | "shoulder" | "center" | "eye" | "butt">;

export interface StateParts {
  fx: FxLayer;
  figure: () => FigurePoints | null;
  pointer: () => Point | null;
  emote: (icon: string) => void;
  say: (text: string, ms: number) => void;
}

export function makePetState(p: StateParts): PetState {
  const s: PetState = {
    u: 1.9, W: 0, H: 0, top: 0, ax: 0, ay: 0, ox: 0, oy: 0, home: { x: 0, y: 0 },
    want: { ...REST_POSE }, snap: false, look: 1, face: null, spinAt: 12,
    item: null, itemRot: 0, itemSize: 1, hidden: true, clip: null, fx: p.fx, carry: null,
    reduce: false, nick: "", next: [], settle: false, lookOk: true, em: null, em2: null,
    prop: null, lookAt: null, eyesShut: false,
    pointer: p.pointer,
    headTop: () => p.figure()?.headTop() ?? { x: s.ax, y: s.ay },
    mouth: () => p.figure()?.mouth() ?? { x: s.ax, y: s.ay },
    hand: (side) => p.figure()?.hand(side) ?? { x: s.ax, y: s.ay },
    shoulder: (side) => p.figure()?.shoulder(side) ?? { x: s.ax, y: s.ay },
    center: () => p.figure()?.center() ?? { x: s.ax, y: s.ay },
    eye: (side) => p.figure()?.eye(side) ?? { x: s.ax, y: s.ay },
    butt: () => p.figure()?.butt() ?? { x: s.ax, y: s.ay },
    emote: (icon) => p.emote(icon),
    say: (text, ms = 3600) => p.say(text, ms),
  };
  return s;
}

/** The side an entry comes from: the left or right quarter of home's, else at even odds. */
export function entrySide(homeX: number, W: number, random: () => number): -1 | 1 {
  if (homeX < W / 4) return -1;
  if (homeX > (3 * W) / 4) return 1;
  return random() < 0.5 ? -1 : 1;
}
