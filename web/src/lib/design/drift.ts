// The drifting ribbon's motion, apart from the page so that it can be stepped on a fake clock.
// Positions and speeds are in screen pixels; `p` turns design pixels into them.

export const DRIFT_SPEED = 8;
export const MAX_FRAME_S = 0.05;
export const EASE = 2.2;
export const EASE_FLING = 3.1;
export const FLING_END = 2;
export const GOAL_EASE = 9;
export const END_WAIT_MS = 2500;
export const HOVER_WAIT_MS = 700;
export const FOCUS_WAIT_MS = 1500;
export const DRAG_WAIT_MS = 4000;
export const WHEEL_WAIT_MS = 4000;
export const KEY_WAIT_MS = 5000;
export const EDGE = 12;

/** Up to this many items the ribbon draws every card; with more, only those near the view. */
export const DRAW_ALL_UP_TO = 40;

/**
 * The stretch [from, to) of items each copy draws while the ribbon draws only what is near the view:
 * the cards within one strip width either side of the view at `pos` (track pixels), for items of
 * `pitch` pixels each (card and gap), `n` items and `copies` copies one after another.
 */
export function drawnSpans(pos: number, stripW: number, pitch: number, n: number, copies: number): Array<[number, number]> {
  const lo = pos - stripW;
  const hi = pos + 2 * stripW;
  const clamp = (i: number) => Math.min(n, Math.max(0, i));
  return Array.from({ length: copies }, (_, c) => {
    const base = c * n * pitch;
    const from = clamp(Math.floor((lo - base) / pitch));
    const to = clamp(Math.ceil((hi - base) / pitch));
    return from < to ? [from, to] : [0, 0];
  });
}

export interface Drift {
  pos: number;
  abs: number;
  vel: number;
  hover: boolean;
  resumeAt: number;
  period: number;
  max: number;
  dir: 1 | -1 | 0;
  goal: number | null;
  fling: boolean;
  dragging: boolean;
}

export function newDrift(): Drift {
  return { pos: 0, abs: 0, vel: 0, hover: false, resumeAt: 0, period: 0, max: 0, dir: 1, goal: null, fling: false, dragging: false };
}

/** How many times loop mode draws the items for a strip width and a period. */
export function copiesFor(stripW: number, period: number): number {
  if (!(period > 0)) return 2;
  return Math.max(2, Math.ceil((stripW + period) / period));
}

/** What else holds the ribbon still, besides its own state. */
export interface Holds {
  still: boolean;
  reduced: boolean;
  hidden: boolean;
  dialog: boolean;
  focused: boolean;
  away: boolean;
}

export function paused(d: Drift, now: number, h: Holds): boolean {
  return h.still || d.hover || now < d.resumeAt || h.reduced || h.hidden || h.dialog || h.focused || h.away;
}

function moveBy(d: Drift, by: number) {
  d.pos += by;
  d.abs += by;
}

function wrap(d: Drift, loop: boolean) {
  if (loop) {
    if (d.period > 0) {
      const w = ((d.pos % d.period) + d.period) % d.period;
      // A goal moves with the wrap, so that a glide across the seam goes on.
      if (d.goal !== null) d.goal += w - d.pos;
      d.pos = w;
    }
  } else if (!d.dragging && d.goal === null) {
    const c = Math.min(Math.max(d.pos, 0), Math.max(0, d.max));
    d.abs += c - d.pos;
    d.pos = c;
  }
}

/**
 * One animation frame of `dtMs`; answers whether the ribbon is nearly still (no speed to speak of,
 * no goal, no drag).
 */
export function step(d: Drift, dtMs: number, now: number, h: Holds, loop: boolean, p: number, speed = DRIFT_SPEED): boolean {
  const dt = Math.min(MAX_FRAME_S, Math.max(0, dtMs / 1000));
  const still = paused(d, now, h);
  if (!loop && !still && d.goal === null) {
    if (d.max <= 0) d.dir = 0;
    else if (d.pos >= d.max - 0.5 && d.dir !== -1) {
      d.dir = -1;
      d.resumeAt = now + END_WAIT_MS;
    } else if (d.pos <= 0.5 && d.dir !== 1) {
      d.dir = 1;
      d.resumeAt = now + END_WAIT_MS;
    }
  }
  const target = still || paused(d, now, h) ? 0 : speed * p * (loop ? 1 : d.dir);
  d.vel += (target - d.vel) * (1 - Math.exp(-dt * (d.fling ? EASE_FLING : EASE)));
  if (d.fling && Math.abs(d.vel) < FLING_END * p) d.fling = false;
  if (d.dragging) d.vel = 0;
  else if (d.goal !== null) {
    // The glide replaces the drift: what speed was left would carry the ribbon on past the goal.
    d.vel = 0;
    const by = (d.goal - d.pos) * (1 - Math.exp(-dt * GOAL_EASE));
    moveBy(d, by);
    if (Math.abs(d.goal - d.pos) < 0.5) {
      moveBy(d, d.goal - d.pos);
      d.goal = null;
    }
  } else moveBy(d, d.vel * dt);
  wrap(d, loop);
  return Math.abs(d.vel) < 0.05 && d.goal === null && !d.dragging;
}

/** The longest the ribbon sleeps between two whole-pixel steps (it notes dialogs and focus then). */
export const MAX_SLEEP_MS = 150;

/**
 * While the ribbon drifts on its own (no drag, goal, throw or pause), the time in ms until its
 * shown position, a whole pixel, changes next; null when it has to be stepped every frame. At 8
 * design pixels a second the ribbon moves a fraction of a pixel per frame: between two whole
 * pixels a frame would only show the same picture again.
 */
export function nextPixelIn(d: Drift, now: number, h: Holds, unit = 1): number | null {
  if (d.dragging || d.goal !== null || d.fling || paused(d, now, h)) return null;
  const v = d.vel;
  if (Math.abs(v) < 1) return null;
  const shown = shownPos(d, unit);
  const edge = v > 0 ? shown + unit / 2 : shown - unit / 2;
  return Math.min(MAX_SLEEP_MS, Math.max(0, ((edge - d.pos) / v) * 1000));
}

/**
 * Where the track is shown: the position to the nearest whole design pixel (`unit` screen pixels)
 * while the ribbon moves by itself, like every other picture of the page, which sits on the design
 * pixel grid; to the nearest screen pixel under the pointer's drag.
 */
export function shownPos(d: Drift, unit: number): number {
  if (d.dragging || !(unit > 1)) return Math.round(d.pos);
  return Math.round(d.pos / unit) * unit;
}

/** Steps a ribbon that slept `dtMs` in frame-sized steps, so that it moves as it would have frame by frame. */
export function stepSlept(d: Drift, dtMs: number, now: number, h: Holds, loop: boolean, p: number, speed = DRIFT_SPEED): boolean {
  let still = false;
  let left = Math.max(0, dtMs);
  do {
    const part = Math.min(left, MAX_FRAME_S * 1000);
    still = step(d, part, now - (left - part), h, loop, p, speed);
    left -= part;
  } while (left > 0);
  return still;
}

/** A wheel turn that the ribbon takes: moves it and holds drifting for 4 s. */
export function wheel(d: Drift, dx: number, dy: number, now: number, loop: boolean): void {
  const by = (Math.abs(dx) >= Math.abs(dy) ? dx : dy) * 0.8;
  moveBy(d, by);
  d.goal = null;
  d.resumeAt = Math.max(d.resumeAt, now + WHEEL_WAIT_MS);
  wrap(d, loop);
}

/** The hover ends or keyboard focus leaves: drifting waits a little. */
export function release(d: Drift, now: number, ms: number): void {
  d.resumeAt = Math.max(d.resumeAt, now + ms);
}

/**
 * The goal that brings a card (left edge `left`, width `w`, both in track pixels) into view with
 * `edge` pixels to spare, or null when it is inside already.
 */
export function goalFor(d: Drift, left: number, w: number, stripW: number, edge: number, loop: boolean): number | null {
  const bring = (at: number): number | null => {
    if (at < d.pos + edge) return at - edge;
    if (at + w > d.pos + stripW - edge) return at + w - stripW + edge;
    return null;
  };
  if (!loop) {
    const target = bring(left);
    return target === null ? null : Math.min(Math.max(target, 0), Math.max(0, d.max));
  }
  // In loop mode the card is also drawn one period on: take the nearer of the two.
  const places = d.period > 0 ? [left, left + d.period] : [left];
  let best: number | null = null;
  for (const at of places) {
    const target = bring(at);
    if (target === null) return null;
    if (best === null || Math.abs(target - d.pos) < Math.abs(best - d.pos)) best = target;
  }
  return best;
}

/** A drag move without loop: beyond the ends the ribbon follows at a quarter of the pointer. */
export function dragTo(d: Drift, wanted: number, loop: boolean): void {
  d.vel = 0;
  d.fling = false;
  let next = wanted;
  if (!loop) {
    if (wanted < 0) next = wanted / 4;
    else if (wanted > d.max) next = d.max + (wanted - Math.max(0, d.max)) / 4;
  }
  moveBy(d, next - d.pos);
  wrap(d, loop);
}

/** After a drag: a throw with the pointer's velocity (px per ms), or a glide back into range. */
export function letGo(d: Drift, velocityPxMs: number, now: number, loop: boolean, reduced: boolean): void {
  d.dragging = false;
  d.resumeAt = Math.max(d.resumeAt, now + DRAG_WAIT_MS);
  if (!loop && (d.pos < 0 || d.pos > d.max)) {
    d.goal = Math.min(Math.max(d.pos, 0), Math.max(0, d.max));
    return;
  }
  if (reduced) return;
  d.vel = velocityPxMs * 1000;
  d.fling = true;
}
