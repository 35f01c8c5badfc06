// What the body's frame loop and input need from the rest of the pet (the controller, the rig,
// the particle layer) and from the page. Everything is passed in, so the loop runs in tests with a
// fake clock and fake windows.
import type { ActionParams, PetAction, PetState, Point } from "../types";
import type { Spring, TrailSample } from "./physics";

/** The figure as the hit test sees it. */
export interface FigureHit {
  /** The part name ("head", "body", "rightArm", ...) under a window point, or null. */
  part(x: number, y: number): string | null;
  /** The canvas's top left as last drawn (CSS px); without it the state gives the place. */
  placed?(): { left: number; top: number } | null;
}

/** The controller and the rig, as the body calls them. */
export interface BodyHost {
  /** The pet's state (its `pointer()` query should answer the body's `pointer()`). */
  s: PetState;
  /** The running action, or null. */
  action(): PetAction | null;
  /** Starts a named action (ends the running one; empties the queue unless `keepQueue`). */
  start(name: string, params?: ActionParams, keepQueue?: boolean): unknown;
  /** Ends the running action and empties the queue. */
  stop(): void;
  /** Runs the running action for one frame (its clock, `update`, its follow-ups). */
  stepAction(dt: number): void;
  /** The controller's triggers for this frame (idle turns, sleep, cues, gestures). */
  triggers(dt: number): void;
  /** A weighted pick from a named pool (a sequence of names; empty when nothing fits). */
  pick(pool: string): string[];
  /** The pet has entered (and not left). */
  entered(): boolean;
  /** The pet is asked to leave. */
  leaving(): boolean;
  /** The pet has a saved place (it then hops home only for sideways distance). */
  placed(): boolean;
  giftOut(): boolean;
  giftDragged(): boolean;
  /** Where the pet belongs now. */
  home(): Point;
  /** Refreshes u, W, H, top, reduce, nick, lookOk, and reloads the skin when it changed. */
  refresh(): void;
  /** Advances the breathing phase and the gift's clock. */
  advance(dt: number): void;
  /** Takes the current game state without reacting to it (after a pause). */
  resync(): void;
  /** Input arrived (it restarts the sleep countdown): a move or a key wakes a sleeping pet, and
   * only a move keeps the pointer's gestures going. */
  wake(what: "move" | "press" | "key"): void;
  /** A pointer move for the circling gesture. */
  circle(x: number, y: number): void;
  /** A press on the figure released without a drag. */
  click(part: string): void;
  /** The figure for the hit test, or null when there is none. */
  figure(): FigureHit | null;
  /** Draws the frame (pose smoothing, rig, placement shifted by the jolt). */
  draw(dt: number, jolt: Readonly<Spring>): void;
  /** One diagnostic line to the shell log. */
  log(line: string): void;
  /** The figure element's "hot" and "holding" classes. */
  classes?(hot: boolean, holding: boolean): void;
  /** The figure's element: marked at mounting so that the page's window dragging leaves it alone. */
  element?(): { setAttribute(name: string, value: string): void } | null;
}

type Listener = (e: Event) => void;

/** A window or document as far as the body uses them. */
export interface Target {
  addEventListener(type: string, fn: Listener, o?: boolean | AddEventListenerOptions): void;
  removeEventListener(type: string, fn: Listener, o?: boolean | EventListenerOptions): void;
}

/** The page around the pet. */
export interface BodyEnv {
  raf(cb: (t: number) => void): number;
  caf(id: number): void;
  /** Monotonic ms. */
  now(): number;
  win: Target & { devicePixelRatio?: number; screenX?: number; screenY?: number };
  doc: Target & { hidden: boolean };
  /** The page is away (document `data-away`). */
  away(): boolean;
  /** Registers a callback for the page's return from away; answers its removal. */
  onBack(cb: () => void): () => void;
  /** The shell window's moved event (physical px); answers its removal. */
  onMoved?(cb: (pos: Point) => void): Promise<() => void> | (() => void);
}

/** The body's own record of the loop and input. */
export interface BodyData {
  hot: boolean;
  press: { x: number; y: number; part: string } | null;
  pointer: { x: number; y: number; t: number } | null;
  trail: TrailSample[];
  lastInput: number;
  paused: boolean;
  resync: boolean;
  lastFrame: number;
  lastDt: number;
  /** Last moved event's position (physical px), or null before one came. */
  moved: Point | null;
  fastAt: number;
  resizeAt: number;
  lastU: number;
  homeAt: number;
  /** The speed of a fall to the floor without an action. */
  fall: number;
  /** The window's position could not be read (logged once). */
  noPosition: boolean;
}
