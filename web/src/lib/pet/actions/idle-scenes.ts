// Idle actions with a scene: the shulker's bullet and the levitation, the creeper and its blast,
// the crafting table, the broom loop, the snowballs and wandering to a place and back.
import type { ActionFactory, Carry, PetAction, PetState, PetWorld, Point, SceneDraw } from "../types";
import { clamp, dustPuff, easeInOutCubic, easeOutCubic, flail, hump, lerp, ramp, walkCycle } from "./curves";
import {
  action, beats, blend, bulletPicture, crafts, creeperPicture, crumbs, events, paint, pickOf, picture, squash,
} from "./idle-kit";

/** Puts a scene drawing in the slot and answers the one to compare with when clearing it. */
function scene(s: PetState, d: SceneDraw): SceneDraw {
  s.fx.draw = d;
  return d;
}
function unscene(s: PetState, d: SceneDraw | null): void {
  if (d && s.fx.draw === d) s.fx.draw = null;
}

const GRAVITY = 470;

const shulker: ActionFactory = (w) => {
  const side = w.random() < 0.5 ? -1 : 1;
  const due = events();
  const trail = beats(0, 0.06, 1.3);
  const sparkle = beats(1.4, 0.1);
  let from: Point | null = null;
  let bullet: Point | null = null;
  let draw: SceneDraw | null = null;
  let rise = 0;
  let speed = 0;
  let falling = false;
  return action(
    "shulker", "idle",
    (s, t, dt) => {
      const u = s.u;
      if (!from) {
        from = { x: side < 0 ? -6 * u : s.W + 6 * u, y: s.headTop().y - 10 * u };
        draw = scene(s, (_b, f) => {
          if (bullet) paint(f, bulletPicture(), bullet.x, bullet.y, 6 * u, 6 * u, { rot: t * 8 });
        });
      }
      if (t < 1.3) {
        const p = t / 1.3;
        const h = s.headTop();
        bullet = { x: lerp(from.x, h.x, p), y: lerp(from.y, h.y, p) + Math.sin(p * Math.PI * 3) * 6 * u * (1 - p) };
        for (let n = trail(t); n > 0; n--) {
          s.fx.add({ kind: "spell", x: bullet.x, y: bullet.y, vy: -8 * u, life: 0.5, size: 4, color: "#FFFFFF" });
        }
        return true;
      }
      if (due("hit", 1.3, t)) {
        bullet = null;
        unscene(s, draw);
        draw = null;
        const h = s.headTop();
        s.emote("bang");
        s.fx.burst("poof", h.x, h.y, 8, { color: "#FFFFFF", speed: 25 * u, spread: 2 * u, life: 0.5, size: 7 });
        // The feet go where the head top then sits at max(15u, 40) from the window's top.
        const tall = Math.max(10 * u, s.ay + s.oy - h.y);
        rise = Math.min(0, Math.max(15 * u, 40) + tall - s.ay);
      }
      if (!falling) {
        s.oy = rise * easeInOutCubic(ramp(t, 1.3, 9.3));
        blend(s, easeOutCubic(ramp(t, 1.3, 1.6)), { laz: 2.5, raz: -2.5 });
        flail(s.want, t, 0.5 * ramp(t, 1.5, 2));
        for (let n = sparkle(t); n > 0; n--) {
          const c = s.center();
          s.fx.add({
            kind: "spell", x: c.x + (w.random() - 0.5) * 14 * u, y: c.y + (w.random() - 0.5) * 16 * u, vy: -10 * u,
            life: 0.7, size: 5, color: w.random() < 0.5 ? "#8CF2F0" : "#5BC8E8",
          });
        }
        if (t >= 9.3) falling = true;
        return true;
      }
      speed += GRAVITY * u * dt;
      s.oy = Math.min(0, s.oy + speed * dt);
      flail(s.want, t, 0.8);
      if (s.oy < 0) return true;
      dustPuff(s, 12);
      const h = s.headTop();
      s.fx.add({ kind: "angry", x: h.x, y: h.y - 2 * u, vy: -12 * u, life: 0.9, size: 7 });
      squash(s);
      s.next = ["emote:ragdoll"];
      return false;
    },
    (s) => {
      unscene(s, draw);
      s.oy = 0;
    },
  );
};

const creeper: ActionFactory = (w) => {
  const due = events();
  let dir = 1;
  let cx = 0;
  let egg: Point | null = null;
  let eggFrom: Point = { x: 0, y: 0 };
  let draw: SceneDraw | null = null;
  let clock = 0;
  let fly: PetAction | null = null;
  const land = (s: PetState): void => {
    dustPuff(s, 14);
    squash(s);
    s.next = [...w.pick("landing"), "dizzy", "pearlhome"];
  };
  return action(
    "creeper", "idle",
    (s, t, dt) => {
      const u = s.u;
      clock = t;
      if (fly) return fly.update(s, t, dt);
      if (!draw) {
        // The creeper comes from the side facing the middle of the window.
        dir = s.ax > s.W / 2 ? -1 : 1;
        cx = s.ax + dir * 20 * u;
        const x0 = dir < 0 ? -8 * u : s.W + 8 * u;
        const y0 = s.ay - 30 * u;
        const ay = s.ay;
        draw = scene(s, (b) => {
          if (egg) paint(b, picture("creeper_egg"), egg.x, egg.y, 7 * u, 7 * u, { rot: clock * 9 });
          const g = easeOutCubic(ramp(clock, 0.9, 1.2));
          if (g <= 0) return;
          const swell = 1 + 0.18 * ramp(clock, 1.6, 3.1) + 0.04 * Math.sin(clock * 30) * ramp(clock, 1.6, 3.1);
          const flash = clock >= 1.6 && Math.floor((clock - 1.6) / 0.12) % 2 === 1;
          const h = 26 * u * g * swell;
          paint(b, creeperPicture(flash), cx, ay - h / 2, 8 * u * g * swell, h, { flip: dir > 0 });
        });
        egg = { x: x0, y: y0 };
        eggFrom = { x: x0, y: y0 };
      }
      if (egg && t < 0.9) {
        const p = easeOutCubic(t / 0.9);
        egg.x = lerp(eggFrom.x, cx, p);
        egg.y = lerp(eggFrom.y, s.ay - 4 * u, p) - 12 * u * hump(p);
      } else if (egg) {
        egg = null;
        s.fx.burst("poof", cx, s.ay - 8 * u, 10, { color: "#E8E8E8", speed: 30 * u, spread: 3 * u, life: 0.6, size: 8 });
      }
      if (due("bang", 1.2, t)) s.emote("bang");
      s.face = dir * 0.9 * easeOutCubic(ramp(t, 0.9, 1.2));
      const k = easeOutCubic(ramp(t, 1.2, 1.5));
      blend(s, k, { laz: 2.3 + 0.15 * Math.sin(t * 45), raz: -2.3 + 0.15 * Math.sin(t * 47), hx: -0.15, rx: -0.08 });
      if (t < 3.1) return true;
      unscene(s, draw);
      s.fx.burst("explosion", cx, s.ay - 13 * u, 8, { speed: 25 * u, spread: 6 * u, life: 0.7, size: 18 });
      s.fx.burst("poof", cx, s.ay - 13 * u, 16, { color: "#8A8A8A", speed: 70 * u, spread: 5 * u, life: 0.9, size: 10 });
      const carry: Carry = { vx: -dir * 280 * u, vy: -320 * u, lift: 0, dz: 0, th: 0, thrown: false };
      fly = w.flight(s, carry, { ground: s.H - u, onLand: (st) => land(st) });
      return fly.update(s, t, dt);
    },
    (s) => {
      unscene(s, draw);
      fly?.end?.(s);
      s.oy = 0;
    },
    false,
  );
};

const craft: ActionFactory = (w) => {
  const item = pickOf(crafts(), w.random);
  const due = events();
  const hit1 = beats(0.5, 0.4, 2.2);
  const hit2 = beats(5.0, 0.4, 5.9);
  let dir = 1;
  let tx = 0;
  let floor = 0;
  let clock = 0;
  let draw: SceneDraw | null = null;
  return action(
    "craft", "idle",
    (s, t) => {
      const u = s.u;
      clock = t;
      if (!draw) {
        dir = s.ax > s.W / 2 ? -1 : 1;
        tx = s.ax + dir * 15 * u;
        floor = s.ay;
        s.fx.burst("poof", tx, floor - 4 * u, 8, { color: "#E8E8E8", speed: 25 * u, spread: 4 * u, life: 0.6, size: 8 });
        draw = scene(s, (b, f) => {
          if (clock >= 6) return;
          const g = easeOutCubic(ramp(clock, 0, 0.3));
          const h = 9 * u * g;
          paint(b, picture("crafting_table"), tx, floor - h / 2, 12 * u, h);
          if (clock >= 2.2 && clock < 2.85) {
            const p = easeOutCubic(ramp(clock, 2.2, 2.6));
            paint(f, picture(item), tx, floor - h - 2 * u - 8 * u * p, 7 * u * p, 7 * u * p);
          }
        });
      }
      s.face = dir * 0.7;
      const hammering = (t >= 0.3 && t < 2.2) || (t >= 4.8 && t < 5.9);
      if (hammering) blend(s, 1, { ra: -1.4 - 0.7 * Math.sin(((t - 0.3) / 0.4) * 2 * Math.PI), hx: 0.3, rx: 0.1 });
      for (let n = hit1(t) + hit2(t); n > 0; n--) crumbs(s, "crafting_table", tx, floor - 9 * u, 3, w.random, 30);
      if (t >= 2.8 && t < 4.6) {
        s.item = item;
        s.itemSize = 1 - easeInOutCubic(ramp(t, 4.2, 4.6));
        blend(s, easeOutCubic(ramp(t, 2.8, 3.1)) * (1 - ramp(t, 4.3, 4.6)), { ra: -2.7, raz: 0.15, hx: -0.2 });
      }
      if (due("note", 3.2, t)) s.emote("note");
      if (due("gone", 6, t)) {
        s.fx.burst("poof", tx, floor - 4 * u, 10, { color: "#E8E8E8", speed: 30 * u, spread: 4 * u, life: 0.6, size: 8 });
      }
      return t < 6.3;
    },
    (s) => unscene(s, draw),
  );
};

const BROOM_TRAIL = ["#B65BFF", "#E2A8FF", "#FFE39A"];

const witchidle: ActionFactory = (w) => {
  const trail = beats(0, 0.05, 6);
  const due = events();
  return action(
    "witchidle", "idle",
    (s, t) => {
      const u = s.u;
      if (t < 6) {
        const p = t / 6;
        s.prop = "broom";
        s.ox = 10 * u * Math.sin(2 * Math.PI * p);
        s.oy = -0.6 * 34 * u * Math.sin(Math.PI * p) - 2 * u * Math.sin(t * 5) * Math.sin(Math.PI * p);
        s.face = 1.2 * Math.cos(2 * Math.PI * p);
        blend(s, easeOutCubic(ramp(t, 0, 0.4)), { sit: 0.8, la: -0.9, ra: -0.9, rz: 0.1 * Math.sin(t * 2) });
        for (let n = trail(t); n > 0; n--) {
          s.fx.add({
            kind: "portal", x: s.ax + s.ox - s.face * 6 * u, y: s.ay + s.oy - 2 * u, vx: -s.face * 12 * u, vy: 6 * u,
            life: 0.7, size: 4, color: pickOf(BROOM_TRAIL, w.random),
          });
        }
        return true;
      }
      s.ox = 0;
      s.oy = 0;
      if (due("land", 6, t)) {
        dustPuff(s, 5);
        s.fx.burst("portal", s.ax, s.ay - 6 * u, 14, { color: "#B65BFF", speed: 40 * u, spread: 3 * u, life: 0.7, size: 5 });
        squash(s);
      }
      return t < 6.9;
    },
    (s) => {
      s.ox = 0;
      s.oy = 0;
    },
  );
};

interface Ball {
  from: Point;
  to: Point;
  t0: number;
}

const snowball: ActionFactory = (w) => {
  const balls: Ball[] = [];
  const due = events();
  let clock = 0;
  let draw: SceneDraw | null = null;
  const aim = (s: PetState): Point => {
    const c = s.center();
    const p = s.pointer();
    if (p && Math.hypot(p.x - c.x, p.y - c.y) <= 600 * (s.u / 3.8)) return p;
    const side = w.random() < 0.5 ? -1 : 1;
    const h = s.hand("r");
    return { x: c.x + side * (60 + 80 * w.random()) * s.u, y: h.y - 30 * s.u * w.random() };
  };
  const pos = (b: Ball, t: number, u: number): Point => {
    const p = clamp((t - b.t0) / 0.7, 0, 1);
    return { x: lerp(b.from.x, b.to.x, p), y: lerp(b.from.y, b.to.y, p) - 30 * u * hump(p) };
  };
  let face = 0;
  return action(
    "snowball", "idle",
    (s, t) => {
      const u = s.u;
      clock = t;
      draw ??= scene(s, (_b, f) => {
        for (const b of balls) {
          if (clock - b.t0 < 0.7) {
            const p = pos(b, clock, u);
            paint(f, picture("snowball"), p.x, p.y, 5 * u, 5 * u);
          }
        }
      });
      for (const i of [0, 1]) {
        const c = t - 1.6 * i;
        if (c < 0 || c >= 1.6) continue;
        const bend = hump(ramp(c, 0, 0.8));
        blend(s, bend, { rx: 0.35, la: -0.7, ra: -0.9, hx: 0.3 });
        if (due(`scoop${i}`, 1.6 * i + 0.4, t)) {
          const h = s.hand("r");
          s.fx.burst("poof", h.x, s.ay - u, 5, { color: "#FFFFFF", speed: 18 * u, spread: 2 * u, life: 0.5, size: 6 });
        }
        if (c >= 0.5 && c < 1.3) s.item = "snowball";
        blend(s, hump(ramp(c, 0.8, 1.3)), { ra: 1.3 });
        blend(s, hump(ramp(c, 1.25, 1.6)), { ra: -2.2 });
        if (due(`throw${i}`, 1.6 * i + 1.3, t)) {
          const to = aim(s);
          face = Math.sign(to.x - s.ax) * 0.7;
          balls.push({ from: s.hand("r"), to, t0: t });
        }
      }
      if (face) s.face = face;
      balls.forEach((b, i) => {
        if (due(`burst${i}`, b.t0 + 0.7, t)) {
          crumbs(s, "snowball", b.to.x, b.to.y, 8, w.random, 35);
          s.fx.burst("poof", b.to.x, b.to.y, 4, { color: "#FFFFFF", speed: 20 * u, spread: 2 * u, life: 0.5, size: 6 });
        }
      });
      return t < Math.min(5, 1.6 + 1.3 + 0.75);
    },
    (s) => unscene(s, draw),
  );
};

interface Leg {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
  t0: number;
  T: number;
  hop: boolean;
}

function legTo(s: PetState, to: Point, t0: number, hop: boolean | null, hopPlace: boolean): Leg {
  const u = s.u;
  const dx = to.x - s.ax;
  const dy = to.y - s.ay;
  const d = Math.hypot(dx, dy);
  const jump = hop ?? (Math.abs(dy) > 2 * u || (hopPlace && Math.abs(dx) > 4 * u));
  const T = jump ? clamp(0.55 + d / (420 * u), 0.55, 1.2) : Math.max(0.6, d / (14 * u));
  return { x0: s.ax, y0: s.ay, x1: to.x, y1: to.y, t0, T, hop: jump };
}

/** One frame on a leg; true while it goes on. */
function walkLeg(s: PetState, l: Leg, t: number): boolean {
  const u = s.u;
  const p = clamp((t - l.t0) / l.T, 0, 1);
  const dx = l.x1 - l.x0;
  if (Math.abs(dx) > 0.5) s.face = Math.sign(dx) * 1.25;
  if (l.hop) {
    const arc = (8 + 6 * l.T) * u;
    s.ax = lerp(l.x0, l.x1, easeInOutCubic(p));
    s.ay = l.y1;
    s.oy = lerp(l.y0, l.y1, p) - arc * hump(p) - l.y1;
    blend(s, hump(p), { laz: 0.8, raz: -0.8, ll: -0.3, rl: -0.3 });
  } else {
    s.ax = lerp(l.x0, l.x1, p);
    s.ay = lerp(l.y0, l.y1, p);
    s.oy = 0;
    walkCycle(s.want, (Math.hypot(dx, l.y1 - l.y0) * p) / (2.6 * u), 1 - ramp(p, 0.85, 1));
  }
  if (p < 1) return true;
  s.oy = 0;
  return false;
}

const wander: ActionFactory = (w: PetWorld, p) => {
  // The place comes as `target` (or `place`), its flags beside it or on the place itself.
  const place = (p?.target ?? p?.place ?? null) as (Point & { sit?: boolean; hop?: boolean }) | null;
  const sit = !!(p?.sit ?? place?.sit);
  const hopPlace = !!(p?.hop ?? place?.hop);
  let phase: "go" | "stay" | "back" = place ? "go" : "back";
  let leg: Leg | null = null;
  let stayFrom = 0;
  let stayUntil = 0;
  let hopWay: boolean | null = null;
  let homeAt: Point | null = null;
  return action(
    "wander", "idle",
    (s, t) => {
      // Home moved under it (the page changed screen, the window was resized): the place and the
      // way back are gone with the old page. It ends where it is drawn, and the standing rules take
      // it home from there: a hop, or a fall when the floor dropped.
      homeAt ??= { x: s.home.x, y: s.home.y };
      if (Math.hypot(s.home.x - homeAt.x, s.home.y - homeAt.y) > 2 * s.u) {
        s.ay += s.oy;
        s.oy = 0;
        return false;
      }
      if (phase === "go" && place) {
        leg ??= legTo(s, place, t, null, hopPlace);
        hopWay = leg.hop;
        if (walkLeg(s, leg, t)) return true;
        phase = "stay";
        stayFrom = t;
        stayUntil = t + 6 + 4 * w.random();
        leg = null;
      }
      if (phase === "stay") {
        s.look = 1;
        if (sit) {
          blend(s, easeOutCubic(ramp(t, stayFrom, stayFrom + 0.4)) * easeOutCubic(ramp(stayUntil - t, 0, 0.4)), {
            sit: 1, ll: 0.35 * Math.sin(t * 3), rl: 0.35 * Math.sin(t * 3 + 1.4),
          });
        }
        if (t < stayUntil) return true;
        phase = "back";
      }
      if (Math.hypot(s.home.x - s.ax, s.home.y - s.ay) < 1 && !leg) return false;
      leg ??= legTo(s, s.home, t, hopWay, false);
      return walkLeg(s, leg, t);
    },
    (s) => {
      s.oy = 0;
    },
  );
};

/** The idle actions with a scene, by name. */
export const IDLE_SCENES: Record<string, ActionFactory> = { shulker, creeper, craft, witchidle, snowball, wander };
