// Dissolve masks: a 4x4 tile of logical pixels in which level n clears n of the 16 cells in
// ordered-dither order, so that an element can dissolve in and out in steps.
import { BAYER_4 } from "./dither";
import { paintUrl } from "./paint";
import { afterFit, currentP } from "./pixel";
import { reduce } from "./motion";

export const MASK_LEVELS = 16;

/** Which of the tile's 16 cells stay opaque at a level (row by row). */
export function maskCells(level: number): boolean[] {
  return BAYER_4.map((b) => b >= level);
}

const masks = new Map<number, string>();
afterFit.push(() => masks.clear());

/** The mask image of a level (1 to 16), as a CSS image value; "none" for 0 or less. */
export function maskOf(level: number): string {
  const n = Math.min(MASK_LEVELS, Math.round(level));
  if (n <= 0) return "none";
  let hit = masks.get(n);
  if (!hit) {
    const cells = maskCells(n);
    hit = paintUrl(4, 4, (rect) => {
      cells.forEach((on, i) => {
        if (on) rect(i % 4, Math.floor(i / 4), "#000000");
      });
    });
    masks.set(n, hit);
  }
  return hit;
}

const PROPS = [
  ["mask-image", "-webkit-mask-image"],
  ["mask-size", "-webkit-mask-size"],
  ["mask-repeat", "-webkit-mask-repeat"],
  ["mask-clip", "-webkit-mask-clip"],
] as const;

/** Puts an element at a dissolve level (0 removes the mask); the level is kept in `data-mk`. */
export function setMask(el: HTMLElement | SVGElement, level: number): void {
  const n = Math.min(MASK_LEVELS, Math.round(level));
  const s = el.style;
  if (n <= 0) {
    for (const pair of PROPS) for (const p of pair) s.removeProperty(p);
    el.removeAttribute("data-mk");
    return;
  }
  const size = `${4 * currentP()}px ${4 * currentP()}px`;
  const values = [maskOf(n), size, "repeat", "no-clip"];
  PROPS.forEach((pair, i) => {
    for (const p of pair) s.setProperty(p, values[i]);
  });
  el.setAttribute("data-mk", String(n));
}

/** The levels a dissolve steps through, the starting level first. */
export function dissolveLevels(out: boolean): number[] {
  const up = [0, 2, 4, 6, 8, 10, 12, 14, 16];
  return out ? up : up.reverse();
}

/** Dissolves an element out (to level 16) or in (to level 0) in 8 steps `step` ms apart. */
export function dissolve(el: HTMLElement | SVGElement, out: boolean, step = 24): Promise<void> {
  const levels = dissolveLevels(out);
  if (reduce.matches) {
    setMask(el, levels[levels.length - 1]);
    return Promise.resolve();
  }
  setMask(el, levels[0]);
  return new Promise((resolve) => {
    let i = 1;
    const tick = () => {
      setMask(el, levels[i]);
      i += 1;
      if (i < levels.length) setTimeout(tick, step);
      else resolve();
    };
    setTimeout(tick, step);
  });
}
