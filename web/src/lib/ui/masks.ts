// Mask animations: elements dissolving in and out through the dither masks, a Svelte transition
// made of them, groups appearing one after another, and a ghost that flies between two places.
import { currentP } from "../design/pixel";
import { maskOf, setMask } from "../design/mask";
import { reduce } from "../design/motion";

export const EASE = "cubic-bezier(.23,1,.32,1)";
/** The delays of successive groups of `staggerIn`; the last one for every further group. */
export const STAGGER_MS = [0, 40, 75, 105, 130];

export interface MaskOptions {
  delay?: number;
  step?: number;
  out?: boolean;
}

const levels = (out: boolean) => {
  const up = [0, 2, 4, 6, 8, 10, 12, 14, 16];
  return out ? up : up.reverse();
};

/** Plays the 9 mask frames over 8 x step ms after `delay`; going out keeps the end state. */
export function maskAnimate(el: Element, o: MaskOptions = {}): Animation | null {
  const step = o.step ?? 24;
  if (reduce.matches) {
    setMask(el as HTMLElement, o.out ? 16 : 0);
    return null;
  }
  const size = `${4 * currentP()}px ${4 * currentP()}px`;
  const frames = levels(!!o.out).map((n, i) => ({
    offset: i / 8,
    easing: "step-end",
    maskImage: maskOf(n),
    webkitMaskImage: maskOf(n),
    maskSize: size,
    webkitMaskSize: size,
  }));
  return el.animate(frames as Keyframe[], { duration: 8 * step, delay: o.delay ?? 0, fill: o.out ? "forwards" : "backwards" });
}

/** The same steps with timers on the element's dissolve level; returns the cancel function. */
export function maskSteps(el: HTMLElement, o: MaskOptions = {}): () => void {
  const step = o.step ?? 24;
  const list = levels(!!o.out);
  if (reduce.matches) {
    setMask(el, list[8]);
    return () => {};
  }
  const timers: Array<ReturnType<typeof setTimeout>> = [];
  setMask(el, list[0]);
  list.slice(1).forEach((n, i) => timers.push(setTimeout(() => setMask(el, n), (o.delay ?? 0) + (i + 1) * step)));
  return () => timers.forEach(clearTimeout);
}

export interface MaskTransitionOptions {
  step?: number;
  rise?: number;
  delay?: number;
}

/** A Svelte transition through the dissolve levels, optionally rising from `rise` pixels below. */
export function maskTransition(node: Element, o: MaskTransitionOptions = {}) {
  const step = o.step ?? 18;
  const rise = o.rise ?? 0;
  const quick = reduce.matches;
  return {
    delay: quick ? 0 : (o.delay ?? 0),
    duration: quick ? 0 : 8 * step,
    tick(t: number) {
      setMask(node as HTMLElement, Math.round((1 - t) * 8) * 2);
      if (rise) (node as HTMLElement).style.transform = t < 1 ? `translateY(calc(${(1 - t) * rise} * var(--p)))` : "";
    },
  };
}

/** Dissolves groups of elements in one after another; nothing plays with reduced motion or in the intro. */
export function staggerIn(groups: ReadonlyArray<ReadonlyArray<Element>>, o: { step?: number; rise?: number } = {}): void {
  if (reduce.matches || document.documentElement.hasAttribute("data-intro")) return;
  groups.forEach((group, i) => {
    const delay = STAGGER_MS[Math.min(i, STAGGER_MS.length - 1)];
    for (const el of group) {
      maskAnimate(el, { delay, step: o.step ?? 18 });
      if (o.rise) {
        el.animate([{ transform: `translateY(${o.rise * currentP()}px)` }, { transform: "none" }], {
          duration: 8 * (o.step ?? 18),
          delay,
          easing: EASE,
          fill: "backwards",
        });
      }
    }
  });
}

/** Moves a see-through copy of the element from `from` to where it is now; the element waits unseen. */
export function ghostMove(el: HTMLElement, from: DOMRectReadOnly, duration = 440): Promise<void> {
  const to = el.getBoundingClientRect();
  if (reduce.matches || !to.width || !from.width) return Promise.resolve();
  const ghost = el.cloneNode(true) as HTMLElement;
  for (const n of [ghost, ...ghost.querySelectorAll<HTMLElement>("[data-light], [data-lc]")]) {
    n.removeAttribute("data-light");
    n.removeAttribute("data-lc");
  }
  ghost.removeAttribute("id");
  ghost.setAttribute("aria-hidden", "true");
  ghost.inert = true;
  Object.assign(ghost.style, {
    position: "fixed",
    left: `${to.left}px`,
    top: `${to.top}px`,
    width: `${to.width}px`,
    height: `${to.height}px`,
    margin: "0",
    pointerEvents: "none",
    opacity: "0.6",
    zIndex: "900",
  });
  document.body.append(ghost);
  const keep = el.style.visibility;
  el.style.visibility = "hidden";
  const a = ghost.animate(
    [
      { transform: `translate(${from.left - to.left}px, ${from.top - to.top}px) scale(${from.width / to.width}, ${from.height / to.height})`, transformOrigin: "0 0" },
      { transform: "none", transformOrigin: "0 0" },
    ],
    { duration, easing: EASE },
  );
  return a.finished
    .catch(() => undefined)
    .then(() => {
      ghost.remove();
      el.style.visibility = keep;
    });
}
