// Entries from the side of the window: the pet peeks, runs, waddles, marches, rolls or slides in
// from beyond the edge nearer its home.
import type { ActionFactory, Emote, PetState, PetWorld } from "../types";
import {
  Beat, Once, SIDE_ON, clamp, dustPuff, easeInOutCubic, easeOutCubic, envelope, hump, lerp, overshoot,
  puff, ramp, turnFace, walkCycle, wobble,
} from "./curves";
import { EntryStart, type PetKit, emotePose, makeAction, walkTo } from "./entries-kit";

/** Stands the pet at x on its home floor, `oy` above it. */
export function place(s: PetState, x: number, oy = 0): void {
  s.ax = x;
  s.ay = s.home.y;
  s.ox = 0;
  s.oy = oy || 0;
  s.hidden = false;
}

/** A walk-in from `d` model px outside at `speed` model px/s, taking at most `most` s. */
function walker(w: PetWorld, d: number, speed: number, most: number) {
  const st = new EntryStart(w, (u) => d * u);
  let v = 0;
  return (s: PetState, lt: number) => {
    st.fix(s);
    if (!v) v = Math.max(speed * s.u, Math.abs(s.home.x - st.x0) / most);
    const wk = walkTo(s, st.x0, lt, v);
    place(s, wk.x);
    return { ...wk, speed: v, phi: wk.covered / (2.6 * s.u), side: st.side };
  };
}

/** The "run" emote's one stride (ticks 4..16) at `rate` times its speed. */
const stride = (lt: number, rate: number): number => 4 + ((lt * 20 * rate) % 12);

/**
 * A run-in on "run" that ends in a slide on `id` from its tick `from` to `to`, slowed `slow` times:
 * the slide lasts 1.8 s, covering 58 x 1.8 / 2 model px, slowing down evenly.
 */
function slideEntry(kit: PetKit, name: string, id: string, from: number, to: number, slow: number): ActionFactory {
  return (w) => {
    const st = new EntryStart(w, (u) => 14 * u);
    const S = 1.8;
    const E = ((to - from) * slow) / 20;
    const dust = new Beat(0.06, 0.05 * S);
    let slideFrom = 0;
    let runT = -1;
    let dir: -1 | 1 = 1;
    return makeAction(kit, {
      id: name, kind: "entry", emotes: ["run", id],
      step(s, lt, _dt, packs) {
        st.fix(s);
        const v = 58 * s.u;
        if (runT < 0) {
          dir = s.home.x >= st.x0 ? 1 : -1;
          const D = (58 * S) / 2 * s.u;
          const runDist = Math.max(0, Math.abs(s.home.x - st.x0) - D);
          slideFrom = st.x0 + dir * runDist;
          runT = runDist / v;
        }
        const run = emotePose(kit, "run", packs.run, stride(lt, 1.9), 1);
        if (lt < runT) {
          place(s, st.x0 + dir * v * lt);
          s.em = run;
          s.face = SIDE_ON * dir;
          return true;
        }
        const tau = lt - runT;
        const p = ramp(tau, 0, S);
        place(s, lerp(slideFrom, s.home.x, 1 - (1 - p) ** 2));
        const slide = emotePose(kit, id, packs[id], Math.min(to, from + (tau * 20) / slow), 1 - ramp(tau, S, S + 0.45));
        if (tau < 0.15) {
          s.em = run;
          s.em2 = { ...slide, w: tau / 0.15 };
        } else s.em = slide;
        s.face = lerp(SIDE_ON * dir, 0, easeInOutCubic(ramp(tau, E - 0.2, E)));
        for (let k = dust.hits(Math.min(tau, 0.9 * S)); k > 0; k--) dustPuff(s, 2);
        return tau < S + 0.45;
      },
    });
  };
}

export function makeSideEntries(kit: PetKit): Record<string, ActionFactory> {
  return {
    peek: (w) => {
      const st = new EntryStart(w, (u) => 7 * u);
      let v = 0;
      return makeAction(kit, {
        id: "peek", kind: "entry",
        step(s, lt) {
          st.fix(s);
          const side = st.side;
          if (!v) v = Math.max(14 * s.u, Math.abs(s.home.x - st.x0) / 4);
          if (lt < 3) {
            place(s, st.x0);
            const lean = easeOutCubic(ramp(lt, 0, 0.7));
            // Rolled so that the top comes round the edge, towards the inside.
            s.want.rz = 0.6 * side * lean;
            turnFace(s, -0.3 * side, lean);
            if (lt >= 0.7 && lt < 1.7) s.want.hy = 0.5 * Math.sin((lt - 0.7) * 2 * Math.PI);
            if (lt >= 1.7) {
              const k = ramp(lt, 1.7, 1.95) * (1 - ramp(lt, 2.75, 3));
              const arm = (2.3 + 0.45 * Math.sin((lt - 1.7) * 14)) * k;
              if (side > 0) s.want.raz = -arm;
              else s.want.laz = arm;
            }
            return true;
          }
          const wk = walkTo(s, st.x0, lt - 3, v);
          place(s, wk.x);
          walkCycle(s.want, wk.covered / (2.6 * s.u), 1);
          s.want.rz = 0.6 * side * (1 - easeOutCubic(ramp(lt, 3, 3.35)));
          turnFace(s, 0.3 * wk.dir, 1);
          return !wk.done;
        },
      });
    },

    dash: (w) => {
      const st = new EntryStart(w, (u) => 14 * u);
      let v = 0;
      let runT = 0;
      let skid = 0;
      let dir: -1 | 1 = 1;
      return makeAction(kit, {
        id: "dash", kind: "entry",
        step(s, lt) {
          st.fix(s);
          if (!v) {
            // The skid covers 8 model px, slowing from the run's least speed (3 x 8u / 0.4 s = 60u/s).
            skid = 8 * s.u;
            dir = s.home.x >= st.x0 ? 1 : -1;
            const runDist = Math.max(0, Math.abs(s.home.x - st.x0) - skid);
            v = Math.max(60 * s.u, runDist / 1.8);
            runT = runDist / v;
          }
          const W = s.want;
          if (lt < runT) {
            place(s, st.x0 + dir * v * lt);
            const phi = (v * lt) / (2.6 * s.u);
            W.ll = Math.sin(1.6 * phi);
            W.rl = -Math.sin(1.6 * phi);
            W.la = W.ra = 1.35;
            W.rx = 0.32;
            W.uy = 0.6 * Math.abs(Math.cos(1.6 * phi));
            turnFace(s, 0.5 * dir, 1);
            return true;
          }
          const tau = lt - runT;
          place(s, s.home.x - dir * skid * (1 - easeOutCubic(ramp(tau, 0, 0.4))));
          const h = hump(ramp(tau, 0.25, 1.35));
          W.rx = -0.6 * h;
          W.ll = W.rl = -0.6 * h;
          W.hx = 0.2 * h;
          W.laz = 0.6 * h;
          W.raz = -0.6 * h;
          turnFace(s, 0.5 * dir, 1 - ramp(tau, 1.1, 1.5));
          return tau < 1.5;
        },
      });
    },

    waddle: (w) => {
      const walk = walker(w, 14, 9, 5);
      return makeAction(kit, {
        id: "waddle", kind: "entry",
        step(s, lt) {
          const wk = walk(s, lt);
          const k = 1 - ramp(lt, wk.dist / wk.speed - 0.3, wk.dist / wk.speed);
          walkCycle(s.want, 0.8 * wk.phi, 0.7 * k);
          const rock = Math.sin(0.8 * wk.phi);
          s.want.rz = 0.2 * rock * k;
          s.want.hz = -0.12 * rock * k;
          s.want.llz = 0.15 * k;
          s.want.rlz = -0.15 * k;
          s.want.laz = 0.45 * k;
          s.want.raz = -0.45 * k;
          return !wk.done;
        },
      });
    },

    march: (w) => {
      const walk = walker(w, 14, 16, 3.5);
      return makeAction(kit, {
        id: "march", kind: "entry",
        step(s, lt) {
          const wk = walk(s, lt);
          const k = 1 - ramp(lt, wk.dist / wk.speed - 0.25, wk.dist / wk.speed);
          const sn = Math.sin(wk.phi) * k;
          s.want.ll = 1.05 * sn;
          s.want.rl = -1.05 * sn;
          s.want.la = -1.3 * sn;
          s.want.ra = 1.3 * sn;
          s.want.uy = 0.8 * Math.abs(Math.cos(wk.phi)) * k;
          return !wk.done;
        },
      });
    },

    wide: (w) => {
      const walk = walker(w, 14, 11, 4.5);
      return makeAction(kit, {
        id: "wide", kind: "entry",
        step(s, lt) {
          const wk = walk(s, lt);
          const arrive = wk.dist / wk.speed;
          turnFace(s, 0.3 * wk.dir, 1);
          if (!wk.done) {
            walkCycle(s.want, wk.phi, 1);
            s.want.sx = 1.7;
            return true;
          }
          s.want.sx = lerp(1.7, 1, easeInOutCubic(ramp(lt - arrive, 0.1, 0.4)));
          return lt - arrive < 0.5;
        },
      });
    },

    headroll: (w) => {
      const st = new EntryStart(w, (u) => 10 * u);
      const once = new Once();
      let T = -1;
      let turns = 1;
      return makeAction(kit, {
        id: "headroll", kind: "entry",
        step(s, lt) {
          st.fix(s);
          const dist = Math.abs(s.home.x - st.x0);
          const dir = s.home.x >= st.x0 ? 1 : -1;
          if (T < 0) {
            T = Math.min(2.4, dist / (34 * s.u));
            turns = Math.max(1, Math.round(dist / (6.2 * s.u) / (2 * Math.PI)));
          }
          const p = easeOutCubic(ramp(lt, 0, T));
          place(s, st.x0 + dir * dist * p);
          // The head's centre is 18.2 model px up and 6.2 round: lowered 12 it rolls on the floor.
          s.spinAt = 18.2;
          s.want.spin = -dir * turns * 2 * Math.PI * p;
          const tau = lt - T;
          const body = tau < 0 ? 0 : overshoot(ramp(tau, 0.25, 0.75), 0.15);
          s.want.body = body;
          s.want.uy = -12 * (1 - clamp(body, 0, 1));
          s.want.hz = wobble(tau - 0.8, 0.25, 16, 3);
          if (once.at("puff", tau >= 0.2)) puff(s, s.home.x, s.home.y - 6 * s.u, 8);
          return tau < 1.4;
        },
      });
    },

    goat: (w) => {
      const st = new EntryStart(w, (u) => 14 * u);
      const once = new Once();
      let runT = -1;
      let from = 0;
      let dir: -1 | 1 = 1;
      return makeAction(kit, {
        id: "goat", kind: "entry", emotes: ["run", "goat"],
        step(s, lt, _dt, packs) {
          st.fix(s);
          const v = 50 * s.u;
          if (runT < 0) {
            dir = s.home.x >= st.x0 ? 1 : -1;
            const runDist = Math.max(0, Math.abs(s.home.x - st.x0) - 45 * s.u);
            from = st.x0 + dir * runDist;
            runT = runDist / v;
          }
          const run = emotePose(kit, "run", packs.run, stride(lt, 1.7), 1);
          if (lt < runT) {
            place(s, st.x0 + dir * v * lt);
            s.em = run;
            s.face = SIDE_ON * dir;
            return true;
          }
          const tau = lt - runT;
          const g = 30 + tau * 20;
          const p = ramp(g, 30, 66);
          place(s, lerp(from, s.home.x, 1 - (1 - p) ** 2));
          const goat = emotePose(kit, "goat", packs.goat, g, 1 - ramp(g, 122, 130), true);
          if (tau < 0.15) {
            s.em = run;
            s.em2 = { ...goat, w: tau / 0.15 };
          } else s.em = goat;
          s.face = lerp(SIDE_ON * dir, 0, easeInOutCubic(ramp(g, 66, 74)));
          if (once.at("dust", g >= 86)) dustPuff(s, 6);
          return g < 130;
        },
      });
    },

    kneeslide: slideEntry(kit, "kneeslide", "knee_slide", 3, 18, 2.2),
    tackle: slideEntry(kit, "tackle", "tackle", 8, 26, 1.8),

    scare: (w) => {
      const st = new EntryStart(w, (u) => 10 * u);
      const once = new Once();
      let x1 = 0;
      let v = 0;
      let T = 0;
      return makeAction(kit, {
        id: "scare", kind: "entry", emotes: ["scare"],
        step(s, lt, _dt, packs) {
          st.fix(s);
          const e: Emote = packs.scare;
          if (!v) {
            x1 = st.side < 0 ? 16 * s.u : s.W - 16 * s.u;
            v = Math.max(14 * s.u, Math.abs(s.home.x - x1) / 6);
            T = kit.playTime("scare", e);
          }
          const p = ramp(lt, 0, 0.55);
          const up = 1 - ramp(lt, 0.35, 0.6);
          s.want.laz = 2.5 * up;
          s.want.raz = -2.5 * up;
          if (once.at("land", lt >= 0.55)) {
            place(s, x1);
            dustPuff(s, 6);
          }
          const es = lt - 0.35;
          if (once.at("boo", es >= 0)) s.say("Бу!", 1400);
          if (es >= 0 && es < T) s.em = emotePose(kit, "scare", e, kit.tick(e, es), envelope(es, T, 0.2));
          if (lt < 0.55) {
            place(s, lerp(st.x0, x1, easeInOutCubic(p)), -18 * s.u * hump(p));
            return true;
          }
          if (es < T) {
            place(s, x1);
            return true;
          }
          const wk = walkTo(s, x1, es - T, v);
          place(s, wk.x);
          walkCycle(s.want, wk.covered / (2.6 * s.u), 1);
          turnFace(s, 0.3 * wk.dir, 1);
          return !wk.done;
        },
      });
    },
  };
}
