// Entries that work from any home: the ender pearl, the ender chest, the minecart, rising out of the
// ground and the witch's broom.
import type { ActionFactory, Emote } from "../types";
import {
  Beat, armsUp, pickOf, Once, PORTAL_COLOURS, clamp, dirt, dustPuff, easeInOutCubic, easeOutCubic, hump, lerp, mixedBurst,
  overshoot, puff, ramp, turnFace, wobble,
} from "./curves";
import { EntryStart, type PetKit, emotePose, makeAction } from "./entries-kit";
import { place } from "./entries-side";

/** The tick of an emote's first root keyframe (0 without one). */
export function firstRootTick(e: Emote): number {
  let first = Infinity;
  for (const [key, kf] of Object.entries(e.tracks)) if (key.startsWith("root.") && kf.length) first = Math.min(first, kf[0][0]);
  return Number.isFinite(first) ? first : 0;
}

export function makeAnyEntries(kit: PetKit): Record<string, ActionFactory> {
  return {
    pearl: (w) => {
      const st = new EntryStart(w, (u) => 6 * u);
      const once = new Once();
      const trail = new Beat(0.03);
      return makeAction(kit, {
        id: "pearl", kind: "entry",
        step(s, lt) {
          st.fix(s);
          const { u } = s;
          const x = s.home.x;
          const y = s.home.y - 10 * u;
          place(s, x);
          if (lt < 1) {
            const p = lt;
            const px = lerp(st.x0, x, p);
            const py = y - 26 * u * hump(p);
            const rot = 12 * lt;
            s.fx.draw = (_back, front) => kit.drawPicture(front, kit.item("pearl"), px, py, 6 * u, 6 * u, { rot });
            for (let k = trail.hits(lt); k > 0; k--) {
              s.fx.add({ kind: "portal", x: px, y: py, vx: (w.random() - 0.5) * 8 * u, vy: (w.random() - 0.5) * 8 * u, life: 0.5, size: 4, color: pickOf(w.random(), PORTAL_COLOURS) });
            }
            s.hidden = true;
            s.want.size = 0.3;
            return true;
          }
          s.fx.draw = null;
          if (once.at("burst", true)) {
            mixedBurst(s, "portal", x, y, 32, [...PORTAL_COLOURS, "#3D1670"], { speed: 50 * u, spread: 2 * u, life: 0.8, size: 6 });
            s.snap = true;
          }
          const tau = lt - 1;
          // 0.3 to 1 with its peak 12% over.
          s.want.size = 0.3 + 0.7 * overshoot(ramp(tau, 0, 0.25), 0.12 / 0.7);
          s.want.hz = wobble(tau, 0.3, 18, 4);
          return lt < 1.9;
        },
      });
    },

    chest: (w) => {
      const once = new Once();
      const rise = new Beat(1 / 25);
      return makeAction(kit, {
        id: "chest", kind: "entry",
        step(s, lt) {
          const { u } = s;
          const px = 0.95 * u; // one pixel of the chest's pictures
          const x = s.home.x;
          const floor = s.home.y;
          const rim = floor - 10 * px;
          const cw = 14 * px;
          const c = overshoot(ramp(lt, 0, 0.3), 0.1) * (1 - easeInOutCubic(ramp(lt, 3.2, 3.4)));
          const rot = lt < 1.1 ? wobble(lt - 0.4, 0.12, 20, 3) : 0;
          const open = lt >= 1.1 && lt < 2.9;
          s.fx.draw = c <= 0 ? null : (back) => {
            if (open) {
              kit.drawPicture(back, kit.chest("body"), x, floor - 5 * px, cw, 10 * px);
              kit.drawPicture(back, kit.chest("lid"), x, rim - 4 * px, cw, 8 * px);
            } else kit.drawPicture(back, kit.chest("closed"), x, floor - 7.5 * px * c, cw * c, 15 * px * c, { rot });
          };
          if (once.at("pop", true)) puff(s, x, floor - 6 * u, 8);
          if (once.at("gone", lt >= 3.2)) puff(s, x, floor - 6 * u, 8);
          for (let k = rise.hits(Math.min(lt, 2.9)); k > 0; k--) {
            if (lt < 1.1) continue;
            s.fx.add({ kind: "portal", x: x + (w.random() - 0.5) * 12 * u, y: rim, vx: (w.random() - 0.5) * 6 * u, vy: -(15 + 15 * w.random()) * u, life: 0.9, size: 5, color: pickOf(w.random(), PORTAL_COLOURS) });
          }
          if (lt < 1.9) {
            // Climbing out, cut off at the rim.
            const q = easeOutCubic(ramp(lt, 1.15, 1.85));
            place(s, x, lerp(rim + 16.5 * u, rim - 6 * u, q) - floor);
            s.hidden = lt < 1.15;
            s.clip = rim;
            s.want.size = 0.92;
            armsUp(s.want);
            return true;
          }
          const p = ramp(lt, 1.9, 2.35);
          place(s, x, lerp(rim - 6 * u, floor, p) - 8 * u * hump(p) - floor);
          s.want.size = lerp(0.92, 1, p);
          s.want.laz = 0.8 * hump(p);
          s.want.raz = -0.8 * hump(p);
          if (once.at("land", lt >= 2.35)) dustPuff(s, 6);
          return lt < 3.45;
        },
      });
    },

    cart: (w) => {
      const st = new EntryStart(w, (u) => 16 * u);
      const once = new Once();
      return makeAction(kit, {
        id: "cart", kind: "entry",
        step(s, lt) {
          st.fix(s);
          const { u } = s;
          const x0 = st.x0;
          const dir = s.home.x >= x0 ? 1 : -1;
          const floor = s.home.y;
          const T1 = clamp(Math.abs(s.home.x - x0) / (60 * u), 1.1, 2);
          const tA = 0.6 + T1; // the cart stops at home
          const tL = tA + 1.9; // the cart has left
          // The rails' tops stand 0.7 of their 6 x 0.75u above the floor; the cart is 25u x 12.5u on them.
          const railTop = floor - 0.7 * 4.5 * u;
          const rim = railTop - 12.5 * u;
          let cx: number;
          if (lt < tA) cx = lerp(x0, s.home.x, 1 - (1 - ramp(lt, 0.6, tA)) ** 2);
          else cx = lerp(s.home.x, x0, ramp(lt, tA + 1, tL) ** 2);
          const f = ramp(lt, 0, 0.6) * (1 - ramp(lt, tL, tL + 0.5));
          const x1 = s.home.x + dir * 14 * u;
          const showCart = lt >= 0.6 && lt < tL;
          s.fx.draw = (back) => {
            if (f > 0) kit.drawRails(back, x0, x1, floor, u, f);
            if (showCart) kit.drawPicture(back, kit.cart(), cx, railTop - 6.25 * u, 25 * u, 12.5 * u, { mirror: dir < 0 });
          };
          const inCart = railTop - 2 * u;
          if (lt < tA + 0.3) {
            place(s, cx, inCart - floor);
            s.hidden = lt < 0.6;
            s.clip = rim;
            armsUp(s.want);
            return true;
          }
          const p = ramp(lt, tA + 0.3, tA + 0.8);
          place(s, s.home.x, lerp(inCart, floor, p) - 12 * u * hump(p) - floor);
          if (once.at("land", p >= 1)) dustPuff(s, 6);
          return lt < tL + 0.55;
        },
      });
    },

    rise: (w) => {
      let lead = -1;
      return makeAction(kit, {
        id: "rise", kind: "entry", emotes: ["rise"],
        step(s, lt, _dt, packs) {
          const e = packs.rise;
          // Started just past its first root keyframe, so that it begins under the floor.
          if (lead < 0) lead = (firstRootTick(e) + 0.5) / 20;
          const et = lt + lead;
          const T = kit.playTime("rise", e);
          place(s, s.home.x);
          s.clip = s.home.y + 0.5 * s.u;
          s.em = { ...emotePose(kit, "rise", e, kit.tick(e, et), 1 - ramp(et, T, T + 0.4)), ground: "free", lift: 0.8 };
          if (lt < 3.6 && w.random() < 0.5) dirt(s, 2, () => w.random());
          return et < T + 0.4;
        },
      });
    },

    witch: (w) => {
      const st = new EntryStart(w, (u) => 20 * u, true);
      const once = new Once();
      const trail = new Beat(0.05);
      let F = -1;
      let dir: -1 | 1 = 1;
      return makeAction(kit, {
        id: "witch", kind: "entry", emotes: ["witch"],
        step(s, lt, _dt, packs) {
          st.fix(s);
          const { u } = s;
          const e = packs.witch;
          if (F < 0) {
            dir = s.home.x >= st.x0 ? 1 : -1;
            F = clamp(Math.abs(s.home.x - st.x0) / (70 * u), 2, 4.5);
          }
          const tick = kit.tick(e, lt);
          if (lt < F) {
            const p = lt / F;
            const sink = easeInOutCubic(ramp(p, 0.55, 1));
            const h = (34 * u + 2 * u * Math.sin(5 * lt)) * (1 - sink);
            place(s, lerp(st.x0, s.home.x, easeInOutCubic(p)), -h);
            s.face = 1.2 * dir;
            s.prop = "broom";
            s.em = emotePose(kit, "witch", e, tick, easeOutCubic(ramp(lt, 0, 0.4)));
            for (let k = trail.hits(lt); k > 0; k--) {
              s.fx.add({ kind: "portal", x: s.ax - dir * 9 * u, y: s.ay + s.oy - 3 * u, vx: -dir * 10 * u, vy: (w.random() - 0.5) * 10 * u, life: 0.7, size: 5, color: pickOf(w.random(), ["#B65BFF", "#E2A8FF", "#FFE39A"]) });
            }
            return true;
          }
          const tau = lt - F;
          place(s, s.home.x);
          if (once.at("land", true)) {
            dustPuff(s, 5);
            mixedBurst(s, "portal", s.ax, s.ay - 8 * u, 14, PORTAL_COLOURS, { speed: 40 * u, spread: 3 * u, life: 0.7, size: 6 });
          }
          s.em = emotePose(kit, "witch", e, tick, 1 - ramp(tau, 0, 0.6));
          if (tau < 0.6) s.prop = "broom";
          turnFace(s, 1.2 * dir, 1 - easeInOutCubic(ramp(tau, 0, 0.6)));
          return tau < 0.9;
        },
      });
    },
  };
}
