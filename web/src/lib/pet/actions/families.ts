// The emote-driven kinds: "emote:<id>" plays an emote where the pet stands, "gait:<id>" walks in
// with the emote as its gait, "sleep:<id>" plays it for a while before falling asleep.
import type { ActionFactory, PetState } from "../types";
import { Beat, SIDE_ON, easeInOutCubic, easeOutCubic, pickOf, ramp, tears, turnFace } from "./curves";
import { EntryStart, type PetKit, emotePose, makeAction, propsOf, walkTo } from "./entries-kit";
import { place } from "./entries-side";
import { sleepAction } from "./sleep";

const GAS = ["#8FCB4A", "#6FA83A", "#B4DE6E"];

/** Three green puffs leaving from behind the body, drawn behind the figure. */
function gas(s: PetState, rnd: () => number): void {
  const b = s.butt();
  const c = s.center();
  const away = Math.sign(b.x - c.x) || (rnd() < 0.5 ? -1 : 1);
  for (let i = 0; i < 3; i++) {
    s.fx.add({
      kind: "poof", x: b.x, y: b.y, vx: away * (6 + 8 * rnd()) * s.u, vy: -(2 + 4 * rnd()) * s.u, drag: 1.2,
      life: 1 + 0.5 * rnd(), size: 7 + 4 * rnd(), front: false, color: pickOf(rnd(), GAS),
    });
  }
}

export function makeFamilies(kit: PetKit): Record<"emote" | "sleep" | "gait", ActionFactory> {
  return {
    emote: (w, p) => {
      const id = String(p?.emote ?? "");
      const props = propsOf(kit, id);
      const drops = new Beat(0.09);
      let face: number | null | undefined;
      let nextGas = 0.9;
      return makeAction(kit, {
        id: `emote:${id}`, kind: "idle", open: true, emotes: [id],
        step(s, lt, _dt, packs) {
          const e = packs[id];
          const T = kit.playTime(id, e);
          const fade = 1 - ramp(lt, T, T + props.out);
          s.em = emotePose(kit, id, e, kit.tick(e, lt), easeOutCubic(ramp(lt, 0, 0.3)) * fade);
          s.look = 0;
          if (face === undefined) face = kit.face(props);
          if (face != null) turnFace(s, face, easeOutCubic(ramp(lt, 0, 0.4)) * fade);
          if (props.eyes === "shut") s.eyesShut = true;
          if (props.tears) for (let k = drops.hits(Math.min(lt, T - 1e-6)); k > 0; k--) tears(s, () => w.random());
          if (props.gas) {
            while (lt >= nextGas && nextGas <= T - 0.3) {
              gas(s, () => w.random());
              nextGas += 0.35 + 0.5 * w.random();
            }
          }
          return lt < T + props.out;
        },
      });
    },

    gait: (w, p) => {
      const id = String(p?.emote ?? "");
      const props = propsOf(kit, id);
      const st = new EntryStart(w, (u) => 14 * u);
      let v = 0;
      return makeAction(kit, {
        id: `gait:${id}`, kind: "entry", emotes: [id],
        step(s, lt, _dt, packs) {
          st.fix(s);
          const e = packs[id];
          if (!v) v = Math.max(props.move * s.u, Math.abs(s.home.x - st.x0) / 7);
          const wk = walkTo(s, st.x0, lt, v);
          place(s, wk.x);
          const tau = lt - wk.dist / v;
          s.em = emotePose(kit, id, e, kit.tick(e, lt), easeOutCubic(ramp(lt, 0, 0.2)) * (1 - ramp(tau, 0, 0.4)));
          turnFace(s, SIDE_ON * wk.dir, 1 - easeInOutCubic(ramp(tau, 0, 0.4)));
          return tau < 0.45;
        },
      });
    },

    sleep: (w, p) => {
      const id = String(p?.emote ?? "");
      return sleepAction(kit, w, `sleep:${id}`, !!p?.front, id);
    },
  };
}
