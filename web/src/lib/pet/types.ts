// The shapes the desktop pet's pieces share: the emote records and poses, the pose fields of the
// rig, the pet's per-frame state, its actions and the particle layer. Each piece lives in its own
// module under lib/pet and meets the others only through these types.
import type { Object3D } from "three";

// ---- Emotes ---------------------------------------------------------------------------------

/** One keyframe: [tick, value, easing name]. The easing shapes the segment ending here. */
export type Keyframe = [number, number, string];

/** One emote record (one module per emote). Ticks are 1/20 s; angles radians; positions model px. */
export interface Emote {
  name: string;
  desc: string;
  loop: boolean;
  begin: number;
  end: number;
  back: number;
  stop: number;
  /** "bone.channel" -> keyframes in strictly rising tick order. */
  tracks: Record<string, Keyframe[]>;
}

export type EmoteBone = "head" | "rightArm" | "leftArm" | "rightLeg" | "leftLeg" | "root";
export type EmoteChannel = "x" | "y" | "z" | "pitch" | "yaw" | "roll" | "bend" | "axis";
export type EmoteGround = "auto" | "free" | "none";

/** How the pet plays one emote; every field optional (defaults in the catalogue module). */
export interface EmoteProps {
  dur?: number;
  hold?: number;
  out?: number;
  face?: "side" | number[] | number;
  eyes?: "shut";
  ground?: EmoteGround;
  lift?: number;
  move?: number;
  gas?: boolean;
  tears?: boolean;
}

/** What the pet asks the player to show in one frame. */
export interface EmotePose {
  pack: Emote;
  tick: number;
  w: number;
  ground: EmoteGround;
  lift: number;
  noYaw?: boolean;
}

/** The model an emote poses: the rig's parts and the groups around them (three.js objects). */
export interface PetModel {
  parts: Record<"head" | "body" | "rightArm" | "leftArm" | "rightLeg" | "leftLeg", Object3D>;
  /** The inner-layer mesh of each part, whose bounding box grounds the figure. */
  inner: Record<"head" | "body" | "rightArm" | "leftArm" | "rightLeg" | "leftLeg", Object3D>;
  /** The group turned about the spin pivot. */
  spin: Object3D;
  /** The group an emote's root motion turns, inside `spin`. */
  emoteRoot: Object3D;
  /** The wrapper that carries the whole figure. */
  wrapper: Object3D;
  /** CSS pixels per model pixel (1.9 x the design pixel). */
  u: number;
}

// ---- The rig's pose ------------------------------------------------------------------------

/** The pose fields an action writes into `want`; the rig eases towards them. */
export interface PetPose {
  rx: number;
  rz: number;
  yaw: number;
  ux: number;
  uy: number;
  sx: number;
  sy: number;
  size: number;
  spin: number;
  spinY: number;
  hx: number;
  hy: number;
  hz: number;
  hsy: number;
  breathe: number;
  la: number;
  ra: number;
  laz: number;
  raz: number;
  ll: number;
  rl: number;
  llz: number;
  rlz: number;
  sit: number;
  lie: number;
  lieF: number;
  green: number;
  pink: number;
  red: number;
  body: number;
  armY: number;
  armZ: number;
}

export const REST_POSE: Readonly<PetPose> = Object.freeze({
  rx: 0, rz: 0, yaw: 0, ux: 0, uy: 0, sx: 1, sy: 1, size: 1, spin: 0, spinY: 0,
  hx: 0, hy: 0, hz: 0, hsy: 1, breathe: 1, la: 0, ra: 0, laz: 0, raz: 0,
  ll: 0, rl: 0, llz: 0, rlz: 0, sit: 0, lie: 0, lieF: 0, green: 0, pink: 0, red: 0,
  body: 1, armY: 0, armZ: 0,
});

// ---- Particles -----------------------------------------------------------------------------

export type ParticleKind =
  | "poof" | "portal" | "dust" | "flame" | "explosion" | "spell"
  | "glint" | "heart" | "angry" | "note" | "crumb" | "drop";

export interface Particle {
  kind: ParticleKind;
  x: number;
  y: number;
  vx: number;
  vy: number;
  g: number;
  drag: number;
  age: number;
  life: number;
  size: number;
  front: boolean;
  color: string;
  crop?: { img: CanvasImageSource; sx: number; sy: number };
}

export interface BurstOptions {
  speed?: number;
  spread?: number;
  up?: number;
  life?: number;
  color?: string;
  size?: number;
  drag?: number;
  front?: boolean;
  g?: number;
}

/** The scene drawing of the running action: given the back and front contexts, in CSS px. */
export type SceneDraw = (back: CanvasRenderingContext2D, front: CanvasRenderingContext2D) => void;

export interface FxLayer {
  add(p: Partial<Particle> & { kind: ParticleKind; x: number; y: number }): void;
  burst(kind: ParticleKind, x: number, y: number, n: number, o?: BurstOptions): void;
  step(dt: number): void;
  render(u: number): void;
  resize(): void;
  readonly busy: boolean;
  draw: SceneDraw | null;
  /** Removes the canvases' contents and frees them (at unmounting). */
  dispose(): void;
}

// ---- The pet's state and actions -------------------------------------------------------------

export interface Point {
  x: number;
  y: number;
}

/** What a release or a landing hands on to the fall, the flight or the landing. */
export interface Carry {
  vx: number;
  vy: number;
  lift: number;
  dz: number;
  th: number;
  thrown: boolean;
  walls?: number;
}

export type Side = "l" | "r";

export interface PetState {
  u: number;
  W: number;
  H: number;
  top: number;
  ax: number;
  ay: number;
  ox: number;
  oy: number;
  home: Point;
  want: PetPose;
  snap: boolean;
  look: number;
  face: number | null;
  spinAt: number;
  item: string | null;
  itemRot: number;
  itemSize: number;
  hidden: boolean;
  clip: number | null;
  fx: FxLayer;
  carry: Carry | null;
  reduce: boolean;
  nick: string;
  next: string[];
  settle: boolean;
  lookOk: boolean;
  em: EmotePose | null;
  em2: EmotePose | null;
  prop: "broom" | null;
  lookAt: Point | null;
  eyesShut: boolean;

  // Screen points of the posed model (the anchor when there is no figure).
  pointer(): Point | null;
  headTop(): Point;
  mouth(): Point;
  hand(side: Side): Point;
  shoulder(side: Side): Point;
  center(): Point;
  eye(side: -1 | 1): Point;
  butt(): Point;
  /** Shows a design-library icon above the head for 1.5 s. */
  emote(icon: string): void;
  /** Shows a speech bubble (text only, never markup). */
  say(text: string, ms?: number): void;
}

export type PetActionKind = "entry" | "idle" | "react";

export interface PetAction {
  id: string;
  kind: PetActionKind;
  open?: boolean;
  /** One frame; t seconds since the start, dt this frame's step. False: the action is over. */
  update(s: PetState, t: number, dt: number): boolean;
  release?(vx: number, vy: number): void;
  end?(s: PetState): void;
}

/** Parameters an action may be started with (see the action table). */
export interface ActionParams {
  text?: string;
  item?: string;
  target?: Point;
  track?: () => Point | null;
  until?: () => boolean;
  sit?: boolean;
  hop?: boolean;
  n?: number;
  emote?: string;
  front?: boolean;
  /** The wander destination and any other action-specific values. */
  [key: string]: unknown;
}

/** What an action may ask of the pet beyond its state (the controller supplies it). */
export interface PetWorld {
  /** Seconds of the page's monotonic clock. */
  now(): number;
  random(): number;
  /** The entry side: -1 from the left, +1 from the right. */
  entrySide(): -1 | 1;
  /** Picks from a named pool (names split at ">"). */
  pick(pool: string, extra?: [string, number][]): string[];
  /** Lands the pet after a fall or flight (sets next/settle on the state). */
  land(s: PetState, height: number, carry: Carry): void;
  /**
   * A flight with the body's physics (walls, ceiling, one bounce) from the figure's drawn place
   * with the carry's velocity; `ground` overrides the landing floor. The returned action's
   * `update` flies and, on landing, calls `onLand` (default: `land`).
   */
  flight(s: PetState, carry: Carry, o?: { ground?: number; onLand?: (s: PetState, height: number, c: Carry) => void }): PetAction;
  /** The configured phrases "talk" picks from when it is given no text ("{nick}" not yet replaced). */
  phrases?: readonly string[];
}

/** Builds an action by name; the table lives in actions/. */
export type ActionFactory = (w: PetWorld, p: ActionParams | undefined) => PetAction;

/** Whether an action is one of the pet's sleeps ("sleep", "sleepfront" or "sleep:<emote>"): a
 * sleeping pet breathes slowly and leaves the frame rate at its quiet pace. */
export function isSleep(id: string | null | undefined): boolean {
  return id === "sleep" || id === "sleepfront" || !!id?.startsWith("sleep:");
}
