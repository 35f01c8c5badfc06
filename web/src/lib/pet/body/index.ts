// PLACEHOLDER until the body work is merged
import type { Carry, PetAction, PetState, PetWorld, Point } from "../types";

/** What the loop asks of the pet each frame and on input. */
export interface LoopHooks {
  /** Step 6 of a frame: refresh u, W, H, top, reduce, nick and lookOk on the state. */
  refresh(): void;
  /** Recomputes `home` (every 400 ms and while resizing). */
  home(): void;
  /** The controller's step: the running action or the behaviour without one, and the triggers. */
  frame(dt: number): void;
  /** The end of a frame: the figure, the particle layer and the gift are drawn. */
  draw(dt: number): void;
  /** Pointer move, pointer press or key press (the sleep clock and waking). */
  input(kind: "move" | "press" | "key"): void;
  /** A pointer move (window px, the page's ms) for the circling gesture. */
  pointer(x: number, y: number, at: number): void;
  /** A press on the figure released without a drag, with the part pressed. */
  click(part: string): void;
  /** The page came back from away: take the game state without reacting. */
  resync(): void;
  /** The pet may be grabbed: entered, shown, and no closed action runs. */
  mayGrab(): boolean;
  /** The part under a window point, or null. */
  hit(x: number, y: number): string | null;
  /** A hold begins or ends (the figure's "holding" class follows). */
  setHeld(on: boolean): void;
  /** The pointer is over a grabbable figure (the figure's "hot" class follows). */
  setHot(on: boolean): void;
  /** The controller ends its running action and empties the queue (a hold begins). */
  stopAction(): void;
  /** Starts an action by name (holds, quake, hop home). */
  start(name: string, params?: Record<string, unknown>): boolean;
  /** The running action, or null. */
  action(): PetAction | null;
  /** The pet has entered. */
  entered(): boolean;
  /** A gift is out (the frame is busy). */
  giftOut(): boolean;
  /** The pet is leaving (the loop keeps running while away). */
  leaving(): boolean;
}

export interface PetLoop {
  /** The pointer (window px), or null. */
  pointer(): Point | null;
  /** Ends a hold and any pending press. */
  dropHold(): void;
  stop(): void;
}

/** The frame loop (placeholder: a plain animation-frame loop with the dt cap, no input). */
export function makeLoop(s: PetState, hooks: LoopHooks): PetLoop {
  let last = performance.now();
  let raf = 0;
  let stopped = false;
  let homeAt = -Infinity;
  const tick = (now: number) => {
    if (stopped) return;
    raf = requestAnimationFrame(tick);
    const dt = Math.min(0.05, Math.max(0, (now - last) / 1000));
    last = now;
    hooks.refresh();
    if (now - homeAt >= 400) {
      homeAt = now;
      hooks.home();
    }
    s.hidden = !hooks.entered();
    hooks.frame(dt);
    hooks.draw(dt);
  };
  raf = requestAnimationFrame(tick);
  return {
    pointer: () => null,
    dropHold() {},
    stop() {
      stopped = true;
      cancelAnimationFrame(raf);
    },
  };
}

/** Begins a hold at a point on a part. */
export function hold_start(_s: PetState, _p: Point, _part: string | null): void {}

/** Ends a fall or flight: squash, dust, the landing and dizziness follow-ups. */
export function land(s: PetState, _height: number, _carry: Carry): void {
  s.next = ["plop"];
  s.settle = true;
}

/** Resumes a paused loop. */
export function loop_wake(): void {}

/** A flight with the body's physics from the carry (see PetWorld.flight). */
export function makeFlight(
  _w: PetWorld,
  _s: PetState,
  _carry: Carry,
  _o?: { ground?: number; onLand?: (s: PetState, height: number, c: Carry) => void },
): PetAction {
  return { id: "fly", kind: "react", open: true, update: () => false };
}
