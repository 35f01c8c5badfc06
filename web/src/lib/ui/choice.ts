// Keyboard choice over a row of options: tab lists and segmented choices step cyclically over
// the options that can be chosen.

export type Step = 1 | -1 | 0;

/** The step of an arrow key: Right and Down forward, Left and Up back, anything else none. */
export function arrowStep(key: string): Step {
  if (key === "ArrowRight" || key === "ArrowDown") return 1;
  if (key === "ArrowLeft" || key === "ArrowUp") return -1;
  return 0;
}

/**
 * The index `step` places from `from` over the usable options, wrapping round; from an unusable
 * or missing option the first usable one (going forward) or the last (going back). Null when
 * nothing is usable.
 */
export function cycle(usable: readonly boolean[], from: number, step: 1 | -1): number | null {
  const n = usable.length;
  if (!usable.some(Boolean)) return null;
  let i = from >= 0 && from < n ? from : step > 0 ? -1 : n;
  for (let k = 0; k < n; k++) {
    i = (((i + step) % n) + n) % n;
    if (usable[i]) return i;
  }
  return null;
}
