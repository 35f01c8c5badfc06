// What the pet does and when: its timers, its built-in phrases, the weighted pools its choices
// come from, and the emote catalogue the emote-driven actions play.
import { EMOTE_PROPS } from "../emote";
import type { EmoteProps } from "../types";

/** One pool entry: an action name (a ">" in it runs the parts one after the other) and its weight. */
export type PoolEntry = [name: string, weight: number];

export interface PetTiming {
  firstIdle: number;
  idleEvery: [number, number];
  afterAct: [number, number];
  giftChance: number;
  sleepAfter: number;
  sleepAfterNight: number;
  sleepInEmote: [number, number];
  loopDefault: [number, number];
  stayUp: number;
}

export type PoolName =
  | "idle" | "sleep" | "wake" | "entrySide" | "entryTop" | "entryAny" | "exit"
  | "landing" | "worstDizzy" | "afterAngry" | "heldHead";

export interface PetConfig {
  timing: PetTiming;
  phrases: string[];
  pools: Record<PoolName, PoolEntry[]>;
  emotes: Record<string, EmoteProps>;
}

const e = (ids: Record<string, number>, prefix: string): PoolEntry[] =>
  Object.entries(ids).map(([id, w]) => [`${prefix}:${id}`, w]);

export const PET_CONFIG: PetConfig = {
  timing: {
    firstIdle: 15,
    idleEvery: [14, 36],
    afterAct: [12, 32],
    giftChance: 0.15,
    sleepAfter: 60,
    sleepAfterNight: 30,
    sleepInEmote: [20, 40],
    loopDefault: [6, 11],
    stayUp: 0.33,
  },
  phrases: [
    "Я есть {nick}",
    "Погладь меня!",
    "Хочу кушац..",
    "Криперы пугают меня...",
    "У меня даже нет кровати...",
    "Поставил мод для взрослых, а там налоги и ипотека...",
    "Я - это ты, только милашка :P",
    "Убей пожалуйста этого проклятого шалкера уже :с",
  ],
  pools: {
    idle: [
      ["eat", 1], ["look", 1], ["diamond", 1], ["shulker", 0.6], ["67", 1], ["talk", 1], ["dance", 1],
      ["creeper", 0.3], ["headspin", 0.7], ["craft", 1], ["witchidle", 0.25],
      ...e({
        floss: 0.35, cool_sit: 0.5, sneeze: 0.5, twine: 0.35, poop: 0.04, crunches: 0.3, bodybuild: 0.35,
        burpee: 0.3, cute_sit: 0.45, lewd_sit: 0.25, throne: 0.35, cross_legs: 0.45, lie_left: 0.25,
        lie_right: 0.25, levitate: 0.25, sit_lounge: 0.25, groove: 0.35, animatronic: 0.25, blink_dash: 0.3,
        hero_pose_4: 0.3, hero_pose_5: 0.3, hero_pose_1: 0.25, hero_pose_2: 0.25, hero_pose_3: 0.3,
        beat_dance: 0.35, shuffle_dance: 0.35, manner: 0.3, kick_dance: 0.35, retro_dance: 0.3, knees: 0.4,
      }, "emote"),
    ],
    sleep: [
      ["sleep", 2], ["sleepfront", 2],
      ...e({ meditation: 1, substances: 0.7, sleep_standing: 1, pit_lie: 0.7 }, "sleep"),
    ],
    wake: [["wake", 1], ["stretch", 1]],
    entrySide: [
      ["peek", 1], ["dash", 1], ["waddle", 1], ["march", 1], ["headroll", 1], ["wide", 1], ["goat", 1],
      ["kneeslide", 1], ["scare", 1], ["tackle", 1],
      ...e({ sprint: 0.8, plane: 0.8, cheerful: 0.8, swagger: 0.8, zombie: 0.8, poop_run: 0.5 }, "gait"),
    ],
    entryTop: [["spider", 1], ["thrusters", 1], ["rope", 1], ["portal", 1], ["leap", 1]],
    entryAny: [["pearl", 1], ["chest", 1], ["cart", 1], ["rise", 1], ["witch", 1]],
    exit: [["exit:dig", 1], ["exit:suicide", 1]],
    landing: [["bump", 2], ["emote:knee_writhe", 1], ["emote:ragdoll", 1]],
    worstDizzy: [
      ["sick", 2], ["dizzy>emote:awkward_fall", 1], ["dizzy>emote:soldier_fall", 1], ["dizzy>emote:freeze", 0.7],
      ["dizzy>emote:fall1", 1], ["dizzy>emote:fall2", 1],
    ],
    afterAngry: [["sulk", 2], ["emote:fight", 1], ["emote:tantrum", 1]],
    heldHead: [["held", 1], ["hang", 1]],
  },
  emotes: EMOTE_PROPS,
};
