// Style changes stepped on timers instead of animations. WebKitGTK keeps every animation a page
// has run, from script or from the style sheet, finished or not: its effect, keyframes and styles,
// and the element under it, removed or not. Looks that come back all day (the sign's sparkle, the
// pet's emotes and speech) step their styles from a timer instead, one timer at a time.

export interface StepClock {
  now(): number;
  after(ms: number, run: () => void): unknown;
  cancel(handle: unknown): void;
}

export const pageClock: StepClock = {
  now: () => performance.now(),
  after: (ms, run) => setTimeout(run, ms),
  cancel: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
};

export interface Step {
  /** Milliseconds after the start. */
  at: number;
  run(): void;
}

/**
 * Runs `steps` (in time order) at their times, those already due at once and together; returns
 * the function that stops it (nothing more runs).
 */
export function runSteps(steps: readonly Step[], clock: StepClock = pageClock): () => void {
  const start = clock.now();
  let i = 0;
  let handle: unknown = null;
  const wake = () => {
    handle = null;
    const t = clock.now() - start;
    while (i < steps.length && steps[i].at <= t) steps[i++].run();
    // Whole milliseconds, at least one, so that a timer firing a hair early cannot spin.
    if (i < steps.length) handle = clock.after(Math.max(1, Math.ceil(steps[i].at - t)), wake);
  };
  wake();
  return () => {
    if (handle !== null) clock.cancel(handle);
    handle = null;
    i = steps.length;
  };
}
