import { describe, expect, it } from "vitest";
import type { Emote, Keyframe } from "../types";
import { emote_length, emote_play_time, emote_tick } from "./clock";
import { bounce_out, ease } from "./ease";
import { emote_track_value } from "./track";
import { emote_face, emote_props, EMOTE_IDS, EMOTE_PROPS } from "./catalogue";

const emote = (o: Partial<Emote>): Emote => ({ name: "t", desc: "", loop: false, begin: 0, end: 20, back: 0, stop: 21, tracks: {}, ...o });

describe("clock", () => {
  it("wraps a looping emote into its tail and holds a one-shot at its stop", () => {
    const loop = emote({ loop: true, back: 5, end: 35 });
    expect(emote_tick(loop, 1.8)).toBeCloseTo(5); // tick 36: 5 + (31 mod 31)
    expect(emote_tick(loop, 1.75)).toBeCloseTo(35);
    expect(emote_tick(loop, 2.0)).toBeCloseTo(9);
    const backflip = emote({ end: 16, stop: 18 });
    expect(emote_tick(backflip, 0.5)).toBeCloseTo(10);
    expect(emote_tick(backflip, 5)).toBe(18);
    // A loop with a tail of two ticks or less plays once.
    const dig = emote({ loop: true, back: 65, end: 66, stop: 67 });
    expect(emote_tick(dig, 10)).toBe(67);
  });

  it("measures one pass plus one more turn of the loop, and the catalogue's play time", () => {
    const loop = emote({ loop: true, back: 5, end: 35 });
    expect(emote_length(loop)).toBeCloseTo((35 + 31) / 20);
    expect(emote_length(emote({ end: 0 }))).toBeCloseTo(1 / 20);
    expect(emote_play_time("cool_sit", loop)).toBe(9); // the catalogue's dur
    expect(emote_play_time("floss", loop)).toBe(6); // 3.3 s clamped up
    expect(emote_play_time("floss", emote({ loop: true, back: 5, end: 300 }))).toBe(11);
    expect(emote_play_time("backflip", emote({ end: 16, stop: 18 }))).toBeCloseTo(18 / 20 + 0.3);
    expect(emote_play_time("fall1", emote({ end: 36, stop: 60 }))).toBeCloseTo(38 / 20 + 1.2);
    expect(emote_play_time("witch", emote({ end: 50, stop: 50, loop: true, back: 50 }))).toBeCloseTo(50 / 20 + 0.3);
  });
});

describe("ease", () => {
  const c1 = 1.70158;
  it.each([
    ["LINEAR", 0.3, 0.3],
    [undefined, 0.3, 0.3],
    ["CONSTANT", 0.9, 0],
    ["EASEINSINE", 0.5, 1 - Math.cos(Math.PI / 4)],
    ["easeInSine", 0.5, 1 - Math.cos(Math.PI / 4)],
    ["EASEOUTSINE", 0.5, Math.sin(Math.PI / 4)],
    ["EASESINE", 0.5, Math.sin(Math.PI / 4)],
    ["EASEINQUAD", 0.5, 0.25],
    ["EASEINOUTQUAD", 0.25, 0.125],
    ["EASEINOUTQUAD", 0.75, 0.875],
    ["EASEINCUBIC", 0.5, 0.125],
    ["EASEOUTCUBIC", 0.5, 0.875],
    ["EASEINOUTCUBIC", 0.25, 0.0625],
    ["EASEINQUART", 0.5, 0.0625],
    ["EASEINQUINT", 0.5, 0.03125],
    ["EASEINEXPO", 0, 0],
    ["EASEINEXPO", 0.5, 2 ** -5],
    ["EASEINCIRC", 0.6, 0.2],
    ["EASEINBACK", 0.5, (c1 + 1) * 0.125 - c1 * 0.25],
    ["EASEINOUTBACK", 0.5, 0.5],
    ["EASEINELASTIC", 0, 0],
    ["EASEINELASTIC", 1, 1],
    ["EASEINELASTIC", 0.5, -(2 ** -5) * Math.sin((5 - 10.75) * (2 * Math.PI) / 3)],
    ["EASEINBOUNCE", 0.5, 1 - bounce_out(0.5)],
    ["EASEOUTBOUNCE", 0.2, bounce_out(0.2)],
    ["EASEINWOBBLE", 0.3, 0.3],
    ["SPRING", 0.3, 0.3],
  ])("%s at %s", (name, x, want) => {
    expect(ease(name as string | undefined, x)).toBeCloseTo(want, 10);
  });

  it("bounces on each of its four arcs", () => {
    expect(bounce_out(0.2)).toBeCloseTo(7.5625 * 0.04);
    expect(bounce_out(0.5)).toBeCloseTo(7.5625 * (0.5 - 1.5 / 2.75) ** 2 + 0.75);
    expect(bounce_out(0.85)).toBeCloseTo(7.5625 * (0.85 - 2.25 / 2.75) ** 2 + 0.9375);
    expect(bounce_out(1)).toBeCloseTo(1);
  });
});

describe("emote_track_value", () => {
  const k = (t: number, v: number, e = "LINEAR"): Keyframe => [t, v, e];

  it("rests without a track, eases in from rest before a late first key, and takes a key at 0 at once", () => {
    const e = emote({ tracks: { "head.pitch": [k(10, 1)], "root.yaw": [k(0, 2), k(10, 4)], "rightArm.x": [k(10, -3)] } });
    expect(emote_track_value(e, "leftArm", "y", 3)).toBe(2); // the arm's rest height
    expect(emote_track_value(e, "leftArm", "roll", 3)).toBe(0);
    expect(emote_track_value(e, "head", "pitch", 0)).toBe(0);
    expect(emote_track_value(e, "head", "pitch", 5)).toBeCloseTo(0.5);
    expect(emote_track_value(e, "rightArm", "x", 5)).toBeCloseTo(-4); // from -5 towards -3
    expect(emote_track_value(e, "root", "yaw", 0)).toBe(2);
    expect(emote_track_value(e, "root", "yaw", -1)).toBe(2);
  });

  it("finds the segment by bisection and shapes it with the right key's easing", () => {
    const track = [k(0, 0), k(4, 4), k(8, 0, "CONSTANT"), k(12, 8, "EASEINQUAD"), k(20, 0), k(30, 10)];
    const e = emote({ end: 30, tracks: { "root.x": track } });
    expect(emote_track_value(e, "root", "x", 2)).toBeCloseTo(2);
    expect(emote_track_value(e, "root", "x", 4)).toBeCloseTo(4);
    expect(emote_track_value(e, "root", "x", 7.9)).toBe(4); // CONSTANT holds the left value
    expect(emote_track_value(e, "root", "x", 10)).toBeCloseTo(0 + 8 * 0.25);
    expect(emote_track_value(e, "root", "x", 25)).toBeCloseTo(5);
    expect(emote_track_value(e, "root", "x", 99)).toBe(10); // a one-shot holds its last value
  });

  it("eases a looping track back to its first key at or after back, reaching it as the tick wraps", () => {
    const track = [k(0, 9), k(4, 1), k(10, 3), k(16, 5)];
    const e = emote({ loop: true, back: 4, end: 19, tracks: { "root.roll": track } });
    // L = 16: the key at 4 comes again at 20.
    expect(emote_track_value(e, "root", "roll", 16)).toBe(5);
    expect(emote_track_value(e, "root", "roll", 18)).toBeCloseTo(3);
    expect(emote_track_value(e, "root", "roll", 20)).toBeCloseTo(1);
    expect(emote_tick(e, 20 / 20)).toBeCloseTo(4);
    // No key at or after back: the last value holds.
    const early = emote({ loop: true, back: 17, end: 30, tracks: { "root.roll": track } });
    expect(emote_track_value(early, "root", "roll", 25)).toBe(5);
  });
});

describe("catalogue", () => {
  it("has an entry for every id, with the defaults filled in", () => {
    expect(Object.keys(EMOTE_PROPS).sort()).toEqual([...EMOTE_IDS].sort());
    expect(EMOTE_IDS).toHaveLength(62);
    expect(emote_props("floss")).toEqual({ hold: 0.3, out: 0.4, ground: "auto", lift: 0.5, move: 14, gas: false, tears: false });
    expect(emote_props("rise")).toMatchObject({ ground: "free", lift: 0.8, hold: 0.3 });
    expect(emote_props("poop")).toMatchObject({ hold: 0.6, face: "side", gas: true, out: 0.4 });
    expect(emote_props("tantrum")).toMatchObject({ dur: 8, tears: true });
    expect(emote_props("soldier_fall")).toMatchObject({ hold: 1.4, out: 0.7 });
    expect(emote_props("sprint").move).toBe(46);
  });

  it("picks the turn of the body: none, a side, one of a list, or the angle itself", () => {
    expect(emote_face({})).toBeNull();
    expect(emote_face({ face: "side" }, () => 0.2)).toBeCloseTo(Math.PI / 2);
    expect(emote_face({ face: "side" }, () => 0.7)).toBeCloseTo(-Math.PI / 2);
    expect(emote_face({ face: [-1.5, 1.64] }, () => 0.99)).toBe(1.64);
    expect(emote_face({ face: [-1.5, 1.64] }, () => 0)).toBe(-1.5);
    expect(emote_face({ face: [] })).toBeNull();
    expect(emote_face({ face: 0.4 })).toBe(0.4);
  });
});
