// A pet without a page for the action tests: a PetState whose particle layer, speech and icons
// record what they are given, a world with a seeded random source and a scripted flight, and a
// runner that drives one action the way the controller does, frame by frame on a fixed step.
import type {
  ActionParams, BurstOptions, Carry, FxLayer, Particle, ParticleKind, PetAction, PetPose, PetState, PetWorld, Point,
  SceneDraw,
} from "../types";
import { REST_POSE } from "../types";

export interface Recording {
  t: number;
  says: { t: number; text: string; ms: number | undefined }[];
  icons: { t: number; name: string }[];
  adds: { t: number; p: Partial<Particle> & { kind: ParticleKind; x: number; y: number } }[];
  bursts: { t: number; kind: ParticleKind; x: number; y: number; n: number; o?: BurstOptions }[];
}

export interface Fake {
  s: PetState;
  rec: Recording;
  /** The pointer the state reports; null: none. */
  pointer: { at: Point | null };
}

/** A 1000 x 600 window, u = 3.8 (a design pixel of 2), the pet standing at home at (800, 560). */
export function fakePet(o: Partial<Pick<PetState, "ax" | "ay" | "W" | "H" | "u" | "nick" | "lookOk">> & { home?: Point } = {}): Fake {
  const rec: Recording = { t: 0, says: [], icons: [], adds: [], bursts: [] };
  const pointer = { at: null as Point | null };
  let draw: SceneDraw | null = null;
  const fx: FxLayer = {
    add: (p) => void rec.adds.push({ t: rec.t, p }),
    burst: (kind, x, y, n, opt) => void rec.bursts.push({ t: rec.t, kind, x, y, n, o: opt }),
    step: () => {},
    render: () => {},
    resize: () => {},
    get busy() {
      return draw !== null;
    },
    get draw() {
      return draw;
    },
    set draw(d) {
      draw = d;
    },
    dispose: () => {},
  };
  const u = o.u ?? 3.8;
  const at = (dx: number, dy: number): Point => ({ x: s.ax + s.ox + dx * u, y: s.ay + s.oy - dy * u });
  const s: PetState = {
    u, W: o.W ?? 1000, H: o.H ?? 600, top: 25 * u,
    ax: o.ax ?? 800, ay: o.ay ?? 560, ox: 0, oy: 0,
    home: o.home ?? { x: o.ax ?? 800, y: o.ay ?? 560 },
    want: { ...REST_POSE }, snap: false, look: 0, face: null, spinAt: 12,
    item: null, itemRot: 0, itemSize: 1, hidden: false, clip: null, fx, carry: null, reduce: false,
    nick: o.nick ?? "Steve", next: [], settle: false, lookOk: o.lookOk ?? true,
    em: null, em2: null, prop: null, lookAt: null, eyesShut: false,
    pointer: () => pointer.at,
    headTop: () => at(0, 20),
    mouth: () => at(0, 14),
    hand: (side) => at(side === "r" ? -5 : 5, 8),
    shoulder: (side) => at(side === "r" ? -5 : 5, 13),
    center: () => at(0, 10),
    eye: (side) => at(2.2 * side, 16),
    butt: () => at(0, 5),
    emote: (name) => void rec.icons.push({ t: rec.t, name }),
    say: (text, ms) => void rec.says.push({ t: rec.t, text, ms }),
  };
  return { s, rec, pointer };
}

/** A seeded random source (the same numbers on every run). */
export function seeded(seed = 1): () => number {
  let r = seed >>> 0;
  return () => {
    r = (Math.imul(r, 1103515245) + 12345) >>> 0;
    return (r >>> 8) / 0x1000000;
  };
}

export interface FakeWorld extends PetWorld {
  flights: { carry: Carry; ground?: number }[];
  picks: string[];
}

/** A world whose pools answer "<pool>-pick" and whose flights land after 1 s from 50 px up. */
export function fakeWorld(rec: Recording, o: { random?: () => number; phrases?: readonly string[] } = {}): FakeWorld {
  const w: FakeWorld = {
    flights: [],
    picks: [],
    now: () => rec.t,
    random: o.random ?? seeded(7),
    entrySide: () => -1,
    pick: (pool) => {
      w.picks.push(pool);
      return [`${pool}-pick`];
    },
    land: () => {},
    flight: (_s, carry, fo) => {
      w.flights.push({ carry, ground: fo?.ground });
      let t0 = -1;
      return {
        id: "fly", kind: "react", open: true,
        update: (st, t) => {
          if (t0 < 0) t0 = t;
          if (t - t0 < 1) {
            st.oy = -50;
            return true;
          }
          st.oy = 0;
          (fo?.onLand ?? w.land)(st, 50, carry);
          return false;
        },
      };
    },
    ...(o.phrases ? { phrases: o.phrases } : {}),
  };
  return w;
}

export interface Frame {
  t: number;
  want: PetPose;
  ax: number;
  ay: number;
  ox: number;
  oy: number;
  item: string | null;
  itemSize: number;
  eyesShut: boolean;
  face: number | null;
  lookAt: Point | null;
  look: number;
  prop: string | null;
  draw: boolean;
  em: { tick: number; w: number } | null;
  spinAt: number;
  snap: boolean;
  settle: boolean;
}

export interface Run {
  /** The clock of the frame whose update answered false (Infinity when it never did). */
  end: number;
  frames: Frame[];
}

/** The frame whose clock is nearest `t`. */
export const frameAt = (r: Run, t: number): Frame =>
  r.frames.reduce((a, b) => (Math.abs(b.t - t) < Math.abs(a.t - t) ? b : a));

/**
 * Drives an action as the controller does: per-frame fields reset, clock advanced by dt, update;
 * `end` runs when it answers false or `limit` seconds have passed. `each` runs before every frame.
 */
export function drive(
  a: PetAction, f: Fake, o: { dt?: number; limit?: number; each?: (t: number) => void } = {},
): Run {
  const dt = o.dt ?? 1 / 60;
  const limit = o.limit ?? 30;
  const { s, rec } = f;
  const frames: Frame[] = [];
  let t = 0;
  let end = Infinity;
  while (t < limit) {
    Object.assign(s.want, REST_POSE);
    Object.assign(s, {
      snap: false, look: 0, face: null, spinAt: 12, item: null, itemRot: 0, itemSize: 1, em: null, em2: null,
      clip: null, prop: null, lookAt: null, eyesShut: false, next: [], settle: false,
    });
    t += dt;
    rec.t = t;
    o.each?.(t);
    const go = a.update(s, t, dt);
    frames.push({
      t, want: { ...s.want }, ax: s.ax, ay: s.ay, ox: s.ox, oy: s.oy, item: s.item, itemSize: s.itemSize,
      eyesShut: s.eyesShut, face: s.face, lookAt: s.lookAt, look: s.look, prop: s.prop, draw: s.fx.draw !== null,
      em: s.em ? { tick: s.em.tick, w: s.em.w } : null, spinAt: s.spinAt, snap: s.snap, settle: s.settle,
    });
    if (!go) {
      end = t;
      break;
    }
  }
  a.end?.(s);
  return { end, frames };
}

export type { ActionParams };
