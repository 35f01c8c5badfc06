// The emote icon over the pet's head and its speech bubble come and go in hard steps, stepped on
// timers (design/steps.ts): WebKitGTK kept every animation the page ran, with its element, for
// good.
import { runSteps } from "../../design/steps";

export interface PopLook {
  opacity: number;
  /** Vertical offset in design pixels (down is positive). */
  y: number;
}

/** How long an emote icon shows. */
export const EMOTE_MS = 1500;
const EMOTE_IN_MS = 225;
const EMOTE_OUT_MS = 375;
const TWELFTHS = 12;

/**
 * An emote icon `t` ms in: it fades in over the first 225 ms and out over the last 375 ms, in
 * twelfths, and rises a design pixel every 125 ms from 4 below its place to 8 above.
 */
export function emoteLook(t: number): PopLook {
  if (t >= EMOTE_MS) return { opacity: 0, y: -8 };
  const outFrom = EMOTE_MS - EMOTE_OUT_MS;
  let opacity = 1;
  if (t < EMOTE_IN_MS) opacity = Math.floor((TWELFTHS * t) / EMOTE_IN_MS) / TWELFTHS;
  else if (t >= outFrom) opacity = (TWELFTHS - Math.floor((TWELFTHS * (t - outFrom)) / EMOTE_OUT_MS)) / TWELFTHS;
  return { opacity, y: 4 - Math.floor((TWELFTHS * t) / EMOTE_MS) };
}

/** The times at which an emote icon's look changes, from 0 to EMOTE_MS. */
export function emoteTimes(): number[] {
  const at = new Set<number>([0, EMOTE_IN_MS, EMOTE_MS]);
  for (let k = 1; k < TWELFTHS; k++) {
    at.add((EMOTE_IN_MS * k) / TWELFTHS);
    at.add(EMOTE_MS - EMOTE_OUT_MS + (EMOTE_OUT_MS * k) / TWELFTHS);
    at.add((EMOTE_MS * k) / TWELFTHS);
  }
  return [...at].sort((a, b) => a - b);
}

const SAY_IN_MS = 180;
const SAY_STEPS = 3;

/** A speech bubble `t` ms in: in thirds over 180 ms, rising from 2 design pixels below its place. */
export function sayLook(t: number): PopLook {
  const k = Math.min(SAY_STEPS, Math.floor((SAY_STEPS * t) / SAY_IN_MS));
  return { opacity: k / SAY_STEPS, y: (2 * (SAY_STEPS - k)) / SAY_STEPS };
}

export function sayTimes(): number[] {
  return Array.from({ length: SAY_STEPS + 1 }, (_, k) => (SAY_IN_MS * k) / SAY_STEPS);
}

/**
 * Steps an element through a look at the given times; at the last one its inline look is cleared
 * and its style sheet's stands (an emote is unlit there, a bubble shown). Returns the stop.
 */
export function stepPop(el: { style: { opacity: string; transform: string } }, look: (t: number) => PopLook, times: readonly number[]): () => void {
  const end = times[times.length - 1];
  return runSteps(
    times.map((at) => ({
      at,
      run: () => {
        if (at >= end) {
          el.style.opacity = "";
          el.style.transform = "";
          return;
        }
        const l = look(at);
        el.style.opacity = String(l.opacity);
        el.style.transform = l.y ? `translateY(calc(${l.y} * var(--p)))` : "";
      },
    })),
  );
}

/** What the shelf needs of an element: its style. */
interface ShelfItem {
  style: { visibility: string };
}

/**
 * The emote icons, one element for each emote, made on its first showing and kept in `at` after
 * it, hidden between showings. WebKitGTK holds on to the boxes of the elements a page takes down,
 * icon shapes and all, for a long while, and the pet shows an emote every few seconds for as long
 * as the launcher is open. `make` answers the emote's element, or null for an emote without one.
 */
export function emoteShelf<E extends ShelfItem>(at: { append(el: E): void }, make: (name: string) => E | null) {
  const made = new Map<string, E>();
  return {
    /** Shows the emote's element alone and answers it (null when it has none). */
    show(name: string): E | null {
      let el = made.get(name);
      if (!el) {
        const fresh = make(name);
        if (!fresh) return null;
        el = fresh;
        made.set(name, el);
        at.append(el);
      }
      for (const other of made.values()) other.style.visibility = other === el ? "" : "hidden";
      return el;
    },
    hide(el: E): void {
      el.style.visibility = "hidden";
    },
  };
}

/**
 * How many times each kept speech bubble has been filled: the bubble stays in place from one line
 * to the next, and the drawing measures it again when this changes.
 */
export const bubbleFills = new WeakMap<object, number>();

/** Fills a kept bubble anew (through `fill`) and counts it. */
export function refill<E extends object>(bubble: E, fill: (bubble: E) => void): void {
  fill(bubble);
  bubbleFills.set(bubble, (bubbleFills.get(bubble) ?? 0) + 1);
}
