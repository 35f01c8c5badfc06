// The carousel's clock and swipe rule, apart from the page so that they run on a fake clock.

export const WAKE_MIN_MS = 16;
export const WAKE_MAX_MS = 250;
/** How often a held carousel looks whether it may run again. */
export const WAKE_HELD_MS = 1000;
export const SWIPE_START_PX = 6;
export const SWIPE_FOLLOW = 0.35;
export const SWIPE_TURN_PX = 40;
export const SWIPE_TURN_SPEED = 0.4;
export const SPRING_MS = 180;
export const WHEEL_GAP_MS = 380;
export const DISSOLVE_STEP_MS = 28;

/** At most this many pips are drawn; with more pages they show the stretch around the current one. */
export const MAX_PIPS = 15;

/** The pages whose pips are drawn: [from, to), at most `max` of them, the current one inside. */
export function pipWindow(index: number, n: number, max = MAX_PIPS): [number, number] {
  if (n <= max) return [0, n];
  const from = Math.min(Math.max(0, index - Math.floor(max / 2)), n - max);
  return [from, from + max];
}

/** The pages drawn: the current one and the one leaving, in page order. */
export function drawnPages(index: number, leaving: number | null, n: number): number[] {
  const out = leaving !== null && leaving !== index && leaving < n ? [leaving, index] : [index];
  return out.filter((i) => i >= 0 && i < n).sort((a, b) => a - b);
}

/** How many pages of a carousel stay built once shown. */
export const KEPT_MAX = 24;

/**
 * The pages kept built after a turn: the ones drawn now, and of the pages built before, those
 * among the first `max`, in page order; pages that went away are dropped. WebKit keeps a little
 * memory for every page it lays out and drops again, so a carousel that turns all day keeps its
 * pages built and hides those not shown. The first pages are kept rather than the latest shown: a
 * carousel visits its pages in a round, and a round longer than the limit would miss every time.
 */
export function keptPages(kept: readonly number[], drawn: readonly number[], n: number, max = KEPT_MAX): number[] {
  const out = new Set(drawn.filter((i) => i >= 0 && i < n));
  for (const i of kept) if (i < n && i < max) out.add(i);
  return [...out].sort((a, b) => a - b);
}

/** Where a swipe goes: a pointer movement (px) and speed (px per ms) at release. */
export function swipeTurn(dx: number, speed: number): 1 | -1 | 0 {
  if (dx < -SWIPE_TURN_PX || speed < -SWIPE_TURN_SPEED) return 1;
  if (dx > SWIPE_TURN_PX || speed > SWIPE_TURN_SPEED) return -1;
  return 0;
}

export interface ClockDeps {
  now(): number;
  after(ms: number, cb: () => void): unknown;
  cancel(timer: unknown): void;
  /** Whether the page may turn now (two or more pages, not hovered, visible, not away, no dialog). */
  running(): boolean;
  /** Time to turn to the next page. */
  turn(): void;
  /** The elapsed share of the period changed (for the pip's bar). */
  tick?(elapsed: number): void;
}

export interface CarouselClock {
  readonly elapsed: number;
  /** Starts the time on a page over. */
  restart(): void;
  setPeriod(ms: number): void;
  stop(): void;
}

/**
 * Counts the time on a page while the carousel may run and turns after the period. The timer wakes
 * at the next eighth of the period, at least every 16 ms and at most every 250 ms; a held carousel
 * (hovered, away, hidden) looks again once a second. Time counts only between two wakes at which
 * it could run, so a hold's second is never counted as shown.
 */
export function carouselClock(period: number, d: ClockDeps): CarouselClock {
  let elapsed = 0;
  let last = d.now();
  let timer: unknown = null;
  let stopped = false;
  let couldRun = true;

  const wake = () => {
    timer = null;
    if (stopped) return;
    const t = d.now();
    const span = t - last;
    last = t;
    const running = d.running();
    if (running) {
      if (couldRun) elapsed += span;
      if (elapsed >= period) {
        elapsed = 0;
        d.turn();
      }
      d.tick?.(elapsed);
    }
    couldRun = running;
    schedule();
  };
  const schedule = () => {
    if (stopped) return;
    if (!couldRun) {
      timer = d.after(WAKE_HELD_MS, wake);
      return;
    }
    const eighth = period / 8;
    const toNext = eighth - (elapsed % eighth);
    timer = d.after(Math.min(WAKE_MAX_MS, Math.max(WAKE_MIN_MS, Math.ceil(toNext))), wake);
  };
  schedule();
  return {
    get elapsed() {
      return elapsed;
    },
    restart() {
      elapsed = 0;
      last = d.now();
      d.tick?.(0);
    },
    setPeriod(ms: number) {
      period = ms;
    },
    stop() {
      stopped = true;
      if (timer !== null) d.cancel(timer);
      timer = null;
    },
  };
}
