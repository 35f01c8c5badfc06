// A pet on a fake clock for the controller's tests: a plain state, a page view made of values,
// timers run by hand and actions that record what they were started with.
import { REST_POSE, type ActionParams, type FxLayer, type PetAction, type PetState, type PetWorld, type Point } from "../types";
import type { BrainDeps } from "./controller";
import { makeBrain } from "./controller";
import { freshMemory } from "./memory";
import type { PageView, Rect } from "./page-view";

export function rect(left: number, top: number, width: number, height: number): Rect {
  return { left, top, width, height, right: left + width, bottom: top + height };
}

export function fakeState(): PetState & { said: [string, number | undefined][]; icons: string[] } {
  const fx: FxLayer = { add() {}, burst() {}, step() {}, render() {}, resize() {}, busy: false, draw: null, dispose() {} };
  const s = {
    u: 2, W: 1000, H: 600, top: 50, ax: 0, ay: 0, ox: 0, oy: 0, home: { x: 0, y: 0 },
    want: { ...REST_POSE }, snap: false, look: 1, face: null, spinAt: 12, item: null, itemRot: 0, itemSize: 1,
    hidden: false, clip: null, fx, carry: null, reduce: false, nick: "Zimmelo", next: [], settle: false,
    lookOk: true, em: null, em2: null, prop: null, lookAt: null, eyesShut: false,
    said: [] as [string, number | undefined][], icons: [] as string[],
    ptr: null as Point | null,
    pointer() {
      return this.ptr;
    },
    headTop() {
      return { x: this.ax, y: this.ay - 40 };
    },
    mouth() {
      return { x: this.ax, y: this.ay - 30 };
    },
    hand() {
      return { x: this.ax, y: this.ay - 15 };
    },
    shoulder() {
      return { x: this.ax, y: this.ay - 20 };
    },
    center() {
      return { x: this.ax, y: this.ay - 20 };
    },
    eye() {
      return { x: this.ax, y: this.ay - 32 };
    },
    butt() {
      return { x: this.ax, y: this.ay - 10 };
    },
    emote(icon: string) {
      this.icons.push(icon);
    },
    say(text: string, ms?: number) {
      this.said.push([text, ms]);
    },
  };
  return s as PetState & typeof s;
}

export interface Started {
  name: string;
  params: ActionParams | undefined;
}

/** A scripted action: runs `len` seconds (Infinity: until stopped), then asks for `next`. */
export interface Script {
  len?: number;
  kind?: "entry" | "idle" | "react";
  open?: boolean;
  next?: string[];
  settle?: boolean;
  throws?: boolean;
}

export function fakePet(o: {
  mascot?: boolean;
  view?: Partial<PageView>;
  deps?: Partial<BrainDeps>;
  scripts?: Record<string, Script>;
  /** Names that resolve to nothing. */
  missing?: string[];
  random?: () => number;
  hour?: number;
} = {}) {
  let now = 100_000;
  let wall = Date.UTC(2026, 5, 1, 12);
  const timers: { at: number; cb: () => void; dead: boolean }[] = [];
  const started: Started[] = [];
  const ended: string[] = [];
  const logs: unknown[][] = [];
  const s = fakeState();
  const memory = freshMemory();
  const view: PageView = {
    screen: () => "home",
    userName: () => "",
    intro: () => false,
    cardShown: () => true,
    profiles: () => [],
    pings: () => ({}),
    serverState: () => "on",
    game: () => "",
    gameServer: () => "",
    news: () => null,
    rot: () => null,
    card: () => null,
    viewer: () => null,
    focus: () => ({ kind: null, box: null, el: null }),
    ...o.view,
  };
  const world = {} as PetWorld;
  let gone = 0;
  const saved: Point[] = [];
  const gifts: unknown[] = [];
  const resolve = (name: string, params: ActionParams | undefined): PetAction | null => {
    if (o.missing?.includes(name)) return null;
    const sc: Script = o.scripts?.[name] ?? {};
    const kind = sc.kind ?? (name.startsWith("exit:") || ["pearl", "peek", "spider", "dash"].includes(name) ? "entry" : "idle");
    started.push({ name, params });
    return {
      id: name,
      kind,
      open: sc.open ?? kind === "idle",
      update(st, t) {
        if (sc.throws) throw new Error("boom");
        if (t >= (sc.len ?? 1)) {
          if (sc.next) st.next = [...sc.next];
          if (sc.settle) st.settle = true;
          return false;
        }
        return true;
      },
      end() {
        ended.push(name);
      },
    };
  };
  const deps: BrainDeps = {
    s,
    mascot: o.mascot ?? false,
    view,
    memory,
    world,
    now: () => now,
    wall: () => wall,
    hour: () => o.hour ?? 12,
    random: o.random ?? (() => 0.5),
    P: () => 2,
    season: () => null,
    after(ms, cb) {
      const t = { at: now + ms, cb, dead: false };
      timers.push(t);
      return () => void (t.dead = true);
    },
    seen: 0,
    place: () => null,
    savePlace: (p) => void saved.push(p),
    cue: () => null,
    hasFigure: true,
    overFigure: () => false,
    foods: ["apple", "bread"],
    dropHold() {},
    gone: () => void gone++,
    giftChanged: (g) => void gifts.push(g && { ...g }),
    resolve,
    log: (...a) => void logs.push(a),
    ...o.deps,
  };
  const brain = makeBrain(deps);
  /** Moves the clock on, firing due timers and stepping frames of `frame` ms. */
  function advance(ms: number, frame = 50) {
    const end = now + ms;
    while (now < end) {
      now = Math.min(end, now + frame);
      wall += frame;
      for (const t of timers.filter((x) => !x.dead && x.at <= now)) {
        t.dead = true;
        t.cb();
      }
      brain.step(frame / 1000);
    }
  }
  return {
    brain, s, memory, started, ended, logs, saved, gifts, deps,
    get gone() {
      return gone;
    },
    get now() {
      return now;
    },
    advance,
    names: () => started.map((x) => x.name),
  };
}
