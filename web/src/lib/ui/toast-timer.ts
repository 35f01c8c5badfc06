// A toast's own countdown: it closes after its time, and holds while the pointer is over it.

/** Display times in ms: the default, the default of error toasts, and the sticky mark. */
export const TOAST_MS = 4500;
export const TOAST_ERR_MS = 9000;
export const STICKY = -1;

export type ToastKind = "info" | "ok" | "warn" | "err";

export interface ToastAction {
  label: string;
  kind?: string;
  run(): void;
}

export interface Toast {
  id: number;
  kind: ToastKind | string;
  title: string;
  text?: string | null;
  action?: ToastAction | null;
  /** Display time in ms; -1 keeps it until closed; absent takes the kind's default. */
  ms?: number | null;
}

/** How long a toast stays, or null for a sticky toast. */
export function toastLife(t: Pick<Toast, "kind" | "ms">): number | null {
  if (t.ms === STICKY) return null;
  if (typeof t.ms === "number" && t.ms > 0) return t.ms;
  return t.kind === "err" ? TOAST_ERR_MS : TOAST_MS;
}

export interface Clock {
  after(ms: number, cb: () => void): unknown;
  cancel(timer: unknown): void;
}

export const realClock: Clock = {
  after: (ms, cb) => setTimeout(cb, ms),
  cancel: (t) => clearTimeout(t as ReturnType<typeof setTimeout>),
};

/** The countdown of one toast: `hold` while hovered, `release` starts it again in full. */
export function toastTimer(life: number | null, close: () => void, clock: Clock = realClock) {
  let timer: unknown = null;
  let done = false;
  const start = () => {
    if (life === null || done) return;
    if (timer !== null) clock.cancel(timer);
    timer = clock.after(life, () => {
      timer = null;
      done = true;
      close();
    });
  };
  const hold = () => {
    if (timer !== null) clock.cancel(timer);
    timer = null;
  };
  start();
  return {
    hold,
    release: start,
    stop() {
      done = true;
      hold();
    },
  };
}
