// The live logical pixel of the page: fitted to the window, forced by the developer setting, and
// announced to whoever draws at logical resolution.
import { DEFAULT_MAX, DEFAULT_STEPS, SHORT_BELOW, halfFive, pixelSize, validForced, type WidthStep } from "./grid";

export interface PixelConfig {
  /** "window" fits the grid into the window; "width" follows the width steps. */
  cell?: "window" | "width";
  steps?: readonly WidthStep[];
  max?: number;
  /** The folder of the pictures that come with the interface. */
  assets?: string;
}

type PCallback = (p: number) => void;

const state = {
  p: 2,
  ratio: 1,
  forced: null as number | null,
  mode: "window" as "window" | "width",
  steps: DEFAULT_STEPS as readonly WidthStep[],
  max: DEFAULT_MAX,
  assets: "./assets",
};

/** Callbacks run with the new pixel after every change. */
export const onP: PCallback[] = [];
/** Run after `onP` when the pixel or the ratio changed (masks and surfaces hook in here). */
export const afterFit: Array<() => void> = [];

export const currentP = () => state.p;
export const currentRatio = () => state.ratio;
export const forcedP = () => state.forced;
export const assetsDir = () => state.assets;

function deviceRatio(): number {
  const r = typeof window !== "undefined" ? window.devicePixelRatio : 1;
  return r > 0 ? r : 1;
}

/** Recomputes the pixel from the window and writes it to the document. */
export function fit(): number {
  if (typeof window === "undefined") return state.p;
  const root = document.documentElement;
  const ratio = deviceRatio();
  const p = pixelSize({
    width: window.innerWidth,
    height: window.innerHeight,
    ratio,
    grid: root.dataset.grid,
    forced: state.forced,
    mode: state.mode,
    steps: state.steps,
    max: state.max,
  });
  const short = String(window.innerHeight / p < SHORT_BELOW);
  if (root.dataset.short !== short) root.dataset.short = short;
  if (p === state.p && ratio === state.ratio && root.style.getPropertyValue("--p")) return p;
  state.p = p;
  state.ratio = ratio;
  root.style.setProperty("--p", `${p}px`);
  root.style.setProperty("--h5", `${halfFive(p, ratio)}px`);
  for (const cb of [...afterFit]) cb();
  for (const cb of [...onP]) cb(p);
  return p;
}

/** Forces the pixel to n (1 to 6; anything else clears the force) and refits. */
export function forceP(n: unknown): number {
  state.forced = validForced(n);
  return fit();
}

export function configure(c: PixelConfig): number {
  if (c.cell === "window" || c.cell === "width") state.mode = c.cell;
  if (c.steps) state.steps = [...c.steps].sort((a, b) => a.width - b.width);
  if (typeof c.max === "number") state.max = c.max;
  if (typeof c.assets === "string") state.assets = c.assets;
  return fit();
}

let watching = false;

/** Refits on every window resize and change of the device pixel ratio. */
export function watchFit(): void {
  if (watching || typeof window === "undefined") return;
  watching = true;
  window.addEventListener("resize", () => fit());
  const follow = () => {
    const mq = window.matchMedia(`(resolution: ${deviceRatio()}dppx)`);
    mq.addEventListener("change", () => {
      fit();
      follow();
    }, { once: true });
  };
  follow();
  fit();
}
