// Every emote module against the record format, and the values the pet's actions rely on.
import { describe, expect, it } from "vitest";
import type { Emote, EmoteBone, EmoteChannel } from "../types";
import { EMOTE_IDS, EMOTE_PROPS } from "./catalogue";
import { emote_loops } from "./clock";
import { emote_track_value } from "./track";

const modules = import.meta.glob<Emote & { default: Emote }>("./emotes/*.json", { eager: true });
const packs: Record<string, Emote> = Object.fromEntries(
  Object.entries(modules).map(([key, m]) => [key.slice("./emotes/".length, -".json".length), m.default]),
);

const BONES = ["head", "rightArm", "leftArm", "rightLeg", "leftLeg", "root"];
const CHANNELS = ["x", "y", "z", "pitch", "yaw", "roll", "bend"];
const EASINGS = ["LINEAR", "EASEINSINE", "EASEINOUTQUAD", "EASEINOUTSINE", "EASEINOUTCUBIC", "EASEINOUTBACK"];
const ticks = (e: Emote) => Object.values(e.tracks).flatMap((t) => t.map((k) => k[0]));
const value = (id: string, key: string, tick: number) => {
  const [bone, channel] = key.split(".") as [EmoteBone, EmoteChannel];
  return emote_track_value(packs[id], bone, channel, tick);
};

describe("the emote modules", () => {
  it("are exactly the 62 ids", () => {
    expect(Object.keys(packs).sort()).toEqual([...EMOTE_IDS].sort());
  });

  it.each(EMOTE_IDS.map((id) => [id]))("%s follows the record format", (id) => {
    const e = packs[id];
    const m = modules[`./emotes/${id}.json`];
    expect(typeof e.name).toBe("string");
    expect(e.name.length).toBeGreaterThan(0);
    expect(typeof e.desc).toBe("string");
    expect(typeof e.loop).toBe("boolean");
    for (const f of ["begin", "end", "back", "stop"] as const) {
      expect(Number.isInteger(e[f]), f).toBe(true);
      expect(m[f]).toBe(e[f]); // each field also under its own name
    }
    expect(m.tracks).toEqual(e.tracks);
    expect(e.stop).toBeGreaterThanOrEqual(e.end);
    expect(e.back).toBeLessThanOrEqual(e.end);
    expect(Object.keys(e.tracks).length).toBeGreaterThan(0);
    for (const [key, track] of Object.entries(e.tracks)) {
      const [bone, channel, extra] = key.split(".");
      expect(BONES, key).toContain(bone);
      expect(CHANNELS, key).toContain(channel);
      expect(extra).toBeUndefined();
      expect(track.length, key).toBeGreaterThan(0);
      track.forEach((k, i) => {
        expect(k, key).toHaveLength(3);
        expect(Number.isInteger(k[0]), `${key} tick ${k[0]}`).toBe(true);
        expect(Number.isFinite(k[1]), key).toBe(true);
        expect(EASINGS, key).toContain(k[2]);
        if (i) expect(k[0], key).toBeGreaterThan(track[i - 1][0]);
      });
    }
    // The pet's emote actions play only looping emotes for a set time.
    if (EMOTE_PROPS[id as keyof typeof EMOTE_PROPS].dur !== undefined) expect(emote_loops(e)).toBe(true);
  });

  it("stop one tick after the end, but for the four that hold longer or not at all", () => {
    const odd = Object.fromEntries(EMOTE_IDS.filter((id) => packs[id].stop !== packs[id].end + 1).map((id) => [id, packs[id].stop - packs[id].end]));
    expect(odd).toEqual({ goat: 2, backflip: 2, witch: 0, hang: 0 });
    expect(packs.backflip).toMatchObject({ end: 16, stop: 18 });
  });

  it("have the loops the actions rely on", () => {
    expect(packs.run).toMatchObject({ loop: true, back: 4, end: 52 });
    expect(packs.ragdoll).toMatchObject({ loop: true, back: 120, end: 124, begin: 121 });
    expect(Math.min(...ticks(packs.ragdoll))).toBe(1);
    expect(Math.max(...ticks(packs.ragdoll))).toBe(124);
    expect(packs.cross_legs).toMatchObject({ end: 167, back: 69 });
    expect(packs.hero_pose_3.end).toBe(195);
    expect(packs.tantrum).toMatchObject({ end: 203, back: 32 });
    const longest = new Set(["cross_legs", "hero_pose_3", "tantrum"]);
    for (const id of EMOTE_IDS) if (!longest.has(id)) expect(packs[id].end, id).toBeLessThan(167);
    expect(packs.dig).toMatchObject({ loop: true, back: 65, end: 66 });
    // Set to loop but with a tail too short to repeat: played once and held.
    const once = EMOTE_IDS.filter((id) => packs[id].loop && !emote_loops(packs[id]));
    expect(once.sort()).toEqual(["dig", "leap", "soldier_fall", "suicide"]);
    expect(Object.keys(packs.levitate.tracks)).toHaveLength(3);
  });

  it("move as the entries expect at the ticks they use", () => {
    // One stride of the run, ticks 4..16, comes back to where it started.
    for (const key of ["rightLeg.pitch", "leftLeg.pitch", "rightArm.pitch"]) {
      expect(value("run", key, 16)).toBeCloseTo(value("run", key, 4));
      expect(Math.abs(value("run", key, 10) - value("run", key, 4))).toBeGreaterThan(1);
    }
    // The goat's root is still until tick 30 and moves after it; the rise's from tick 1.
    const roots = (id: string) => Object.keys(packs[id].tracks).filter((k) => k.startsWith("root."));
    expect(roots("goat").length).toBeGreaterThan(0);
    for (const key of roots("goat")) {
      for (const t of [0, 10, 20, 29, 30]) expect(value("goat", key, t), `${key} at ${t}`).toBeCloseTo(0);
      expect(packs.goat.tracks[key][0][0], key).toBe(30);
    }
    expect(roots("goat").some((k) => Math.abs(value("goat", k, 40)) > 0.5)).toBe(true);
    expect(Math.min(...roots("rise").map((k) => packs.rise.tracks[k][0][0]))).toBe(1);
    expect(value("rise", "root.y", 1.5)).toBeLessThan(-1.5); // starts under the floor
    expect(value("rise", "root.y", packs.rise.end)).toBeCloseTo(0);
    // The backflip turns the root once round, backwards, by its landing.
    expect(value("backflip", "root.pitch", 16)).toBeCloseTo(2 * Math.PI, 1);
    expect(value("backflip", "root.pitch", 0)).toBe(0);
    // The dig ends under the floor.
    expect(value("dig", "root.y", packs.dig.end)).toBeLessThan(-2);
    // The entries' slices exist: leap 5..20, knee slide 3..18, tackle 8..26.
    expect(packs.leap.end).toBe(20);
    expect(packs.knee_slide.end).toBeGreaterThanOrEqual(18);
    expect(packs.tackle.end).toBeGreaterThanOrEqual(26);
  });
});

describe("the authored sources", () => {
  it("are what the committed modules were written from", async () => {
    const { emotes, format } = await import("../../../../pet-emotes/make.mjs");
    const { readFileSync } = await import("node:fs");
    const built = emotes();
    expect(Object.keys(built).sort()).toEqual([...EMOTE_IDS].sort());
    for (const id of EMOTE_IDS) {
      const file = readFileSync(new URL(`./emotes/${id}.json`, import.meta.url), "utf8");
      expect(file, `${id}.json is stale: run npm run emotes`).toBe(format(built[id]));
    }
  });
});
