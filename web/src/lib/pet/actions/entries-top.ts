// Entries from above (or below) home: the spider drop, the thrusters, the chain, the nether
// portal and the leap.
import type { ActionFactory } from "../types";
import {
  Beat, armsUp, pickOf, Once, PORTAL_COLOURS, SIDE_ON, dustPuff, easeInOutCubic, easeOutCubic, hump, lerp, puff, ramp,
} from "./curves";
import { EntryStart, type PetKit, emotePose, makeAction } from "./entries-kit";
import { place } from "./entries-side";

export function makeTopEntries(kit: PetKit): Record<string, ActionFactory> {
  return {
    spider: () => {
      const once = new Once();
      return makeAction(kit, {
        id: "spider", kind: "entry",
        step(s, lt) {
          const fall = s.home.y + 30 * s.u;
          const p = ramp(lt, 0, 0.75);
          place(s, s.home.x, -fall * (1 - p * p));
          if (lt < 0.75) {
            armsUp(s.want);
            return true;
          }
          if (once.at("land", true)) {
            s.snap = true;
            dustPuff(s, 14);
          }
          // A crouched landing: one hand down, the other out, looking up.
          const k = 1 - easeInOutCubic(ramp(lt, 1.85, 2.25));
          s.want.sit = 0.4 * k;
          s.want.rx = 0.25 * k;
          s.want.la = -0.9 * k;
          s.want.laz = 0.3 * k;
          s.want.raz = -0.9 * k;
          s.want.hx = -0.15 * k;
          s.want.sy = 1 - 0.08 * k;
          return lt < 2.35;
        },
      });
    },

    thrusters: (w) => {
      const once = new Once();
      const jets = new Beat(1 / 70);
      return makeAction(kit, {
        id: "thrusters", kind: "entry",
        step(s, lt) {
          const { u } = s;
          const high = s.home.y - 22 * u;
          let y: number;
          if (lt < 1.6) y = lerp(s.H + 30 * u, high, easeOutCubic(lt / 1.6));
          else y = lerp(high, s.home.y, easeInOutCubic(ramp(lt, 1.8, 3.2)));
          place(s, s.home.x, y - s.home.y);
          // Below its floor the pet is cut at the window's bottom, which also hides its shadow.
          if (y > s.home.y) s.clip = s.H;
          const on = 1 - ramp(lt, 3.2, 3.4);
          s.want.laz = 0.45 * on;
          s.want.raz = -0.45 * on;
          s.want.rz = 0.05 * Math.sin(4.5 * lt) * on;
          for (let k = jets.hits(Math.min(lt, 3.2)); k > 0; k--) {
            const src = Math.floor(w.random() * 4);
            const at = src < 2 ? s.hand(src ? "l" : "r") : { x: s.ax + (src === 2 ? -1.7 : 1.7) * u, y: s.ay + s.oy };
            s.fx.add({ kind: "poof", x: at.x, y: at.y, vy: 40 * u, life: 0.45, size: 6, color: "#FFFFFF" });
            if (w.random() < 0.5) s.fx.add({ kind: "flame", x: at.x, y: at.y, vy: 55 * u, life: 0.18, size: 5, color: "#FFE39A" });
          }
          if (once.at("down", lt >= 3.2)) dustPuff(s, 6);
          const sq = hump(ramp(lt, 3.2, 3.4));
          s.want.sy = 1 - 0.1 * sq;
          s.want.sx = 1 + 0.06 * sq;
          return lt < 3.6;
        },
      });
    },

    rope: () => {
      const once = new Once();
      let bottom = 0;
      return makeAction(kit, {
        id: "rope", kind: "entry",
        step(s, lt) {
          const { u } = s;
          const y = lerp(-32 * u, s.home.y, easeOutCubic(ramp(lt, 0, 2.4)));
          place(s, s.home.x, y - s.home.y);
          const hold = lt < 2.55;
          if (hold) {
            armsUp(s.want, 1.04);
            s.want.armY = 1;
            s.want.llz = -0.06;
            s.want.rlz = 0.06;
            s.want.rz = 0.08 * Math.sin(2.6 * lt) * (1 - ramp(lt, 2, 2.55));
            bottom = s.headTop().y + 2 * u;
          }
          if (once.at("let go", !hold)) dustPuff(s, 5);
          const top = -10;
          const b = lerp(bottom, top, easeInOutCubic(ramp(lt, 2.7, 3.3)));
          const x = s.ax;
          s.fx.draw = b > top ? (back) => kit.drawChain(back, x, top, b, u) : null;
          return lt < 3.4;
        },
      });
    },

    portal: (w) => {
      const once = new Once();
      const drift = new Beat(1 / 30);
      return makeAction(kit, {
        id: "portal", kind: "entry",
        step(s, lt) {
          const { u } = s;
          const x = s.home.x;
          const y = s.home.y;
          const a = ramp(lt, 0, 0.6) * (1 - ramp(lt, 2.2, 2.8));
          const o = ramp(lt, 0.6, 1) * (1 - ramp(lt, 1.9, 2.3));
          s.fx.draw = (back) => kit.drawPortal(back, x, y, u, a, o, lt);
          for (let k = drift.hits(lt); k > 0; k--) {
            if (o <= 0) continue;
            // Out of the 2 x 3 inside, which stands on the frame's bottom row.
            s.fx.add({
              kind: "portal", x: x + (w.random() - 0.5) * 14 * u, y: y - 7 * u - w.random() * 21 * u,
              vx: (w.random() - 0.5) * 20 * u, vy: -(5 + 10 * w.random()) * u, life: 0.8 + 0.4 * w.random(),
              size: 5, color: pickOf(w.random(), PORTAL_COLOURS),
            });
          }
          const q = ramp(lt, 1.1, 1.7);
          place(s, x, -10 * u * hump(q));
          s.hidden = lt < 1.1;
          s.want.size = lerp(0.62, 1, easeOutCubic(q));
          if (once.at("dust", lt >= 1.7)) dustPuff(s, 6);
          if (once.at("puff", lt >= 2.6)) puff(s, x, y - 17.5 * u, 10);
          return lt < 2.9;
        },
      });
    },

    leap: (w) => {
      const st = new EntryStart(w, () => 0);
      const once = new Once();
      const splash = new Beat(0.03);
      return makeAction(kit, {
        id: "leap", kind: "entry", emotes: ["leap", "ragdoll"],
        step(s, lt, _dt, packs) {
          st.fix(s);
          const { u } = s;
          const g = 470 * u;
          const fall = s.home.y + 30 * u;
          const tf = Math.sqrt((2 * fall) / g);
          const dir = -st.side;
          if (lt < tf) {
            place(s, s.home.x, -fall + (g * lt * lt) / 2);
            s.face = SIDE_ON * dir;
            s.em = emotePose(kit, "leap", packs.leap, Math.min(20, 5 + 20 * lt), 1);
            return true;
          }
          place(s, s.home.x);
          const tau = lt - tf;
          if (once.at("down", true)) {
            s.snap = true;
            dustPuff(s, 16);
            puff(s, s.ax, s.ay - 2 * u, 6);
          }
          const rag = emotePose(kit, "ragdoll", packs.ragdoll, kit.tick(packs.ragdoll, tau), 1 - ramp(tau, 5, 5.7));
          if (tau < 0.15) {
            s.em = emotePose(kit, "leap", packs.leap, 20, 1);
            s.em2 = { ...rag, w: Math.min(rag.w, tau / 0.15) };
          } else s.em = rag;
          for (let k = splash.hits(Math.min(tau, 0.6)); k > 0; k--) {
            s.fx.add({
              kind: "drop", x: s.ax + (w.random() - 0.5) * 10 * u, y: s.ay - u,
              vx: (w.random() - 0.5) * 60 * u, vy: -(60 + 50 * w.random()) * u, g: 150 * u, life: 0.6, size: 3,
              color: pickOf(w.random(), ["#8CF2F0", "#5BC8E8", "#E8FFFF"]),
            });
          }
          s.face = lerp(SIDE_ON * dir, 0, easeInOutCubic(ramp(tau, 0, 0.5)));
          return tau < 5.7;
        },
      });
    },
  };
}
