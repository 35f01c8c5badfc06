// Test fixtures for the entries, exits and families: a pet state with a recording particle layer,
// speech and icon recorders, an emote kit whose loads arrive (or fail) when told, and a driver that
// runs an action frame by frame the way the pet's loop does.
import type { BurstOptions, Emote, EmoteProps, FxLayer, Particle, ParticleKind, PetAction, PetState, PetWorld, Point, SceneDraw } from "../types";
import { REST_POSE } from "../types";
import type { ChestPart, DrawOptions, EmoteSource, PetKit, Picture } from "./entries-kit";

export interface Burst {
  kind: ParticleKind;
  x: number;
  y: number;
  n: number;
  o: BurstOptions;
  t: number;
}

export interface FakeFx extends FxLayer {
  adds: (Partial<Particle> & { kind: ParticleKind; t: number })[];
  bursts: Burst[];
  now: number;
  /** Particles of a kind added or burst (optionally in a time window). */
  count(kind: ParticleKind, from?: number, to?: number): number;
}

export function fakeFx(): FakeFx {
  const fx: FakeFx = {
    adds: [],
    bursts: [],
    now: 0,
    draw: null as SceneDraw | null,
    busy: false,
    add(p) {
      fx.adds.push({ ...p, t: fx.now });
    },
    burst(kind, x, y, n, o = {}) {
      fx.bursts.push({ kind, x, y, n, o, t: fx.now });
    },
    step() {},
    render() {},
    resize() {},
    dispose() {},
    count(kind, from = -Infinity, to = Infinity) {
      const inside = (t: number) => t >= from - 1e-9 && t <= to + 1e-9;
      return (
        fx.adds.filter((p) => p.kind === kind && inside(p.t)).length +
        fx.bursts.filter((b) => b.kind === kind && inside(b.t)).reduce((a, b) => a + b.n, 0)
      );
    },
  };
  return fx;
}

export interface Fake extends PetState {
  fx: FakeFx;
  said: { text: string; ms: number | undefined; t: number }[];
  icons: { icon: string; t: number }[];
}

/** A pet 2 px per model pixel in a 1000 x 600 window, home at (900, 590): the right quarter. */
export function fakeState(o: Partial<Omit<PetState, "fx">> = {}): Fake {
  const fx = fakeFx();
  const s: Fake = {
    u: 2, W: 1000, H: 600, top: 50, ax: 900, ay: 590, ox: 0, oy: 0, home: { x: 900, y: 590 },
    want: { ...REST_POSE }, snap: false, look: 0, face: null, spinAt: 12, item: null, itemRot: 0,
    itemSize: 1, hidden: false, clip: null, fx, carry: null, reduce: false, nick: "", next: [],
    settle: false, lookOk: true, em: null, em2: null, prop: null, lookAt: null, eyesShut: false,
    said: [], icons: [],
    pointer: () => null,
    headTop: () => at(s, 0, -24),
    mouth: () => at(s, 0, -18),
    hand: (side) => at(s, side === "r" ? -5 : 5, -8),
    shoulder: (side) => at(s, side === "r" ? -5 : 5, -14),
    center: () => at(s, 0, -10),
    eye: (side) => at(s, side * 2, -19),
    butt: () => at(s, 3, -6),
    emote(icon) {
      s.icons.push({ icon, t: fx.now });
    },
    say(text, ms) {
      s.said.push({ text, ms, t: fx.now });
    },
    ...o,
  } as Fake;
  return s;
}

function at(s: PetState, mx: number, my: number): Point {
  return { x: s.ax + s.ox + mx * s.u, y: s.ay + s.oy + my * s.u };
}

/** An emote record with the given ticks and root keyframes. */
export function fakeEmote(o: Partial<Emote> = {}): Emote {
  return { name: "", desc: "", loop: false, begin: 0, end: 40, back: 0, stop: 41, tracks: {}, ...o };
}

export interface KitCall {
  fn: string;
  args: unknown[];
  t: number;
}

export interface FakeKit extends PetKit {
  clock: { t: number };
  calls: KitCall[];
  loads: string[];
}

export interface KitOptions {
  emotes?: Record<string, Emote>;
  /** Seconds after the first request that a load answers (default 0.1). */
  delay?: number;
  /** Ids whose loads fail. */
  fail?: string[];
  /** Ids whose loads never answer. */
  hang?: string[];
  props?: Record<string, EmoteProps>;
  face?: number | null;
}

/** An emote kit on a clock the driver moves: every load answers `delay` s after it was asked. */
export function fakeKit(o: KitOptions = {}): FakeKit {
  const clock = { t: 0 };
  const calls: KitCall[] = [];
  const loads: string[] = [];
  const rec = (fn: string) => (...args: unknown[]) => {
    calls.push({ fn, args, t: clock.t });
  };
  const delay = o.delay ?? 0.1;
  const kit: FakeKit = {
    clock, calls, loads,
    handle(id): EmoteSource {
      let asked = -1;
      const due = () => asked >= 0 && clock.t >= asked + delay - 1e-9;
      return {
        get() {
          if (asked < 0) {
            asked = clock.t;
            loads.push(id);
          }
          if (o.fail?.includes(id) || o.hang?.includes(id) || !due()) return null;
          return o.emotes?.[id] ?? fakeEmote();
        },
        get failed() {
          return !!o.fail?.includes(id) && due();
        },
      };
    },
    tick(e, sec) {
      const t = sec * 20;
      const L = Math.max(1, e.end - e.back + 1);
      if (e.loop && e.end - e.back > 2 && t > e.end) return e.back + ((t - e.back) % L);
      return Math.min(t, Math.max(e.end, e.stop));
    },
    playTime(id, e) {
      const p = kit.props(id);
      if (e.loop && e.end - e.back > 2) return p.dur ?? 8;
      return Math.max(e.end, Math.min(e.stop, e.end + 2)) / 20 + (p.hold ?? 0.3);
    },
    props: (id) => o.props?.[id] ?? {},
    face: () => o.face ?? null,
    item: (name) => ({ name }) as unknown as Picture,
    chest: (part: ChestPart) => ({ part }) as unknown as Picture,
    cart: () => ({ cart: true }) as unknown as Picture,
    drawPicture: rec("drawPicture") as (ctx: CanvasRenderingContext2D, img: Picture | null, x: number, y: number, w: number, h: number, o?: DrawOptions) => void,
    drawRails: rec("drawRails"),
    drawPortal: rec("drawPortal"),
    drawChain: rec("drawChain"),
  };
  return kit;
}

/** A world with a seeded random stream (a fixed value when a number is given). */
export function fakeWorld(random: number | (() => number) = 0.5): PetWorld {
  const rnd = typeof random === "number" ? () => random : random;
  return {
    now: () => 0,
    random: rnd,
    entrySide: () => 1,
    pick: () => [],
    land() {},
    flight() {
      throw new Error("no flight in these tests");
    },
  };
}

export interface Frame {
  t: number;
  hidden: boolean;
  ax: number;
  ay: number;
  oy: number;
  clip: number | null;
  face: number | null;
  eyesShut: boolean;
  look: number;
  prop: string | null;
  em: PetState["em"];
  em2: PetState["em2"];
  want: PetState["want"];
  snap: boolean;
  drawn: KitCall[];
}

export interface Run {
  /** The action's time at the frame that answered false (Infinity when it ran out of frames). */
  end: number;
  frames: Frame[];
  /** The first frame at or after t. */
  at(t: number): Frame;
}

/**
 * Runs an action at a fixed step, resetting the per-frame fields first as the pet's loop does, and
 * calling its scene drawing each frame. Stops when the action answers false or after `max` s.
 */
export function drive(a: PetAction, s: Fake, kit: FakeKit | null, o: { dt?: number; max?: number } = {}): Run {
  const dt = o.dt ?? 1 / 60;
  const max = o.max ?? 30;
  const frames: Frame[] = [];
  let t = 0;
  let end = Infinity;
  const ctx = {} as CanvasRenderingContext2D;
  while (t < max) {
    t += dt;
    s.fx.now = t;
    if (kit) kit.clock.t = t;
    Object.assign(s.want, REST_POSE);
    s.snap = false;
    s.look = 0;
    s.face = null;
    s.spinAt = 12;
    s.hidden = false;
    s.clip = null;
    s.item = null;
    s.em = null;
    s.em2 = null;
    s.prop = null;
    s.lookAt = null;
    s.eyesShut = false;
    const go = a.update(s, t, dt);
    const before = kit ? kit.calls.length : 0;
    s.fx.draw?.(ctx, ctx);
    frames.push({
      t, hidden: s.hidden, ax: s.ax, ay: s.ay, oy: s.oy, clip: s.clip, face: s.face, eyesShut: s.eyesShut,
      look: s.look, prop: s.prop, em: s.em, em2: s.em2, want: { ...s.want }, snap: s.snap,
      drawn: kit ? kit.calls.slice(before) : [],
    });
    if (!go) {
      end = t;
      break;
    }
  }
  return {
    end,
    frames,
    at(x) {
      return frames.find((f) => f.t >= x - 1e-9) ?? frames[frames.length - 1];
    },
  };
}
