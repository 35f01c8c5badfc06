// Round glows behind emblems, rune friezes and the sparkling glints along an element.
import { bayer, mix } from "./dither";
import { paint, paintUrl, type Rect } from "./paint";
import { currentP, currentRatio } from "./pixel";
import { pageAway, pageHidden, reduce } from "./motion";
import { role, themeGen } from "./roles";
import { maskToCells, runeCells } from "./runes";
import { svg } from "./svg";
import { themeState } from "./theme";

export type Ramp = readonly string[];

/** A size x size glow around the centre in the ramp's first two colours, as a canvas. */
export function glowTex(ramp: Ramp, size: number, k = 1, extra = 0, alt: Ramp | null = null): HTMLCanvasElement {
  const n = Math.max(1, Math.round(size));
  return paint(n, n, glowDraw(ramp, n, k, extra, alt));
}

/** The same glow as a CSS image value, made without a canvas. */
export function glowUrl(ramp: Ramp, size: number, k = 1, extra = 0, alt: Ramp | null = null): string {
  const n = Math.max(1, Math.round(size));
  return paintUrl(n, n, glowDraw(ramp, n, k, extra, alt), true);
}

function glowDraw(ramp: Ramp, n: number, k: number, extra: number, alt: Ramp | null): (rect: Rect) => void {
  const c = (n - 1) / 2;
  return (rect) => {
    for (let y = 0; y < n; y++) {
      for (let x = 0; x < n; x++) {
        const d = Math.hypot(x - c, y - c) / (n / 2);
        let r = ramp;
        if (alt && Math.min(1, Math.max(0, (x - c) / (0.3 * n) + 0.5)) > bayer(x + 1, y + 2)) r = alt;
        if (k === 1 && d < 0.5 + extra) rect(x, y, mix(x, y, (0.5 + extra - d) * 3, r[0], r[1]));
        else if (d < 1 && (1 - d) * (1.9 + 2 * extra) * k > bayer(x, y)) rect(x, y, r[0]);
      }
    }
  };
}

/** A canvas colour as "#rrggbb" (roles are read as canvas colours). */
const hex = (c: string) => (c.startsWith("#") ? c : "#000000");

/** The brand ramp: roles brand-1 to brand-3. */
export const brandRamp = (): string[] => [hex(role("brand-1")), hex(role("brand-2")), hex(role("brand-3"))];
/** The brand's cyan pair: roles brand-c-1 and brand-c-2. */
export const brandCyan = (): string[] => [hex(role("brand-c-1")), hex(role("brand-c-2"))];

const glowCache = new Map<string, [string, string]>();

/**
 * Sets `--glow` and `--glow2` of an emblem niche `n` logical pixels wide. The caller gives the
 * width it set rather than the element measuring it: a measure forces the page's whole layout
 * where it is called, which at start came before the window could be shown.
 */
export function nicheGlow(el: HTMLElement, n: number, ramp?: Ramp, twoTone = false, k = 1): void {
  const r = ramp ?? brandRamp();
  const w = Math.max(1, Math.round(n));
  const key = `${r.join(",")}|${twoTone}|${w}|${k}|${currentP()}|${themeGen()}`;
  let hit = glowCache.get(key);
  if (!hit) {
    const alt = twoTone ? brandCyan() : null;
    hit = [glowUrl(r, w, k, 0, alt), glowUrl(r, w, k, 0.08, alt)];
    glowCache.set(key, hit);
  }
  el.style.setProperty("--glow", hit[0]);
  el.style.setProperty("--glow2", hit[1]);
}

/** The rune of frieze position i, with a theme's runes on every third place. */
function friezeRune(i: number, prefix: string) {
  const runes = themeState.decorations.runes;
  if (runes && runes.length > 0 && i % 3 === 1) return maskToCells(runes[Math.floor(i / 3) % runes.length]);
  return runeCells(`${prefix}${i}`);
}

/** A rune frieze tile as SVG markup: 12 runes, 7 logical pixels apart (84 x 5, or 5 x 84 upright). */
export function friezeTile(colour?: string, vertical = false): string {
  const fill = colour ?? role("frieze");
  const cells = friezeCells(vertical);
  return vertical ? svg(5, 84, [[cells, fill]], 5, 84, "frieze") : svg(84, 5, [[cells, fill]], 84, 5, "frieze");
}

/** SVG markup as a CSS image value. */
export const svgUrl = (markup: string) => `url("data:image/svg+xml,${encodeURIComponent(markup)}")`;

/** The cells of a frieze tile: 12 runes, 7 logical pixels apart. */
function friezeCells(vertical: boolean): Array<readonly [number, number]> {
  const cells: Array<readonly [number, number]> = [];
  for (let i = 0; i < 12; i++) {
    for (const [x, y] of friezeRune(i, vertical ? "v" : "f")) cells.push(vertical ? [x, i * 7 + y] : [i * 7 + x, y]);
  }
  return cells;
}

/**
 * A frieze tile as a CSS image drawn at the size it is shown (84 x 5 logical pixels, or 5 x 84).
 * A PNG rather than SVG markup: WebKit gives every SVG background image a document of its own,
 * and the two friezes of the boot screen cost the web process about 20 MiB that way.
 */
function friezeImage(colour: string, vertical = false): string {
  return cellsUrl(vertical ? 5 : 84, vertical ? 84 : 5, friezeCells(vertical), colour);
}

/** Cells of one colour on a clear w x h picture, as a CSS image drawn at the size it is shown. */
function cellsUrl(w: number, h: number, cells: ReadonlyArray<readonly [number, number]>, colour: string): string {
  const fill = hex(colour);
  return paintUrl(
    w,
    h,
    (rect) => {
      for (const [x, y] of cells) rect(x, y, fill);
    },
    true,
  );
}

/** Sets the frieze images on the document root (at start, after every theme change and refit). */
export function setFriezeImages(): void {
  // Both colours are read before the root's style changes, so that the reads share one style pass.
  const top = role("frieze");
  const bottom = role("frieze-b");
  const s = document.documentElement.style;
  s.setProperty("--frieze-img", friezeImage(top));
  s.setProperty("--frieze-b-img", friezeImage(bottom));
  s.setProperty("--friezev-b-img", friezeImage(bottom, true));
}

/** A glint's run in ms, and its fill at the ends of its three stretches (from 0 at the start). */
export const GLINT_MS = 2400;
const GLINT_KEYS: ReadonlyArray<readonly [number, number]> = [
  [0.15, 1],
  [0.45, 0.6],
  [1, 0],
];
/** Steps in each stretch: the fill moves in hard steps, like the rest of the pixel page. */
const GLINT_STEPS = 12;

/**
 * A glint's fill `t` ms into its run, and when it next changes (null once it is over): each
 * stretch between two keys goes from one value to the next in twelve equal steps, a step's value
 * held until its end.
 */
export function glintFill(t: number): { fill: number; next: number | null } {
  let from = 0;
  let value = 0;
  for (const [key, to] of GLINT_KEYS) {
    const end = key * GLINT_MS;
    if (t < end) {
      const span = end - from;
      const step = Math.max(0, Math.floor(((t - from) / span) * GLINT_STEPS));
      return { fill: value + ((to - value) * step) / GLINT_STEPS, next: from + ((step + 1) * span) / GLINT_STEPS };
    }
    from = end;
    value = to;
  }
  return { fill: value, next: null };
}

const glintImages = new Map<string, string>();

/**
 * The rune of glint slot `slot` in `colour`, as a CSS image. A picture rather than SVG markup:
 * WebKit makes and keeps far more for an SVG element it draws than for a plain one (a bare window
 * that adds and removes one small SVG a second grows by about 0.3 MiB a minute; plain elements,
 * hardly at all), and the friezes make a glint or two every second for as long as the page lives.
 */
function glintImage(slot: number, colour: string): string {
  const key = `${slot % 12}|${colour}|${currentP()}|${currentRatio()}`;
  let hit = glintImages.get(key);
  if (!hit) {
    if (glintImages.size >= 96) glintImages.clear();
    hit = cellsUrl(5, 5, runeCells(`f${slot % 12}`), colour);
    glintImages.set(key, hit);
  }
  return hit;
}

/** A glint's two elements, made once; `busy` while it runs. */
interface Glint {
  g: HTMLElement;
  rune: HTMLElement;
  busy: boolean;
}

/**
 * Sparkling runes along an element, every 0.7 to 2.2 s while it is in the document. A rune's
 * opacity is stepped from a timer rather than by an animation: WebKit keeps something of every
 * animation the page ran, with the element under it, after the element is gone. For the same
 * reason a glint's elements are made once and used again: WebKit holds on to the boxes of the
 * elements a page takes down, and a frieze sparkles for as long as the screen is open. A glint
 * at rest is unlit (no light for the backdrop) and its rune is at opacity 0.
 */
export function glints(el: HTMLElement, k = 1): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let stopped = false;
  const pool: Glint[] = [];
  const next = (lo: number, hi: number) => {
    timer = setTimeout(round, lo + Math.random() * (hi - lo));
  };
  const take = (): Glint => {
    let glint = pool.find((p) => !p.busy);
    if (!glint) {
      const g = document.createElement("span");
      g.className = "glint";
      const rune = document.createElement("i");
      g.append(rune);
      el.append(g);
      glint = { g, rune, busy: false };
      pool.push(glint);
    }
    glint.busy = true;
    return glint;
  };
  const run = (glint: Glint, delay: number) => {
    const born = performance.now() + delay;
    const step = () => {
      const t = performance.now() - born;
      const { fill, next: at } = glintFill(Math.max(0, t));
      glint.rune.style.opacity = String(fill);
      if (at === null || stopped || !el.isConnected || pageAway()) {
        glint.rune.style.opacity = "0";
        delete glint.g.dataset.light;
        glint.busy = false;
        return;
      }
      // Whole milliseconds, at least one: a timer may fire a fraction early, and a zero wait
      // would then ask again at the same instant without the step moving on.
      setTimeout(step, Math.max(1, Math.ceil(at - t)));
    };
    setTimeout(step, delay);
  };
  function round() {
    if (stopped || !el.isConnected) return;
    if (!pageHidden() && !pageAway() && !reduce.matches) {
      const slots = Math.floor(el.clientWidth / currentP() / (7 * k));
      if (slots > 0) {
        const first = Math.random() < 0.5;
        const spark = first ? role("spark-1") : role("spark-2");
        const count = 1 + Math.floor(Math.random() * 3);
        const start = Math.floor(Math.random() * slots);
        let delay = 0;
        for (let i = 0; i < count; i++) {
          const slot = start + i * (1 + Math.floor(Math.random() * 3));
          if (slot >= slots) break;
          // The light is the glint's, held while it runs; only the rune inside it fades, so
          // that the backdrop is not woken by every step.
          const glint = take();
          const g = glint.g;
          g.style.left = `calc(${7 * k * slot} * var(--p))`;
          g.style.width = g.style.height = `calc(${5 * k} * var(--p))`;
          g.dataset.lc = first ? "m" : "c";
          g.dataset.light = "2";
          glint.rune.style.backgroundImage = glintImage(slot, spark);
          run(glint, delay);
          delay += 140;
        }
      }
    }
    next(700, 2200);
  }
  next(400, 1000);
  return () => {
    stopped = true;
    if (timer) clearTimeout(timer);
  };
}
