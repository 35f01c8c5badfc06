// The emote catalogue: every emote the interface carries and how the pet plays each one.
import type { EmoteGround, EmoteProps } from "../types";

export const EMOTE_IDS = [
  "animatronic", "awkward_fall", "backflip", "beat_dance", "blink_dash", "bodybuild", "boring_sit",
  "burpee", "cheerful", "cool_sit", "cross_legs", "crunches", "cute_sit", "dig", "fall1", "fall2",
  "fight", "floss", "freeze", "goat", "groove", "hang", "hero_pose_1", "hero_pose_2", "hero_pose_3",
  "hero_pose_4", "hero_pose_5", "kick_dance", "knee_slide", "knee_writhe", "knees", "leap",
  "levitate", "lewd_sit", "lie_left", "lie_right", "manner", "meditation", "pit_lie", "plane",
  "poop", "poop_run", "ragdoll", "retro_dance", "rise", "run", "scare", "shuffle_dance",
  "sit_lounge", "sleep_standing", "sneeze", "soldier_fall", "sprint", "substances", "suicide",
  "swagger", "tackle", "tantrum", "throne", "twine", "witch", "zombie",
] as const;

export type EmoteId = (typeof EMOTE_IDS)[number];

const entries = (ids: EmoteId[], p: EmoteProps): Partial<Record<EmoteId, EmoteProps>> =>
  Object.fromEntries(ids.map((id) => [id, p]));

/** How the pet plays each emote; an empty entry keeps every default. */
export const EMOTE_PROPS: Readonly<Record<EmoteId, Readonly<EmoteProps>>> = Object.freeze({
  ...(Object.fromEntries(EMOTE_IDS.map((id) => [id, {}])) as Record<EmoteId, EmoteProps>),
  cool_sit: { dur: 9 },
  twine: { dur: 8.5 },
  poop: { hold: 0.6, face: "side", gas: true },
  ...entries(
    ["crunches", "bodybuild", "lewd_sit", "sit_lounge", "groove", "hero_pose_4", "hero_pose_5", "hero_pose_1", "hero_pose_2", "kick_dance"],
    { dur: 8 },
  ),
  burpee: { dur: 9.5 },
  ...entries(["cute_sit", "throne", "witch", "retro_dance"], { dur: 10 }),
  ...entries(["cross_legs", "lie_left", "lie_right"], { dur: 10.5 }),
  ...entries(["levitate", "animatronic", "hero_pose_3", "shuffle_dance", "manner", "knees"], { dur: 9 }),
  beat_dance: { dur: 7 },
  meditation: { eyes: "shut", ground: "free" },
  substances: { eyes: "shut", face: "side" },
  sleep_standing: { eyes: "shut" },
  pit_lie: { eyes: "shut", face: [-1.5, 1.64] },
  scare: { hold: 0.5 },
  sprint: { move: 46 },
  plane: { move: 34 },
  cheerful: { move: 13 },
  swagger: { move: 15 },
  zombie: { move: 8 },
  poop_run: { move: 20 },
  ragdoll: { dur: 5, out: 0.7 },
  ...entries(["rise", "dig"], { ground: "free", lift: 0.8 }),
  suicide: { hold: 0.8 },
  ...entries(["awkward_fall", "fall1", "fall2"], { hold: 1.2, out: 0.7 }),
  soldier_fall: { hold: 1.4, out: 0.7 },
  ...entries(["freeze", "fight"], { dur: 5 }),
  tantrum: { dur: 8, tears: true },
  knee_writhe: { dur: 4, face: [-1.7, 2.05] },
} satisfies Record<EmoteId, EmoteProps>);

/** A catalogue entry with every default filled in (`dur` stays open: it depends on the emote). */
export interface EmotePlay {
  dur?: number;
  hold: number;
  out: number;
  face?: EmoteProps["face"];
  eyes?: "shut";
  ground: EmoteGround;
  lift: number;
  move: number;
  gas: boolean;
  tears: boolean;
}

const DEFAULTS = { hold: 0.3, out: 0.4, ground: "auto", lift: 0.5, move: 14, gas: false, tears: false } as const;
const filled = new Map<string, Readonly<EmotePlay>>();

/** Whether the catalogue has an entry for `id` (the pet plays only those). */
export const emote_known = (id: string): id is EmoteId => Object.prototype.hasOwnProperty.call(EMOTE_PROPS, id);

/** The catalogue entry of `id` with its defaults; an id without an entry gets the defaults alone. */
export function emote_props(id: string): Readonly<EmotePlay> {
  let p = filled.get(id);
  if (!p) {
    p = Object.freeze({ ...DEFAULTS, ...(emote_known(id) ? EMOTE_PROPS[id] : {}) });
    filled.set(id, p);
  }
  return p;
}

/** The body's turn while the emote plays: an angle, or null for the usual facing. */
export function emote_face(props: Pick<EmoteProps, "face">, random: () => number = Math.random): number | null {
  const f = props.face;
  if (f === undefined || f === null) return null;
  if (f === "side") return random() < 0.5 ? Math.PI / 2 : -Math.PI / 2;
  if (Array.isArray(f)) return f.length ? f[Math.min(f.length - 1, Math.floor(random() * f.length))] : null;
  return typeof f === "number" ? f : null;
}
