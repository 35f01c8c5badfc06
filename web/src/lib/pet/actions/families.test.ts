import { describe, expect, it } from "vitest";
import { makeFamilies } from "./families";
import { makeSleep } from "./sleep";
import { makeExits } from "./exits";
import { drive, fakeEmote, fakeKit, fakeState, fakeWorld } from "./entries-fake";

const DT = 1 / 60;
const long = fakeEmote({ end: 200, stop: 201 }); // plays 201/20 + 0.3 = 10.35 s
const short = fakeEmote({ end: 40, stop: 41 }); // plays 2.35 s

describe("emote:", () => {
  it("weighs the emote in over 0.3 s and out over its fade, ending at its play time plus the fade", () => {
    for (const [out, props] of [[0.4, {}], [0.7, { out: 0.7 }]] as const) {
      const kit = fakeKit({ emotes: { x: short }, props: { x: props } });
      const r = drive(makeFamilies(kit).emote(fakeWorld(), { emote: "x" }), fakeState(), kit);
      expect(r.end - 0.1).toBeCloseTo(2.35 + out, 1);
      expect(r.at(0.1 + 0.15).em!.w).toBeCloseTo(0.875, 1);
      expect(r.at(0.1 + 1).em!.w).toBe(1);
      expect(r.at(0.1 + 2.35 + out / 2).em!.w).toBeCloseTo(0.5, 1);
      expect(r.frames.every((f) => f.look === 0 && !f.hidden)).toBe(true);
    }
  });

  it("turns to the catalogue's facing over 0.4 s and back in the fade; shut eyes stay shut", () => {
    const kit = fakeKit({ emotes: { x: short }, props: { x: { eyes: "shut" } }, face: 1.5 });
    const r = drive(makeFamilies(kit).emote(fakeWorld(), { emote: "x" }), fakeState({ ax: 500 }), kit);
    expect(r.at(0.1 + 0.2).face).toBeCloseTo(1.5 * 0.875, 1);
    expect(r.at(0.1 + 1).face).toBe(1.5);
    expect(r.frames.at(-1)!.face).toBeCloseTo(0, 1);
    expect(r.frames.slice(6).every((f) => f.eyesShut)).toBe(true);
  });

  it("cries a pair of tears every 0.09 s while it plays", () => {
    const kit = fakeKit({ emotes: { x: short }, props: { x: { tears: true } } });
    const s = fakeState();
    drive(makeFamilies(kit).emote(fakeWorld(), { emote: "x" }), s, kit);
    expect(s.fx.count("drop")).toBe(2 * 27); // beats at 0, 0.09 .. 2.34
    expect(s.fx.count("drop", 0.1 + 2.36)).toBe(0);
  });

  it("lets off three green puffs behind the figure from 0.9 s until 0.3 s before its end", () => {
    const kit = fakeKit({ emotes: { x: long }, props: { x: { gas: true } } });
    const s = fakeState();
    drive(makeFamilies(kit).emote(fakeWorld(0.5), { emote: "x" }), s, kit);
    const puffs = s.fx.adds.filter((p) => p.kind === "poof");
    expect(puffs).toHaveLength(3 * 16); // every 0.6 s (the middle of 0.35..0.85) from 0.9 to 10.05
    expect(puffs.every((p) => p.front === false && ["#8FCB4A", "#6FA83A", "#B4DE6E"].includes(p.color!))).toBe(true);
    expect(Math.min(...puffs.map((p) => p.t)) - 0.1).toBeCloseTo(0.9, 1);
    expect(Math.max(...puffs.map((p) => p.t)) - 0.1).toBeLessThan(10.35 - 0.3);
    expect(puffs.every((p) => p.vx! > 0)).toBe(true); // the fake's back is to the right
  });

  it("ends at once when the emote fails, and after 5 s when it never comes", () => {
    const kit = fakeKit({ fail: ["x"], hang: ["y"] });
    const fam = makeFamilies(kit);
    expect(drive(fam.emote(fakeWorld(), { emote: "x" }), fakeState(), kit).end).toBeCloseTo(0.1 + DT, 2);
    const r = drive(fam.emote(fakeWorld(), { emote: "y" }), fakeState(), kit);
    expect(r.end).toBeCloseTo(5, 1);
    expect(r.frames.every((f) => !f.hidden && f.em === null)).toBe(true);
  });
});

describe("gait:", () => {
  it.each([
    ["at the catalogue's speed", 46, 128 / 92],
    ["at 14 model px/s by default", undefined, 128 / 28],
    ["at most 7 s", 8, 7],
  ])("walks in side-on %s and fades out 0.45 s after arriving", (_, move, arrive) => {
    const kit = fakeKit({ props: { g: move ? { move } : {} } });
    const s = fakeState();
    const r = drive(makeFamilies(kit).gait(fakeWorld(), { emote: "g" }), s, kit);
    expect(r.end - 0.1).toBeCloseTo(arrive + 0.45, 1);
    expect(r.frames.find((f) => !f.hidden)!.ax).toBeCloseTo(1028, -1);
    const mid = r.at(0.1 + arrive / 2);
    expect(mid.face).toBe(-1.25);
    expect(mid.em!.w).toBe(1);
    expect(mid.ax).toBeCloseTo(964, -1);
    expect(r.at(0.1 + arrive + 0.2).em!.w).toBeCloseTo(0.5, 1);
    expect(r.frames.at(-1)!.ax).toBe(900);
  });

  it("shows the pet at home at once when its emote fails", () => {
    const kit = fakeKit({ fail: ["g"] });
    const r = drive(makeFamilies(kit).gait(fakeWorld(), { emote: "g" }), fakeState({ ax: 0 }), kit);
    expect(r.end).toBeCloseTo(0.1 + DT, 2);
    expect(r.frames.at(-1)).toMatchObject({ hidden: false, ax: 900, oy: 0 });
  });
});

describe("sleep", () => {
  it.each([
    ["sleep", "lie"],
    ["sleepfront", "lieF"],
  ] as const)("%s sits, lies down, breathes slowly with zz every 2.6 s and never ends", (name, field) => {
    const kit = fakeKit();
    const s = fakeState();
    const r = drive(makeSleep(kit)[name](fakeWorld(), {}), s, kit, { max: 60 });
    expect(r.end).toBe(Infinity);
    expect(r.at(0.7).eyesShut).toBe(false);
    expect(r.at(0.9).eyesShut).toBe(true);
    expect(r.at(1).want.sit).toBe(1);
    expect(r.at(1.1).want[field]).toBe(0);
    expect(r.at(2.1).want[field]).toBe(1);
    expect(r.at(2.1).want.breathe).toBeCloseTo(2.4, 5);
    const zz = s.icons.filter((i) => i.icon === "zz").map((i) => i.t);
    expect(zz).toHaveLength(Math.floor((60 - 0.6) / 2.6) + 1);
    expect(zz[1] - zz[0]).toBeCloseTo(2.6, 1);
  });

  it("sleep: plays its emote for 20..40 s (eyes shut after 0.8 s, breathing 1.8), then lies down", () => {
    const kit = fakeKit({ emotes: { m: long }, face: 1.64 });
    const s = fakeState({ ax: 500 });
    const r = drive(makeFamilies(kit).sleep(fakeWorld(0.5), { emote: "m" }), s, kit, { max: 40 });
    const t0 = 0.1; // 0.5 of the way: 30 s
    expect(r.at(t0 + 0.4).em!.w).toBeCloseTo(0.875, 1);
    expect(r.at(t0 + 0.5).eyesShut).toBe(false);
    expect(r.at(t0 + 1).eyesShut).toBe(true);
    expect(r.at(t0 + 5)).toMatchObject({ face: 1.64, want: expect.objectContaining({ breathe: 1.8, lie: 0 }) });
    expect(r.at(t0 + 29.4).em!.w).toBeCloseTo(0.5, 1);
    expect(r.at(t0 + 29.4).face).toBeCloseTo(0.82, 1);
    expect(r.at(t0 + 30.1).em).toBeNull();
    expect(r.at(t0 + 32.2).want.lie).toBe(1);
    expect(r.end).toBe(Infinity);
  });

  it("sleep: skips the emote when it fails and lies down at once", () => {
    const kit = fakeKit({ fail: ["m"] });
    const r = drive(makeFamilies(kit).sleep(fakeWorld(0.5), { emote: "m" }), fakeState(), kit, { max: 5 });
    expect(r.frames.every((f) => f.em === null)).toBe(true);
    expect(r.at(0.1 + 2.1).want.lie).toBe(1);
    expect(r.end).toBe(Infinity);
  });

  it("wake shows a bang, stretches the arms up and ends at 1.3 s", () => {
    const kit = fakeKit();
    const s = fakeState();
    const r = drive(makeSleep(kit).wake(fakeWorld(), {}), s, kit);
    expect(s.icons).toEqual([{ icon: "bang", t: DT }]);
    expect(r.at(0.85).want.laz).toBeCloseTo(2.5, 1);
    expect(r.at(0.4).want.laz).toBe(0);
    expect(r.end).toBeCloseTo(1.3, 1);
  });
});

describe("exits", () => {
  const dig = fakeEmote({ loop: true, back: 65, end: 66, stop: 67 });
  it("exit:dig sinks cut off at the floor, throwing dirt, hides after the emote's end and ends 0.3 s later", () => {
    const kit = fakeKit({ emotes: { dig } });
    const s = fakeState({ ax: 500, ay: 580 });
    const r = drive(makeExits(kit)["exit:dig"](fakeWorld(Math.random), {}), s, kit);
    expect(r.end - 0.1).toBeCloseTo(66 / 20 + 0.3, 1);
    expect(r.frames.every((f) => f.clip === 580 || f.em === null)).toBe(true);
    expect(r.at(0.1 + 3.25).hidden).toBe(false);
    expect(r.at(0.1 + 3.32).hidden).toBe(true);
    const throws = new Set(s.fx.adds.filter((p) => p.kind === "dust").map((p) => p.t)).size;
    const frames = (3.3 - 0.6) * 60;
    expect(throws).toBeGreaterThan(0.45 * frames);
    expect(throws).toBeLessThan(0.75 * frames);
    expect(s.fx.count("dust", 0, 0.1 + 0.58)).toBe(0);
    expect(s.fx.count("dust", 0.1 + 3.31)).toBe(0);
  });

  it("exit:suicide shuts the eyes after the emote's end, vanishes in a big puff at its play time", () => {
    const suicide = fakeEmote({ end: 40, stop: 41 });
    const kit = fakeKit({ emotes: { suicide }, props: { suicide: { hold: 0.8 } } });
    const s = fakeState();
    const r = drive(makeExits(kit)["exit:suicide"](fakeWorld(), {}), s, kit);
    const T = 41 / 20 + 0.8;
    expect(r.at(0.1 + 1.9).eyesShut).toBe(false);
    expect(r.at(0.1 + 2.1).eyesShut).toBe(true);
    expect(s.fx.bursts).toEqual([expect.objectContaining({ kind: "poof", n: 18, o: expect.objectContaining({ color: "#D8D4E8", up: 12 }) })]);
    expect(s.fx.bursts[0].t - 0.1).toBeCloseTo(T, 1);
    expect(s.fx.bursts[0].y).toBe(590 - 20);
    expect(r.at(0.1 + T + 0.02).hidden).toBe(true);
    expect(r.end - 0.1).toBeCloseTo(T + 0.5, 1);
  });

  it.each(["exit:dig", "exit:suicide"])("%s hides the pet and ends when its emote fails, or after 3 s without it", (name) => {
    const failing = fakeKit({ fail: ["dig", "suicide"] });
    const a = drive(makeExits(failing)[name](fakeWorld(), {}), fakeState(), failing);
    expect(a.end).toBeCloseTo(0.1 + DT, 2);
    expect(a.frames.at(-1)!.hidden).toBe(true);
    const slow = fakeKit({ hang: ["dig", "suicide"] });
    const b = drive(makeExits(slow)[name](fakeWorld(), {}), fakeState(), slow);
    expect(b.end).toBeCloseTo(3, 1);
    expect(b.frames.slice(0, -1).every((f) => !f.hidden)).toBe(true);
    expect(b.frames.at(-1)!.hidden).toBe(true);
  });
});
