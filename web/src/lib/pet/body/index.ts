// PLACEHOLDER until the body work is merged
import type { Carry, PetState, Point } from "../types";

/** What the loop asks of the pet's controller each frame and on input. */
export interface LoopHooks {
  /** One processed frame: the controller's step (action, idle, sleep, triggers), then drawing. */
  frame(dt: number): void;
  /** Recomputes `home` (every 400 ms and while resizing). */
  home(): void;
  /** Pointer move, press or key press (the sleep clock and waking). */
  input(kind: "move" | "press" | "key"): void;
  /** A pointer move seen by the pet (the circling gesture), window px and ms. */
  pointer(x: number, y: number, at: number): void;
  /** A press on the figure released without a drag, with the part pressed. */
  click(part: string): void;
  /** The page came back from away: take the game state without reacting. */
  resync(): void;
}

export interface PetLoop {
  stop(): void;
}

/** The frame loop (placeholder: a plain animation-frame loop with the dt cap). */
export function makeLoop(s: PetState, hooks: LoopHooks): PetLoop {
  let last = performance.now();
  let raf = 0;
  let stopped = false;
  const tick = (now: number) => {
    if (stopped) return;
    raf = requestAnimationFrame(tick);
    const dt = Math.min(0.05, Math.max(0, (now - last) / 1000));
    last = now;
    void s;
    hooks.frame(dt);
  };
  raf = requestAnimationFrame(tick);
  return {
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
