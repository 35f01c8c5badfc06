// The logical pixel: how many CSS pixels one pixel of the page's art takes, chosen so that it is
// a whole number of device pixels where the window allows.

/** The two layouts of the page, in logical pixels. */
export const GRIDS: Record<string, { w: number; h: number }> = {
  "640": { w: 640, h: 360 },
  "720": { w: 720, h: 450 },
};

/** A step of the "width" mode: below `width` CSS pixels the pixel is `scale`. */
export interface WidthStep {
  width: number;
  scale: number;
}

export const DEFAULT_STEPS: readonly WidthStep[] = [
  { width: 1800, scale: 2 },
  { width: 3200, scale: 3 },
  { width: 4800, scale: 4 },
];
export const DEFAULT_MAX = 5;

/** Windows fewer logical pixels high than this are "short". */
export const SHORT_BELOW = 430;

/** The pixel of the first step wider than the window, as a whole number of device pixels. */
export function cellForWidth(width: number, ratio: number, steps: readonly WidthStep[] = DEFAULT_STEPS, max = DEFAULT_MAX): number {
  const r = ratio > 0 ? ratio : 1;
  const scale = steps.find((s) => s.width > width)?.scale ?? max;
  return Math.max(1, Math.round(scale * r) / r);
}

export interface FitInput {
  width: number;
  height: number;
  ratio: number;
  grid?: string | null;
  forced?: number | null;
  mode?: "window" | "width";
  steps?: readonly WidthStep[];
  max?: number;
}

/** The logical pixel for a window. */
export function pixelSize(i: FitInput): number {
  const r = i.ratio > 0 ? i.ratio : 1;
  if (i.forced) return i.forced;
  if (i.mode === "width") return cellForWidth(i.width, r, i.steps, i.max);
  const g = GRIDS[i.grid ?? "640"] ?? GRIDS["640"];
  const s = Math.min(i.width / g.w, i.height / g.h);
  const k = Math.floor(s * r + 0.000001);
  return Math.min(5, k >= 2 ? k / r : Math.max(1, Math.floor(s * 2) / 2));
}

/** A forced pixel is taken when it lies from 1 to 6; anything else means none. */
export function validForced(n: unknown): number | null {
  return typeof n === "number" && n >= 1 && n <= 6 ? n : null;
}

/** The "--h5" value: minus two and a half pixels, whole in device pixels. */
export function halfFive(p: number, ratio: number): number {
  const r = ratio > 0 ? ratio : 1;
  return -Math.floor(2.5 * p * r) / r;
}
