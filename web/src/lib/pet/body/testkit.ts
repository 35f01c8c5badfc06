// Test fixtures for the body: a pet state with a recording particle layer, a small controller
// that runs actions the way the pet's controller does, and a fake page (clock, frames, events).
import { REST_POSE, type ActionParams, type Carry, type FxLayer, type PetAction, type PetState, type PetWorld, type Point } from "../types";
import { BODY } from "./actions";
import { land } from "./fall";
import type { BodyEnv, BodyHost, FigureHit, Target } from "./host";

export interface Burst {
  kind: string;
  x: number;
  y: number;
  n: number;
}

export function makeState(over: Partial<PetState> = {}): PetState & { bursts: Burst[] } {
  const bursts: Burst[] = [];
  const fx: FxLayer = {
    add() {},
    burst(kind, x, y, n) {
      bursts.push({ kind, x, y, n });
    },
    step() {},
    render() {},
    resize() {},
    busy: false,
    draw: null,
    dispose() {},
  };
  const u = 2;
  const s: PetState & { bursts: Burst[] } = {
    bursts,
    u, W: 800, H: 600, top: 25 * u, ax: 700, ay: 580, ox: 0, oy: 0, home: { x: 700, y: 580 },
    want: { ...REST_POSE }, snap: false, look: 1, face: null, spinAt: 12, item: null, itemRot: 0, itemSize: 1,
    hidden: false, clip: null, fx, carry: null, reduce: false, nick: "", next: [], settle: false, lookOk: true,
    em: null, em2: null, prop: null, lookAt: null, eyesShut: false,
    pointer: () => null,
    headTop: () => ({ x: s.ax + s.ox, y: s.ay + s.oy - 30 * s.u }),
    mouth: () => ({ x: s.ax, y: s.ay - 20 * s.u }),
    hand: () => ({ x: s.ax, y: s.ay - 10 * s.u }),
    shoulder: () => ({ x: s.ax, y: s.ay - 14 * s.u }),
    center: () => ({ x: s.ax + s.ox, y: s.ay + s.oy - 12 * s.u }),
    eye: () => ({ x: s.ax, y: s.ay - 22 * s.u }),
    butt: () => ({ x: s.ax, y: s.ay - 6 * s.u }),
    emote() {},
    say() {},
    ...over,
  };
  return s;
}

/** Picks the first entry's name of each pool, as a fixed stand-in for the weighted pick. */
export const POOL_FIRST: Record<string, string[]> = {
  landing: ["bump"],
  worstDizzy: ["sick"],
  afterAngry: ["sulk"],
  heldHead: ["hang"],
};

/** A world whose `land` is the body's own and whose picks are fixed. */
export function makeWorld(pools: Record<string, string[]> = POOL_FIRST): PetWorld {
  const w: PetWorld = {
    now: () => 0,
    random: () => 0.5,
    entrySide: () => 1,
    pick: (pool) => [...(pools[pool] ?? [])],
    land: (s, h, c) => land(s, h, c, w),
    flight: (_s: PetState, c: Carry) => BODY.fly(w, { carry: c }),
  };
  return w;
}

/** Runs an action frame by frame until it ends (or `maxS`); answers the seconds it ran. */
export function runAction(a: PetAction, s: PetState, dt = 1 / 60, maxS = 30, each?: (t: number) => void): number {
  let t = 0;
  for (;;) {
    t += dt;
    each?.(t);
    s.next = [];
    if (!a.update(s, t, dt)) return t;
    if (t > maxS) return Infinity;
  }
}

/** A recording event target: listeners by type and phase. */
export class FakeTarget implements Target {
  hidden = false;
  devicePixelRatio = 1;
  screenX = 0;
  screenY = 0;
  readonly listeners: { type: string; fn: (e: Event) => void; capture: boolean }[] = [];
  addEventListener(type: string, fn: (e: Event) => void, o?: boolean | AddEventListenerOptions) {
    this.listeners.push({ type, fn, capture: typeof o === "boolean" ? o : !!o?.capture });
  }
  removeEventListener(type: string, fn: (e: Event) => void, o?: boolean | EventListenerOptions) {
    const capture = typeof o === "boolean" ? o : !!o?.capture;
    const i = this.listeners.findIndex((l) => l.type === type && l.fn === fn && l.capture === capture);
    if (i >= 0) this.listeners.splice(i, 1);
  }
  fire(type: string, e: Partial<PointerEvent> = {}): FakeEvent {
    const ev = fakeEvent(e);
    for (const l of this.listeners.filter((x) => x.type === type)) l.fn(ev as unknown as Event);
    return ev;
  }
}

export type FakeEvent = Partial<PointerEvent> & { stopped: boolean; prevented: boolean };

function fakeEvent(e: Partial<PointerEvent>): FakeEvent {
  const ev: FakeEvent = {
    button: 0, clientX: 0, clientY: 0, relatedTarget: null, ...e, stopped: false, prevented: false,
  };
  ev.stopPropagation = () => void (ev.stopped = true);
  ev.preventDefault = () => void (ev.prevented = true);
  return ev;
}

/** A page with a hand-driven clock and animation frames. */
export function makePage() {
  let t = 1000;
  let next = 1;
  const frames = new Map<number, (t: number) => void>();
  const back: (() => void)[] = [];
  const moved: ((p: Point) => void)[] = [];
  let away = false;
  const win = new FakeTarget();
  const doc = new FakeTarget();
  const env: BodyEnv = {
    raf(cb) {
      frames.set(next, cb);
      return next++;
    },
    caf: (id) => void frames.delete(id),
    now: () => t,
    win,
    doc,
    away: () => away,
    onBack(cb) {
      back.push(cb);
      return () => void back.splice(back.indexOf(cb), 1);
    },
    onMoved(cb) {
      moved.push(cb);
      return () => void moved.splice(moved.indexOf(cb), 1);
    },
  };
  return {
    env, win, doc, back, moved,
    get pending() {
      return frames.size;
    },
    setAway(v: boolean) {
      away = v;
    },
    /** Advances the clock by `ms` and runs the frame asked for, if any. */
    frame(ms = 1000 / 60) {
      t += ms;
      const all = [...frames.values()];
      frames.clear();
      for (const cb of all) cb(t);
    },
    /** Advances the clock without a frame. */
    wait(ms: number) {
      t += ms;
    },
    now: () => t,
  };
}

/** A controller for the tests: resolves names through the body's table plus a few stand-ins. */
export function makeHost(s: PetState, extra: Record<string, (p?: ActionParams) => PetAction> = {}) {
  const world = makeWorld();
  let running: PetAction | null = null;
  let clock = 0;
  const queue: string[] = [];
  const log: string[] = [];
  const started: string[] = [];
  const clicks: string[] = [];
  const draws: number[] = [];
  let entered = true;
  let figure: FigureHit | null = {
    // The figure: a box 20u wide and 30u high standing on the anchor, its top third the head.
    part(x, y) {
      const u = s.u;
      const cx = s.ax + s.ox;
      const fy = s.ay + s.oy;
      if (Math.abs(x - cx) > 10 * u || y > fy || y < fy - 30 * u) return null;
      return y < fy - 20 * u ? "head" : "body";
    },
  };
  const resolve = (name: string, p?: ActionParams): PetAction | null =>
    extra[name]?.(p) ?? BODY[name]?.(world, p) ?? null;
  const start = (name: string, p?: ActionParams, keep = false): boolean => {
    const a = resolve(name, p);
    if (!a) return false;
    running?.end?.(s);
    if (!keep) queue.length = 0;
    running = a;
    clock = 0;
    started.push(name);
    return true;
  };
  const wakes: Array<Parameters<BodyHost["wake"]>[0]> = [];
  const host: BodyHost & { [k: string]: unknown } = {
    s,
    action: () => running,
    start,
    stop() {
      running?.end?.(s);
      running = null;
      queue.length = 0;
    },
    stepAction(dt) {
      if (!running) return;
      clock += dt;
      s.next = [];
      s.settle = false;
      if (running.update(s, clock, dt)) return;
      queue.unshift(...s.next);
      running.end?.(s);
      running = null;
      const n = queue.shift();
      if (n) start(n, undefined, true);
    },
    triggers() {},
    pick: (pool) => world.pick(pool),
    entered: () => entered,
    leaving: () => false,
    placed: () => false,
    giftOut: () => false,
    giftDragged: () => false,
    home: () => ({ ...s.home }),
    refresh() {},
    advance() {},
    resync() {
      log.push("resync");
    },
    wake: (what) => void wakes.push(what),
    circle() {},
    click: (part) => void clicks.push(part),
    figure: () => figure,
    draw: (dt) => void draws.push(dt),
    log: (line) => void log.push(line),
  };
  return {
    host, world, log, started, clicks, draws, queue, wakes,
    setEntered(v: boolean) {
      entered = v;
    },
    setFigure(f: FigureHit | null) {
      figure = f;
    },
  };
}
