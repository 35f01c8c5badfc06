// The pet under the pointer: which body part a point hits, when the pet may be grabbed, and the
// page events that press, drag, release and wake it. A press off the figure is left to the page.
import type { Point } from "../types";
import type { BodyData, BodyHost } from "./host";
import { isHold } from "./hold";
import { trailPush, trailVelocity, type Spring } from "./physics";
import { mergedMoves } from "../../ui/drag";

/** The figure's canvas in design pixels, and the floor's depth in it. */
export const FIGURE_W = 100;
export const FIGURE_H = 104;
export const FIGURE_FLOOR = 86;
/** A pointer farther than this (px) from a pressed point turns the press into a hold. */
export const DRAG_START_PX = 5;
/** A pet in the air can be caught within this many units of its centre. */
export const CATCH_RADIUS = 16;

/** The design pixel from the unit. */
export const designPx = (u: number): number => u / 1.9;

/** The figure's canvas rectangle (top left, CSS px, to the nearest pixel) from the state. */
export function figureRect(host: BodyHost, jolt: Readonly<Spring>): { left: number; top: number; w: number; h: number } {
  const s = host.s;
  const P = designPx(s.u);
  const placed = host.figure()?.placed?.();
  const left = placed ? placed.left : Math.round(s.ax + s.ox + 0.5 * jolt.x - 50 * P);
  const top = placed ? placed.top : Math.round(s.ay + s.oy + Math.min(0, jolt.y) - FIGURE_FLOOR * P);
  return { left, top, w: FIGURE_W * P, h: FIGURE_H * P };
}

/** The body part under a window point, or null (no figure, hidden, or off its canvas). */
export function hitTest(host: BodyHost, jolt: Readonly<Spring>, x: number, y: number): string | null {
  const fig = host.figure();
  if (!fig || host.s.hidden) return null;
  const r = figureRect(host, jolt);
  if (x < r.left || y < r.top || x >= r.left + r.w || y >= r.top + r.h) return null;
  return fig.part(x, y);
}

/** The pet may be grabbed: present, shown, and doing nothing or something open. */
export function mayGrab(host: BodyHost): boolean {
  const a = host.action();
  return host.entered() && !host.s.hidden && (!a || a.open === true);
}

export const held = (host: BodyHost): boolean => {
  const a = host.action();
  return isHold(a) && a.holding;
};

export const inTheAir = (host: BodyHost): boolean => {
  const id = host.action()?.id;
  return id === "fly" || id === "drop";
};

/** Within the catch radius of the figure's centre. */
export function nearCentre(host: BodyHost, p: Point): boolean {
  const c = host.s.center();
  return Math.hypot(p.x - c.x, p.y - c.y) <= CATCH_RADIUS * host.s.u;
}

export interface InputCtx {
  host: BodyHost;
  d: BodyData;
  jolt: Spring;
  now(): number;
  wake(): void;
  holdStart(point: Point, part: string | null): void;
  /** The window was resized. */
  resized(): void;
}

/**
 * When a pointer event happened (ms): its own time stamp, which the browser takes from the
 * system's input event, so that a page too busy to handle moves as they come still sees how fast
 * the pointer went; the time it is handled when it carries none. The stamp is taken as it is, not
 * held to the page clock: WebKitGTK's stamps run some tens of ms ahead of `performance.now()`, and
 * holding them to it would replace a throw's own timing with the page's handling of it. The trail
 * and the release both use stamps, so only their differences count.
 */
export function eventTime(e: Pick<Event, "timeStamp">, now: number): number {
  const t = e.timeStamp;
  return Number.isFinite(t) && t > 0 ? t : now;
}

/** The handlers of the page events the pet listens to. */
export function makeHandlers(c: InputCtx) {
  const { host, d } = c;
  const input = () => {
    d.lastInput = c.now();
    c.wake();
  };
  const stop = (e: Event) => {
    e.stopPropagation();
    e.preventDefault();
  };
  return {
    move(e: PointerEvent) {
      input();
      const t = c.now();
      const x = e.clientX;
      const y = e.clientY;
      d.pointer = { x, y, t };
      for (const m of mergedMoves(e)) trailPush(d.trail, m.clientX, m.clientY, eventTime(m, t));
      host.wake("move");
      if (held(host) || host.giftDragged()) return;
      if (d.press && Math.hypot(x - d.press.x, y - d.press.y) > DRAG_START_PX) {
        const p = d.press;
        c.holdStart({ x: p.x, y: p.y }, p.part);
        return;
      }
      d.hot = mayGrab(host) && hitTest(host, c.jolt, x, y) !== null;
      host.circle(x, y);
    },
    out(e: PointerEvent) {
      if (e.relatedTarget) return;
      d.pointer = null;
      d.hot = false;
    },
    down(e: PointerEvent) {
      input();
      host.wake("press");
      if (e.button !== 0) return;
      const p = { x: e.clientX, y: e.clientY };
      if (inTheAir(host) && nearCentre(host, p)) {
        stop(e);
        c.holdStart(p, null);
        return;
      }
      if (!d.hot || !mayGrab(host)) return;
      const part = hitTest(host, c.jolt, p.x, p.y);
      if (part === null) {
        d.hot = false;
        return;
      }
      stop(e);
      d.press = { x: p.x, y: p.y, part };
    },
    up(e?: Pick<Event, "timeStamp">) {
      const a = host.action();
      const press = d.press;
      d.press = null;
      if (held(host) && a?.release) {
        const now = c.now();
        const v = trailVelocity(d.trail, e ? eventTime(e, now) : now);
        a.release(v.vx, v.vy);
      } else if (press) {
        host.click(press.part);
      }
    },
    key() {
      input();
      host.wake("key");
    },
    resize() {
      c.resized();
      c.wake();
    },
    focus() {
      c.wake();
    },
  };
}
