// The pet's frame loop: one callback per animation frame while the pet can be seen, 60 frames a
// second while something moves and 30 otherwise, a capped time step, the window's jolt and quake,
// home kept up to date, the action or the standing rules, then the drawing. Mounting attaches the
// page listeners; unmounting removes every one of them.
import { REST_POSE, isSleep, type Point } from "../types";
import type { BodyData, BodyEnv, BodyHost } from "./host";
import { hold_start as holdStartOn, isHold } from "./hold";
import { noAction } from "./home";
import { figureRect, held, hitTest, inTheAir, makeHandlers, mayGrab, nearCentre } from "./input";
import { joltActive, joltPose, makeSpring, makeWindowMotion, springStep, windowStep, type Spring } from "./physics";

/** The longest time step (s). */
export const DT_MAX = 0.05;
/** Frame rates of a busy (or hovered) pet and of a quiet one. */
export const FPS_BUSY = 60;
export const FPS_QUIET = 30;
/** A window resize (or design pixel change) counts as resizing for this long (ms). */
export const RESIZE_MS = 700;
/** The window shakes the pet for this long after it last moved fast (ms). */
export const QUAKE_AFTER_FAST_MS = 350;
/** Home is recomputed this often (ms), and every frame while resizing. */
export const HOME_EVERY_MS = 400;
/** How often the window's position is read from the page while no moved event has told it (ms). */
export const SCREEN_READ_MS = 500;
/** The pointer keeps the loop busy this long after it moved (ms). */
export const POINTER_BUSY_MS = 1000;

/** The attribute by which the page's window dragging leaves an element alone. */
export const NO_DRAG = "data-no-drag";

export const NO_POSITION_LINE = "pet: window position unknown; no jolt";

export interface PetBody {
  /** Attaches the listeners and starts the loop. */
  mount(): void;
  /** Removes every listener and stops asking for frames. */
  unmount(): void;
  /** Resumes a paused loop. */
  loop_wake(): void;
  hold_start(point: Point, part: string | null): void;
  /** The last pointer position, or null (none after it left the document). */
  pointer(): Point | null;
  held(): boolean;
  hot(): boolean;
  /** Time of the last pointer move, press or key press (ms, `env.now`). */
  lastInput(): number;
  resizing(): boolean;
  hitTest(x: number, y: number): string | null;
  mayGrab(): boolean;
  readonly jolt: Readonly<Spring>;
  /** The loop's record, for the controller and for tests. */
  readonly data: Readonly<BodyData>;
}

/** The body's frame loop and input over the controller `host` in the page `env`. */
export function makeLoop(host: BodyHost, env: BodyEnv): PetBody {
  const s = host.s;
  const jolt = makeSpring();
  const motion = makeWindowMotion();
  const d: BodyData = {
    hot: false, press: null, pointer: null, trail: [], lastInput: env.now(), paused: false, resync: false,
    lastFrame: -Infinity, lastDt: env.now(), moved: null, fastAt: -Infinity, resizeAt: -Infinity,
    lastU: 0, homeAt: -Infinity, fall: 0, noPosition: false,
  };
  let rafId = 0;
  let mounted = false;
  let lastPos: Point | null = null;
  // The loop paused since its last frame.
  let stalled = false;
  const undo: (() => void)[] = [];

  const request = () => {
    if (mounted && !rafId) rafId = env.raf(frame);
  };
  const resizingAt = (now: number) => now - d.resizeAt < RESIZE_MS;
  const shaking = (now: number) => resizingAt(now) || now - d.fastAt < QUAKE_AFTER_FAST_MS;

  /** The window's screen position as last read from the page, and when (ms). */
  let screenPos: Point | null = null;
  let screenAt = -Infinity;

  function windowPos(now: number): Point | null {
    const dpr = env.win.devicePixelRatio || 1;
    if (d.moved) return { x: d.moved.x / dpr, y: d.moved.y / dpr };
    // Reading the position asks the shell's process, and it the display, every time: at every
    // frame that was most of what an idle pet cost. The shell's moved events tell each move of its
    // window; the page's own reading stands in until the first one, refreshed now and then.
    if (now - screenAt >= SCREEN_READ_MS || now < screenAt) {
      screenAt = now;
      const x = env.win.screenX ?? 0;
      const y = env.win.screenY ?? 0;
      // Where the display keeps window positions to itself both read 0 and no moved event comes.
      screenPos = x !== 0 || y !== 0 ? { x, y } : null;
    }
    return screenPos;
  }

  function holdStart(point: Point, part: string | null) {
    holdStartOn({ s, stop: () => host.stop(), start: (n, p) => host.start(n, p), pick: (p) => host.pick(p) }, point, part);
    d.press = null;
    d.hot = false;
    classes();
  }

  // The classes last handed to the host (none yet).
  let classesSet = false;
  let lastHot = false;
  let lastHeld = false;
  function classes() {
    const h = held(host);
    if (classesSet && d.hot === lastHot && h === lastHeld) return;
    classesSet = true;
    lastHot = d.hot;
    lastHeld = h;
    host.classes?.(d.hot, h);
  }

  function resetFrameState(acting: boolean) {
    Object.assign(s.want, REST_POSE);
    s.snap = false;
    s.look = acting ? 0 : 1;
    s.face = null;
    s.spinAt = 12;
    s.hidden = !host.entered();
    s.clip = null;
    s.item = null;
    s.em = null;
    s.em2 = null;
    s.prop = null;
    s.lookAt = null;
    s.itemRot = 0;
    s.itemSize = 1;
    s.eyesShut = false;
  }

  function frame(now: number) {
    rafId = 0;
    if (!mounted) return;
    if (env.doc.hidden) {
      // A hidden window is away too: what changed meanwhile is taken without a reaction.
      d.resync = true;
      d.paused = true;
      stalled = true;
      return;
    }
    const holding = held(host);
    if (env.away() && !holding && !host.leaving()) {
      d.resync = true;
      d.paused = true;
      stalled = true;
      return;
    }
    request();
    if (stalled) {
      // Where the window went while nobody saw it is no motion of it.
      stalled = false;
      motion.seen = false;
      lastPos = null;
    }
    d.paused = false;
    if (d.resync) {
      d.resync = false;
      host.resync();
    }

    const pos = windowPos(now);
    const posChanged = !!pos && !!lastPos && (pos.x !== lastPos.x || pos.y !== lastPos.y);
    const a = host.action();
    const busy =
      (!!a && !isSleep(a.id)) || holding || s.oy !== 0 || host.giftOut() || s.fx.busy ||
      (!!d.pointer && now - d.pointer.t < POINTER_BUSY_MS) || joltActive(jolt) || posChanged;
    const rate = busy || d.hot ? FPS_BUSY : FPS_QUIET;
    if (now - d.lastFrame < 1000 / rate - 1) return;
    const dt = Math.min(DT_MAX, Math.max(0, (now - d.lastDt) / 1000));
    d.lastFrame = now;
    d.lastDt = now;

    host.refresh();
    const u = s.u;
    if (d.lastU !== 0 && u !== d.lastU) d.resizeAt = now;
    d.lastU = u;
    const resizing = resizingAt(now);

    // The window's jolt: only where its position can be read.
    if (pos) {
      const m = windowStep(motion, pos.x, pos.y, dt);
      if (m.fast) d.fastAt = now;
      springStep(jolt, m.ax, m.ay, u, dt);
    } else if (!d.noPosition) {
      d.noPosition = true;
      host.log(NO_POSITION_LINE);
    }
    lastPos = pos;

    if (shaking(now) && host.entered() && !holding && !host.leaving()) {
      const run = host.action();
      if (!run || (run.open && run.kind === "idle")) host.start("quake", { until: () => shaking(env.now()) });
    }

    if (resizing || now - d.homeAt >= HOME_EVERY_MS) {
      const old = s.home;
      const home = host.home();
      if (resizing && host.entered() && !held(host) && Math.hypot(s.ax - old.x, s.ay - old.y) <= 4 * u) {
        s.ax += home.x - old.x;
        s.ay += home.y - old.y;
      }
      s.home = home;
      d.homeAt = now;
    }

    host.advance(dt);
    resetFrameState(!!host.action());

    if (host.action()) host.stepAction(dt);
    else if (host.entered() && !held(host)) {
      const next = noAction(s, d, dt, resizing, host.placed());
      if (next) host.start(next);
    }
    host.triggers(dt);
    if (d.pointer) {
      if (inTheAir(host)) d.hot = nearCentre(host, d.pointer);
      // A figure that moved from under a still pointer must not keep taking presses there.
      else if (d.hot) d.hot = mayGrab(host) && !held(host) && hitTest(host, jolt, d.pointer.x, d.pointer.y) !== null;
    }

    if (joltActive(jolt) && !held(host)) joltPose(s.want, jolt, u);
    host.draw(dt, jolt);
    s.fx.step(dt);
    s.fx.render(u);
    classes();
  }

  function loop_wake() {
    // The dt clock restarts only after a pause: a running loop keeps its own step.
    if (d.paused) {
      d.paused = false;
      d.lastDt = env.now();
    }
    request();
  }

  const h = makeHandlers({
    host, d, jolt, now: () => env.now(), wake: loop_wake, holdStart,
    resized: () => {
      d.resizeAt = env.now();
    },
  });

  function on(t: BodyEnv["win"] | BodyEnv["doc"], type: string, fn: (e: never) => void, o?: AddEventListenerOptions) {
    const l = fn as (e: Event) => void;
    t.addEventListener(type, l, o);
    undo.push(() => t.removeEventListener(type, l, o));
  }

  return {
    mount() {
      if (mounted) return;
      mounted = true;
      d.lastInput = env.now();
      d.lastDt = env.now();
      // A press on the figure that the pet does not take must not start a window drag either.
      host.element?.()?.setAttribute(NO_DRAG, "");
      const { win, doc } = env;
      on(win, "pointermove", (e: PointerEvent) => (h.move(e), classes()), { passive: true });
      on(win, "pointerdown", (e: PointerEvent) => (h.down(e), classes()), { capture: true });
      on(win, "pointerup", (e: PointerEvent) => (h.up(e), classes()));
      on(win, "pointercancel", () => (h.up(), classes()));
      on(win, "keydown", () => h.key());
      on(win, "resize", () => h.resize());
      on(win, "focus", () => h.focus());
      on(doc, "pointerout", (e: PointerEvent) => (h.out(e), classes()));
      on(doc, "visibilitychange", () => loop_wake());
      undo.push(env.onBack(() => loop_wake()));
      if (env.onMoved) {
        let gone = false;
        let off: (() => void) | null = null;
        const got = env.onMoved((p) => {
          d.moved = { x: p.x, y: p.y };
          loop_wake();
        });
        const keep = (f: () => void) => {
          if (gone) f();
          else off = f;
        };
        if (typeof got === "function") keep(got);
        else got.then(keep, () => {});
        undo.push(() => {
          gone = true;
          off?.();
        });
      }
      request();
    },
    unmount() {
      mounted = false;
      if (rafId) env.caf(rafId);
      rafId = 0;
      while (undo.length) undo.pop()!();
    },
    loop_wake,
    hold_start: holdStart,
    pointer: () => (d.pointer ? { x: d.pointer.x, y: d.pointer.y } : null),
    held: () => held(host),
    hot: () => d.hot,
    lastInput: () => d.lastInput,
    resizing: () => resizingAt(env.now()),
    hitTest: (x, y) => hitTest(host, jolt, x, y),
    mayGrab: () => mayGrab(host),
    jolt,
    data: d,
  };
}

export { figureRect, isHold };
