// Reactions that follow something: the pointer (jump, touch, flip), a target or a tracked point
// (brag, watch, eyeon), a condition (cover, quake), home (pearlhome), or an emote (flip, sulk).
import type { ActionFactory, PetState, Point, SceneDraw, Side } from "../types";
import { clamp, dustPuff, easeInOutCubic, easeOutCubic, envelope, hump, lerp, ramp, standX } from "./curves";
import { EMOTES, action, beats, blend, events, paint, picture, squash, type EmoteSource } from "./idle-kit";

const dist = (a: Point, b: Point): number => Math.hypot(a.x - b.x, a.y - b.y);

/** The hand nearer a point. */
const nearerHand = (s: PetState, p: Point): Side => (dist(s.hand("r"), p) <= dist(s.hand("l"), p) ? "r" : "l");

/** Raises one arm sideways towards a point, by k. */
function reach(s: PetState, side: Side, p: Point, k: number): void {
  const sh = s.shoulder(side);
  const up = Math.atan2(sh.y - p.y, Math.max(1, Math.abs(p.x - sh.x)));
  const a = clamp(Math.PI / 2 + up, 0.3, 2.9);
  if (side === "r") blend(s, k, { raz: -a, ra: -0.25 });
  else blend(s, k, { laz: a, la: -0.25 });
}

const jump: ActionFactory = (w) => {
  const cling = w.random() < 0.2;
  let hop = -1;
  let height = 0;
  return action(
    "jump", "react",
    (s, t) => {
      const u = s.u;
      const k = Math.floor(t / 0.75);
      const ptr = s.pointer();
      if (k !== hop) {
        hop = k;
        // The head as it stands, without this hop's lift.
        const head = s.headTop();
        const standing = head.y - s.oy;
        const above = ptr && ptr.y < standing && Math.abs(ptr.x - head.x) <= 16 * u;
        if (k >= 3 || !ptr || !above) return false;
        height = clamp(standing - ptr.y, 4 * u, 18 * u);
      }
      const p = (t - k * 0.75) / 0.75;
      s.oy = -height * hump(p);
      const dx = ptr ? ptr.x - (s.ax + s.ox) : 0;
      s.ox = clamp(dx, -5 * u, 5 * u) * hump(p);
      s.look = 1;
      if (ptr) s.lookAt = ptr;
      const lean = clamp(dx / (20 * u), -1, 1);
      blend(s, 0.4 + 0.6 * hump(p), { laz: 2.5 + 0.3 * lean, raz: -2.5 + 0.3 * lean, rz: -0.15 * lean });
      if (cling && ptr && p >= 0.42 && p <= 0.62) {
        const head = s.headTop();
        if (Math.abs(head.x - ptr.x) <= 9 * u && Math.abs(head.y - ptr.y) <= 6 * u) {
          s.next = ["cling"];
          return false;
        }
      }
      return true;
    },
    (s) => {
      s.ox = 0;
      s.oy = 0;
    },
  );
};

const touch: ActionFactory = () => {
  let start: Point | null = null;
  let side: Side = "r";
  return action("touch", "react", (s, t) => {
    const p = s.pointer();
    if (!start) {
      if (!p) return false;
      start = p;
      side = nearerHand(s, p);
    }
    if (t < 1.2 && (!p || dist(p, start) > 30 * s.u)) {
      s.next = ["tsun"];
      return false;
    }
    const at = p ?? start;
    s.look = 1;
    s.lookAt = at;
    reach(s, side, at, envelope(t, 1.8, 0.3));
    return t < 1.8;
  });
};

const brag: ActionFactory = (_w, params) => {
  const target = (params?.target ?? null) as Point | null;
  const due = events();
  let side: Side = "r";
  return action("brag", "react", (s, t) => {
    if (!target) return false;
    if (due("side", 0, t)) side = nearerHand(s, target);
    if (due("say", 0.3, t)) s.say("Вот когда вырасту таким же крутым буду!", 3600);
    s.look = 1;
    s.lookAt = target;
    reach(s, side, target, envelope(t, 4.2, 0.35));
    return t < 4.2;
  });
};

const watch: ActionFactory = (_w, p) => {
  const text = typeof p?.text === "string" && p.text ? p.text : null;
  const track = typeof p?.track === "function" ? p.track : null;
  const until = typeof p?.until === "function" ? p.until : null;
  const due = events();
  return action("watch", "react", (s, t) => {
    if (text && due("say", 0, t)) s.say(text, 2600);
    const at = track?.() ?? null;
    if (at) {
      s.look = 1;
      s.lookAt = at;
      s.face = clamp((at.x - s.ax) / (40 * s.u), -1, 1) * 0.9;
    }
    const k = easeOutCubic(ramp(t, 0, 0.35));
    s.want.sit += k;
    // Every other 3 s one leg swings.
    if (Math.floor(t / 3) % 2 === 1) s.want.ll += 0.45 * Math.sin(t * 5) * k;
    return t < 1 || (until ? until() : t < 5);
  });
};

const cover: ActionFactory = (_w, p) => {
  const until = typeof p?.until === "function" ? p.until : null;
  return action("cover", "react", (s, t) => {
    if (until && !until()) {
      if (t >= 1) s.say("Я не подглядывал!", 2200);
      return false;
    }
    const k = easeOutCubic(ramp(t, 0, 0.3)) * (until ? 1 : 1 - ramp(t, 3.6, 4));
    const cycle = Math.floor(t / 3.2);
    const peek = cycle % 2 === 1 ? hump(ramp(t - cycle * 3.2, 0, 0.5)) : 0;
    blend(s, k, { la: -2.6, ra: -2.6 + 1.2 * peek, laz: -0.35, raz: 0.35, armY: 2, armZ: 3.6, hx: 0.1 });
    s.eyesShut = peek < 0.5;
    return until ? true : t < 4;
  });
};

const eyeon: ActionFactory = (_w, p) => {
  const track = typeof p?.track === "function" ? p.track : null;
  const until = typeof p?.until === "function" ? p.until : null;
  return action("eyeon", "react", (s, t) => {
    const at = track?.() ?? null;
    if (at) {
      s.look = 1;
      s.lookAt = at;
    }
    s.want.hz += 0.12 * easeOutCubic(ramp(t, 0, 0.4));
    return until ? until() : t < 4;
  });
};

const quake: ActionFactory = (_w, p) => {
  const until = typeof p?.until === "function" ? p.until : null;
  const due = events();
  const dust = beats(0, 0.12);
  let calm = -1;
  return action(
    "quake", "react",
    (s, t) => {
      if (due("bang", 0, t)) s.emote("bang");
      if (calm < 0 && !(until ? until() : t < 1.2)) calm = t;
      const k = easeOutCubic(ramp(t, 0, 0.15)) * (calm < 0 ? 1 : 1 - ramp(t, calm, calm + 0.9));
      const j = (Math.sin(47 * t) + Math.sin(29 * t) + Math.sin(41 * t) + Math.sin(23 * t)) / 4;
      s.ox = 0.9 * s.u * j * k;
      blend(s, k, { sy: 0.9, laz: 1, raz: -1, ll: -0.25, rl: -0.25, rz: 0.05 * j });
      for (let n = dust(t); n > 0; n--) if (k > 0.05) dustPuff(s, 2);
      return calm < 0 || t < calm + 0.9;
    },
    (s) => void (s.ox = 0),
  );
};

const pearlhome: ActionFactory = (w) => {
  const trail = beats(0.5, 0.04, 1.4);
  const due = events();
  let from: Point | null = null;
  let to: Point | null = null;
  let pearl: Point | null = null;
  let draw: SceneDraw | null = null;
  let arrived = -1;
  return action(
    "pearlhome", "react",
    (s, t) => {
      const u = s.u;
      if (due("start", 0, t)) {
        if (Math.hypot(s.ax - s.home.x, s.ay - s.home.y) <= 6 * u) return false;
        draw = s.fx.draw = (_b, f) => {
          if (pearl) paint(f, picture("pearl"), pearl.x, pearl.y, 4 * u, 4 * u);
        };
      }
      if (arrived < 0) {
        blend(s, hump(ramp(t, 0, 0.4)), { ra: 1.2, rx: -0.05 });
        blend(s, hump(ramp(t, 0.35, 0.7)), { ra: -2.4 });
        if (t >= 0.5 && t < 1.4) {
          if (!from) {
            from = s.hand("r");
            to = { x: s.home.x, y: s.home.y - 6 * u };
          }
          const p = (t - 0.5) / 0.9;
          pearl = { x: lerp(from.x, to!.x, p), y: lerp(from.y, to!.y, p) - 40 * u * hump(p) };
          s.item = null;
        } else if (t < 0.5) {
          s.item = "pearl";
        }
        for (let n = trail(t); n > 0; n--) {
          if (pearl) {
            s.fx.add({ kind: "portal", x: pearl.x, y: pearl.y, vy: 4 * u, life: 0.5, size: 4, color: pickColour(w.random) });
          }
        }
        if (t < 1.4) return true;
        pearl = null;
        const c = s.center();
        s.fx.burst("portal", c.x, c.y, 24, { color: "#B65BFF", speed: 40 * u, spread: 4 * u, life: 0.7, size: 5 });
        s.ax = s.home.x;
        s.ay = s.home.y;
        s.ox = 0;
        s.oy = 0;
        s.fx.burst("portal", s.ax, s.ay - 10 * u, 24, { color: "#3D1670", speed: 40 * u, spread: 4 * u, life: 0.7, size: 5 });
        s.snap = true;
        arrived = t;
      }
      const g = easeOutCubic(ramp(t, arrived, arrived + 0.25));
      s.want.size = lerp(0.3, 1, g);
      return t < arrived + 0.6;
    },
    (s) => {
      if (draw && s.fx.draw === draw) s.fx.draw = null;
    },
    false,
  );
};

const PEARL_COLOURS = ["#B65BFF", "#7B2BD9", "#E2A8FF"];
const pickColour = (rnd: () => number): string => PEARL_COLOURS[Math.floor(rnd() * PEARL_COLOURS.length) % 3];

/** The backflip: crouch, then the emote ticks 0..18 carrying the pet 20u away from the pointer. */
export const makeFlip = (src: EmoteSource): ActionFactory => (w) => {
  const load = src.handle("backflip");
  let dir = 0;
  let x0 = 0;
  let x1 = 0;
  let flipAt = -1;
  let seen = -1;
  const due = events();
  return action(
    "flip", "react",
    (s, t) => {
      const u = s.u;
      if (dir === 0) {
        const p = s.pointer();
        dir = p ? (p.x > s.ax ? -1 : 1) : w.random() < 0.5 ? -1 : 1;
        x0 = s.ax;
        x1 = standX(s.W, u, s.ax + dir * 20 * u);
      }
      s.face = (dir * Math.PI) / 2;
      const pack = load.get();
      if (pack && seen < 0) seen = t;
      // The crouch ends at 0.5 s; an emote that came later starts the flip when it came.
      if (flipAt < 0 && pack && t >= 0.5 && t < 3) flipAt = Math.max(0.5, seen);
      if (flipAt < 0) {
        // Crouched, waiting for the emote (at most until 3 s).
        const c = easeOutCubic(ramp(t, 0.1, 0.5));
        blend(s, c, { sy: 0.88, ll: -0.5, rl: -0.5, la: 0.6, ra: 0.6, hx: 0.15 });
        s.want.uy -= 1.2 * c;
        return t < 3;
      }
      const tick = Math.min(18, (t - flipAt) * 20);
      const { ground, lift } = src.props("backflip");
      const wgt = easeOutCubic(ramp(t, flipAt, flipAt + 0.1)) * (1 - ramp(t, flipAt + 1.0, flipAt + 1.3));
      s.em = { pack: pack!, tick: src.tick(pack!, tick / 20), w: wgt, ground, lift };
      s.ax = lerp(x0, x1, easeInOutCubic(ramp(tick, 4, 16)));
      if (tick >= 16 && due("land", 0, t)) {
        dustPuff(s, 6);
        s.settle = true;
        squash(s);
      }
      return t < flipAt + 1.3;
    },
    (s) => void (s.em = null),
    false,
  );
};

/** Sulking on `boring_sit` for 15 s; without the emote it sits with its back turned. */
export const makeSulk = (src: EmoteSource): ActionFactory => () => {
  const load = src.handle("boring_sit");
  const due = events();
  let from = -1;
  return action("sulk", "react", (s, t) => {
    if (!s.lookOk) {
      // Only a pout: arms folded, head turned away.
      const k = envelope(t, 3, 0.3);
      blend(s, k, { la: -1.25, ra: -1.25, laz: -0.7, raz: 0.7, armZ: 1.2, hy: (s.ax > s.W / 2 ? 1 : -1) * 0.8 });
      return t < 3;
    }
    if (due("a5", 5, t) || due("a10", 10, t)) s.emote("anger");
    const k = easeOutCubic(ramp(t, 0, 0.5)) * (1 - ramp(t, 14.5, 15));
    const pack = load.get();
    if (pack) {
      if (from < 0) from = t;
      const { ground, lift } = src.props("boring_sit");
      s.em = { pack, tick: src.tick(pack, t - from), w: k, ground, lift };
    } else if (load.failed || t >= 5) {
      s.face = Math.PI;
      s.want.sit += k;
      s.want.hx += 0.3 * k;
    }
    return t < 15;
  }, (s) => void (s.em = null));
};

/** The reactions that follow something, by name. */
export const REACT_POINTER: Record<string, ActionFactory> = {
  jump, touch, brag, watch, cover, eyeon, quake, pearlhome, flip: makeFlip(EMOTES), sulk: makeSulk(EMOTES),
};
