// The away state: the window has been unfocused or hidden for 1.5 s and no pointer moved for 2 s.
// While away the document carries `data-away` (the style sheet then pauses every animation) and
// the page's own loops stop drawing.

export const AWAY_AFTER_BLUR_MS = 1500;
export const AWAY_AFTER_MOVE_MS = 2000;
export const AWAY_RECHECK_MS = 500;

export interface AwayDeps {
  now(): number;
  focused(): boolean;
  visible(): boolean;
  after(ms: number, cb: () => void): unknown;
  cancel(timer: unknown): void;
  changed(away: boolean): void;
}

export interface AwayWatch {
  readonly away: boolean;
  blur(): void;
  focus(): void;
  /** Pointer movement; only counted while away. */
  move(): void;
  press(): void;
  visibility(): void;
  stop(): void;
}

export function createAwayWatch(d: AwayDeps): AwayWatch {
  let away = false;
  let inactiveSince: number | null = d.focused() && d.visible() ? null : d.now();
  let lastMove = -Infinity;
  let timer: unknown = null;

  const schedule = (ms: number) => {
    if (timer !== null) d.cancel(timer);
    timer = d.after(ms, () => {
      timer = null;
      evaluate();
    });
  };
  const set = (v: boolean) => {
    if (v === away) return;
    away = v;
    d.changed(v);
  };
  function evaluate() {
    if (d.focused() && d.visible()) {
      inactiveSince = null;
      if (timer !== null) d.cancel(timer);
      timer = null;
      set(false);
      return;
    }
    const t = d.now();
    if (inactiveSince === null) inactiveSince = t;
    const remaining = Math.max(AWAY_AFTER_BLUR_MS - (t - inactiveSince), AWAY_AFTER_MOVE_MS - (t - lastMove));
    if (remaining <= 0) {
      set(true);
      schedule(AWAY_RECHECK_MS);
    } else {
      set(false);
      schedule(remaining + 10);
    }
  }

  return {
    get away() {
      return away;
    },
    blur() {
      if (inactiveSince === null) inactiveSince = d.now();
      evaluate();
    },
    focus: evaluate,
    move() {
      if (!away) return;
      lastMove = d.now();
      evaluate();
    },
    press() {
      lastMove = d.now();
      evaluate();
    },
    visibility() {
      if (!d.visible() && inactiveSince === null) inactiveSince = d.now();
      evaluate();
    },
    stop() {
      if (timer !== null) d.cancel(timer);
      timer = null;
    },
  };
}

const backCallbacks = new Set<() => void>();

/** Registers a callback run every time the page comes back; returns the function that removes it. */
export function onBack(cb: () => void): () => void {
  backCallbacks.add(cb);
  return () => void backCallbacks.delete(cb);
}

let started: AwayWatch | null = null;

/** Starts watching the window; the document then carries `data-away` while away. */
export function startAway(): AwayWatch {
  if (started) return started;
  const root = document.documentElement;
  const w = createAwayWatch({
    now: () => performance.now(),
    focused: () => document.hasFocus(),
    visible: () => document.visibilityState === "visible",
    after: (ms, cb) => setTimeout(cb, ms),
    cancel: (t) => clearTimeout(t as ReturnType<typeof setTimeout>),
    changed(away) {
      if (away) {
        root.setAttribute("data-away", "");
        window.dispatchEvent(new Event("hv:away"));
      } else {
        root.removeAttribute("data-away");
        for (const cb of [...backCallbacks]) cb();
        window.dispatchEvent(new Event("hv:back"));
      }
    },
  });
  window.addEventListener("blur", () => w.blur());
  window.addEventListener("focus", () => w.focus());
  window.addEventListener("pointermove", () => w.move(), { passive: true });
  window.addEventListener("pointerdown", () => w.press(), { capture: true, passive: true });
  window.addEventListener("keydown", () => w.press(), { capture: true, passive: true });
  document.addEventListener("visibilitychange", () => w.visibility());
  if (!document.hasFocus() || document.visibilityState !== "visible") w.blur();
  started = w;
  return w;
}
