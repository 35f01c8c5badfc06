// How the pet leaves: it digs itself into the floor, or falls over and vanishes in a puff.
import type { ActionFactory } from "../types";
import { Once, dirt, easeOutCubic, ramp } from "./curves";
import { type PetKit, emotePose, makeAction } from "./entries-kit";

export function makeExits(kit: PetKit): Record<string, ActionFactory> {
  return {
    "exit:dig": (w) =>
      makeAction(kit, {
        id: "exit:dig", kind: "react", emotes: ["dig"],
        step(s, lt, _dt, packs) {
          const e = packs.dig;
          const gone = e.end / 20;
          s.clip = s.ay;
          s.em = emotePose(kit, "dig", e, kit.tick(e, lt), easeOutCubic(ramp(lt, 0, 0.3)));
          if (lt > gone) s.hidden = true;
          else if (lt > 0.6 && w.random() < 0.6) dirt(s, 2, () => w.random());
          return lt < gone + 0.3;
        },
      }),

    "exit:suicide": () => {
      const once = new Once();
      return makeAction(kit, {
        id: "exit:suicide", kind: "react", emotes: ["suicide"],
        step(s, lt, _dt, packs) {
          const e = packs.suicide;
          const T = kit.playTime("suicide", e);
          s.em = emotePose(kit, "suicide", e, kit.tick(e, lt), easeOutCubic(ramp(lt, 0, 0.3)));
          if (lt > e.end / 20) s.eyesShut = true;
          if (once.at("puff", lt >= T)) {
            const c = s.center();
            s.fx.burst("poof", c.x, c.y, 18, { color: "#D8D4E8", up: 6 * s.u, speed: 30 * s.u, spread: 4 * s.u, life: 0.8, size: 10, drag: 2 });
          }
          if (lt >= T) s.hidden = true;
          return lt < T + 0.5;
        },
      });
    },
  };
}
