// The product sign's glint: which pixels of the sign picture sparkle, and when. The cyan pixels
// of the right half and the magenta pixels of the left half, outside the central diamond, light
// up row by row from the bottom.

import { pageClock, runSteps, type StepClock } from "./steps";

export type Rgba = readonly [number, number, number, number];

export interface SignGlintRows {
  /** Path data per row of cyan pixels on the right side, bottom row first. */
  right: string[];
  /** Path data per row of magenta pixels on the left side, bottom row first. */
  left: string[];
}

const isCyan = (r: number, g: number, b: number) => g > 150 && b > 150 && r < 120;
const isMagenta = (r: number, g: number, b: number) => r > 100 && b > 100 && g < 80;

/** The sparkling rows of a w x h sign picture; `px` gives the colour of a pixel. */
export function signGlintRows(w: number, h: number, px: (x: number, y: number) => Rgba): SignGlintRows {
  const cx = (w - 1) / 2;
  const cy = (h - 1) / 2;
  const right: string[] = [];
  const left: string[] = [];
  for (let y = h - 1; y >= 0; y--) {
    let r = "";
    let l = "";
    for (let x = 0; x < w; x++) {
      const [red, green, blue, alpha] = px(x, y);
      if (alpha < 128 || Math.abs(x - cx) + Math.abs(y - cy) < (0.6 * w) / 2) continue;
      const cell = `M${x} ${y}h1v1h-1z`;
      if (x >= cx - 1 && isCyan(red, green, blue)) r += cell;
      if (x <= cx + 1 && isMagenta(red, green, blue)) l += cell;
    }
    if (r) right.push(r);
    if (l) left.push(l);
  }
  return { right, left };
}

/** Milliseconds between the starts of two rows of a sparkle over `rows` rows. */
export const rowStep = (rows: number) => Math.min(38, Math.max(8, 560 / Math.max(1, rows)));

export const SPARKLE_MS = 260;
/**
 * A sparkle row's opacity in each quarter of SPARKLE_MS: the fade in at a quarter, half at 60 %
 * and out at the end, held in 4 steps; after the last step the row is unlit again.
 */
export const SPARKLE_STEPS = [0, 1, 0.64, 0.31] as const;

export interface SparkleStep {
  /** Milliseconds after the sparkle's start. */
  at: number;
  row: number;
  /** The row's opacity from then on; null gives the row back to its style (unlit). */
  opacity: number | null;
}

/**
 * The steps of one sparkle over `rows` rows, `step` ms apart, in time order; they are stepped on
 * timers rather than played as an animation per row (steps.ts).
 */
export function sparkleSteps(rows: number, step: number): SparkleStep[] {
  const quarter = SPARKLE_MS / 4;
  const out: SparkleStep[] = [];
  for (let row = 0; row < rows; row++) {
    for (let k = 0; k < SPARKLE_STEPS.length; k++) {
      const opacity = SPARKLE_STEPS[k];
      // The first quarter is as unlit as the row's own style: nothing to set.
      if (k > 0) out.push({ at: row * step + k * quarter, row, opacity });
    }
    out.push({ at: row * step + SPARKLE_MS, row, opacity: null });
  }
  return out.sort((a, b) => a.at - b.at || a.row - b.row);
}

/**
 * Steps one sparkle over `rows` on timers, several rows changing at once where their steps fall
 * together; returns the function that stops it and unlights every row.
 */
export function playSparkle(rows: ReadonlyArray<{ style: { opacity: string } }>, step: number, clock: StepClock = pageClock): () => void {
  const stop = runSteps(
    sparkleSteps(rows.length, step).map((s) => ({ at: s.at, run: () => (rows[s.row].style.opacity = s.opacity === null ? "" : String(s.opacity)) })),
    clock,
  );
  return () => {
    stop();
    for (const r of rows) r.style.opacity = "";
  };
}

export interface GlintClock {
  after(ms: number, run: () => void): unknown;
  cancel(handle: unknown): void;
  random(): number;
}

/**
 * Runs the sparkle cycle: the right side after `first` ms, the left side 7 s later, then again
 * after 16 to 26 s. `may` is asked before each sparkle (reduced motion, hidden page). Returns the
 * function that stops it.
 */
export function glintCycle(first: number, play: (side: "right" | "left") => void, may: () => boolean, clock: GlintClock): () => void {
  let handle: unknown = null;
  let stopped = false;
  const at = (ms: number, run: () => void) => {
    handle = clock.after(ms, () => {
      if (!stopped) run();
    });
  };
  const right = () => {
    if (may()) play("right");
    at(7000, left);
  };
  const left = () => {
    if (may()) play("left");
    at(16000 + clock.random() * 10000, right);
  };
  at(first, right);
  return () => {
    stopped = true;
    if (handle !== null) clock.cancel(handle);
  };
}

const pictures = new Map<string, Promise<SignGlintRows>>();

/** The sparkling rows of a sign picture, decoded once per address. */
export function signGlint(src: string): Promise<SignGlintRows> {
  let hit = pictures.get(src);
  if (!hit) {
    hit = new Promise((resolve, reject) => {
      const img = new Image();
      img.onload = () => {
        const c = document.createElement("canvas");
        c.width = img.naturalWidth;
        c.height = img.naturalHeight;
        const ctx = c.getContext("2d")!;
        ctx.drawImage(img, 0, 0);
        const d = ctx.getImageData(0, 0, c.width, c.height).data;
        resolve(signGlintRows(c.width, c.height, (x, y) => {
          const i = (y * c.width + x) * 4;
          return [d[i], d[i + 1], d[i + 2], d[i + 3]];
        }));
      };
      img.onerror = () => {
        pictures.delete(src);
        reject(new Error(`hv-design: picture ${src} did not load`));
      };
      img.src = src;
    });
    pictures.set(src, hit);
  }
  return hit;
}
