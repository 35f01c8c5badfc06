// The moving parts of the home screen's entrance and exit: a layer of see-through copies
// (ghosts) above the page, and a record of every change made to the page's own elements so that
// the end of the animation puts them back as they were, whatever went missing on the way.
import { maskOf } from "../design/mask";
import { currentP } from "../design/pixel";
import { arc } from "./intro-plan";

export const EASE = "cubic-bezier(.23,1,.32,1)";
export const EASE_IN = "cubic-bezier(.55,0,.75,.2)";

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export const centre = (r: Box) => ({ x: r.left + r.width / 2, y: r.top + r.height / 2 });
/** Rounds a length to whole design pixels, so that moving parts stay on the grid. */
export const onGrid = (n: number) => Math.round(n / currentP()) * currentP();
/** Whether a box has a size and lies at least partly inside the window. */
export const inWindow = (r: Box) => r.width > 0 && r.height > 0 && r.left < innerWidth && r.left + r.width > 0 && r.top < innerHeight && r.top + r.height > 0;

/** Custom properties a copy needs that the original inherits from where it stands. */
const CARRIED = ["--fz", "--lit", "color"];

export class Scene {
  readonly layer: HTMLElement;
  private anims: Animation[] = [];
  private undo: Array<() => void> = [];

  constructor() {
    this.layer = document.createElement("div");
    this.layer.setAttribute("data-intro-ghosts", "");
    this.layer.setAttribute("aria-hidden", "true");
    Object.assign(this.layer.style, { position: "fixed", inset: "0", pointerEvents: "none", zIndex: "950", overflow: "hidden" });
    document.body.append(this.layer);
  }

  /** A copy of the element fixed at `box` (its own place by default) in the ghost layer. */
  ghost(el: Element, box: Box = el.getBoundingClientRect()): HTMLElement {
    const g = el.cloneNode(true) as HTMLElement;
    for (const n of [g, ...g.querySelectorAll("[id], [data-light], [data-lc], [data-testid]")]) {
      n.removeAttribute("id");
      n.removeAttribute("data-light");
      n.removeAttribute("data-lc");
      n.removeAttribute("data-testid");
    }
    const cs = getComputedStyle(el);
    for (const p of CARRIED) {
      const v = cs.getPropertyValue(p);
      if (v) g.style.setProperty(p, v);
    }
    Object.assign(g.style, {
      position: "fixed",
      left: `${box.left}px`,
      top: `${box.top}px`,
      width: `${box.width}px`,
      height: `${box.height}px`,
      margin: "0",
      boxSizing: "border-box",
      animation: "none",
      transform: "none",
      transformOrigin: "0 0",
      clipPath: "none",
    });
    this.layer.append(g);
    return g;
  }

  /** A plain box in the ghost layer (frames, light). */
  box(box: Box, css: Partial<CSSStyleDeclaration> = {}): HTMLElement {
    const d = document.createElement("div");
    Object.assign(d.style, { position: "fixed", left: `${box.left}px`, top: `${box.top}px`, width: `${box.width}px`, height: `${box.height}px` }, css);
    this.layer.append(d);
    return d;
  }

  /** Runs an animation and keeps it, to be cancelled at the end (which drops any held state). */
  play(el: Element, frames: Keyframe[], o: KeyframeAnimationOptions): Animation {
    const a = el.animate(frames, o);
    this.anims.push(a);
    return a;
  }

  /** Sets an inline style property on a page element until the end. */
  set(el: HTMLElement, prop: string, value: string): void {
    const before = el.style.getPropertyValue(prop);
    const prio = el.style.getPropertyPriority(prop);
    el.style.setProperty(prop, value);
    this.undo.push(() => {
      if (before) el.style.setProperty(prop, before, prio);
      else el.style.removeProperty(prop);
    });
  }

  hide(el: HTMLElement): void {
    this.set(el, "visibility", "hidden");
  }

  /**
   * Runs `fn` after `ms` on the animations' own clock (an empty animation), so that whatever
   * holds or pauses the page's animations holds the schedule with them; not once the scene ended.
   */
  at(ms: number, fn: () => void): void {
    const a = this.layer.animate(null, { duration: Math.max(0, ms) });
    this.anims.push(a);
    a.finished.then(fn, () => {});
  }

  /** Resolves after `ms` on the same clock, or when the scene ends. */
  sleep(ms: number): Promise<void> {
    return new Promise((done) => {
      const a = this.layer.animate(null, { duration: Math.max(0, ms) });
      this.anims.push(a);
      a.finished.then(
        () => done(),
        () => done(),
      );
    });
  }

  /** Adds an undo step of the caller's own. */
  onEnd(fn: () => void): void {
    this.undo.push(fn);
  }

  /** Puts everything back: animations (and the schedule on them) cancelled, styles restored, ghosts gone. */
  end(keepLayer = false): void {
    for (const a of this.anims) a.cancel();
    this.anims = [];
    for (const u of this.undo.reverse()) u();
    this.undo = [];
    if (!keepLayer) this.layer.remove();
  }
}

/** Keyframes moving a fixed box at `from` so that it covers `to`, scaled, along a straight line. */
export function flight(from: Box, to: Box): Keyframe[] {
  const sx = to.width / (from.width || 1);
  const sy = to.height / (from.height || 1);
  return [{ transform: "none" }, { transform: `translate(${to.left - from.left}px, ${to.top - from.top}px) scale(${sx}, ${sy})` }];
}

/** 18 keyframes along an arc from the box's centre to `to`, whole design pixels apart, growing. */
export function arcFrames(from: Box, to: { x: number; y: number }, grow = 1.6): Keyframe[] {
  const c = centre(from);
  const pts = arc(c, to, 18);
  return pts.map((p, i) => ({
    offset: i / (pts.length - 1),
    transform: `translate(${onGrid(p.x - c.x)}px, ${onGrid(p.y - c.y)}px) scale(${1 + ((grow - 1) * i) / (pts.length - 1)})`,
  }));
}

/** Keyframes through the dissolve masks from `fromLevel` to `toLevel` in `n` held steps. */
export function maskFrames(fromLevel: number, toLevel: number, n: number): Keyframe[] {
  const size = `${4 * currentP()}px ${4 * currentP()}px`;
  return Array.from({ length: n }, (_, i) => {
    const level = Math.round(fromLevel + ((toLevel - fromLevel) * i) / (n - 1));
    const img = maskOf(level);
    return {
      offset: i / (n - 1),
      easing: "step-end",
      maskImage: img,
      webkitMaskImage: img,
      maskSize: size,
      webkitMaskSize: size,
    } as Keyframe;
  });
}

/** A vertical move of `px` design pixels to none (or back), one design pixel per step. */
export function liftFrames(px: number, back = false): { frames: Keyframe[]; easing: string } {
  const a = { transform: `translateY(${px * currentP()}px)` };
  const b = { transform: "translateY(0px)" };
  return { frames: back ? [b, a] : [a, b], easing: `steps(${Math.max(1, Math.abs(px))}, end)` };
}
