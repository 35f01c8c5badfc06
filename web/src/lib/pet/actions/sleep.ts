// Sleeping: the pet sits, lies down on its side (or on its front) and breathes slowly until woken;
// the "sleep:" kind first plays an emote for a while. And waking up.
import type { ActionFactory, PetAction, PetState, PetWorld } from "../types";
import { Beat, Once, easeInOutCubic, easeOutCubic, hump, ramp, turnFace } from "./curves";
import { type PetKit, emotePose, makeAction, propsOf } from "./entries-kit";

/** Seconds a sleep emote plays before the pet lies down. */
export const SLEEP_IN_EMOTE: readonly [number, number] = [20, 40];

/** The sleep's own story, `st` s after it began: sit, then lie down and breathe slowly. */
function lieDown(s: PetState, st: number, front: boolean, zz: Beat): void {
  for (let k = zz.hits(st); k > 0; k--) s.emote("zz");
  s.eyesShut = st >= 0.8;
  const lying = easeInOutCubic(ramp(st, 1.2, 2));
  s.want.sit = easeOutCubic(ramp(st, 0, 0.4)) * (1 - 0.7 * lying);
  if (front) s.want.lieF = lying;
  else s.want.lie = lying;
  s.want.breathe = 1 + 1.4 * lying;
  s.look = 0;
}

/** The sleep action; with an emote it plays that for 20..40 s first (skipped when it cannot load). */
export function sleepAction(kit: PetKit, w: PetWorld, id: string, front: boolean, emote?: string): PetAction {
  const zz = new Beat(2.6, 0.6);
  if (!emote) {
    return makeAction(kit, { id, kind: "react", open: true, step: (s, lt) => (lieDown(s, lt, front, zz), true) });
  }
  const props = propsOf(kit, emote);
  const D = SLEEP_IN_EMOTE[0] + (SLEEP_IN_EMOTE[1] - SLEEP_IN_EMOTE[0]) * w.random();
  let face: number | null | undefined;
  return makeAction(kit, {
    id, kind: "react", open: true, emotes: [emote],
    failed: () => true,
    step(s, lt, _dt, packs) {
      const e = packs[emote];
      if (!e || lt >= D) {
        lieDown(s, e ? lt - D : lt, front, zz);
        return true;
      }
      if (face === undefined) face = kit.face(props);
      const fade = 1 - ramp(lt, D - 1.2, D);
      s.em = emotePose(kit, emote, e, kit.tick(e, lt), easeOutCubic(ramp(lt, 0, 0.8)) * fade);
      s.eyesShut = lt >= 0.8;
      if (face != null) turnFace(s, face, fade);
      s.want.breathe = 1.8;
      s.look = 0;
      return true;
    },
  });
}

export function makeSleep(kit: PetKit): Record<string, ActionFactory> {
  return {
    sleep: (w, p) => sleepAction(kit, w, "sleep", !!p?.front, p?.emote),
    sleepfront: (w) => sleepAction(kit, w, "sleepfront", true),
    wake: () => {
      const once = new Once();
      return makeAction(kit, {
        id: "wake", kind: "react", open: true,
        step(s, lt) {
          if (once.at("bang", true)) s.emote("bang");
          const h = hump(ramp(lt, 0.5, 1.2));
          s.want.laz = 2.5 * h;
          s.want.raz = -2.5 * h;
          s.want.hx = -0.2 * h;
          s.eyesShut = h > 0.6;
          return lt < 1.3;
        },
      });
    },
  };
}
