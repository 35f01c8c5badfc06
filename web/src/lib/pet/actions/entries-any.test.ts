import { describe, expect, it } from "vitest";
import { makeAnyEntries } from "./entries-any";
import { makeSideEntries } from "./entries-side";
import { makeTopEntries } from "./entries-top";
import { drive, fakeEmote, fakeKit, fakeState, fakeWorld } from "./entries-fake";
import type { PetKit } from "./entries-kit";

const DT = 1 / 60;
const all = (kit: PetKit) => ({ ...makeSideEntries(kit), ...makeTopEntries(kit), ...makeAnyEntries(kit) });

describe("entries from anywhere", () => {
  // witch: from 20u beyond the left edge (home is on the right), 940 px at 70u/s held to 4.5 s.
  // cart: 16u beyond the right edge, 132 px: clamp(132/120, 1.1, 2) = 1.1 s of riding after 0.6 s.
  // rise: "rise" played from its first root keyframe (tick 1) plus half a tick: 1.5/20 s in.
  const rise = fakeEmote({ end: 60, stop: 61, tracks: { "root.y": [[1, -10, "LINEAR"], [40, 0, "LINEAR"]] } });
  const ends: [string, number, number][] = [
    ["pearl", 1.9, 0],
    ["chest", 3.45, 0],
    ["cart", 1.7 + 2.45, 0],
    ["rise", 61 / 20 + 0.3 + 0.4 - 1.5 / 20, 0.1],
    ["witch", 4.5 + 0.9, 0.1],
  ];
  it.each(ends)("%s ends at its time at home", (name, end, delay) => {
    const kit = fakeKit({ emotes: { rise } });
    const s = fakeState();
    const r = drive(makeAnyEntries(kit)[name](fakeWorld(), {}), s, kit);
    expect(Math.abs(r.end - delay - end)).toBeLessThan(1.5 * DT);
    const last = r.frames[r.frames.length - 1];
    expect([last.ax, last.ay, last.oy, last.hidden]).toEqual([900, 590, 0, false]);
  });

  it("pearl flies in hidden, bursts into 32 purple particles and shows the pet at 0.3 size", () => {
    const kit = fakeKit();
    const s = fakeState();
    const r = drive(makeAnyEntries(kit).pearl(fakeWorld(), {}), s, kit);
    const pearl = (t: number) => r.at(t).drawn.find((c) => c.fn === "drawPicture")!.args;
    expect(pearl(DT)[2]).toBeCloseTo(1012, -1); // 6u beyond the right edge
    expect(pearl(0.5)[3]).toBeCloseTo(590 - 20 - 52, 0); // 26u arc over the body's middle
    expect(r.frames.filter((f) => f.hidden).length).toBe(Math.round(1 / DT) - 1);
    expect(s.fx.count("portal", 0, 0.99)).toBeGreaterThan(20); // the trail
    const burst = s.fx.bursts.filter((b) => b.kind === "portal");
    expect(burst.reduce((a, b) => a + b.n, 0)).toBe(32);
    expect(new Set(burst.map((b) => b.o.color))).toContain("#3D1670");
    expect(burst.every((b) => Math.abs(b.t - 1) < DT)).toBe(true);
    const shown = r.frames.find((f) => !f.hidden)!;
    expect(shown.snap).toBe(true);
    expect(shown.want.size).toBeLessThan(0.45);
    expect(Math.max(...r.frames.map((f) => f.want.size))).toBeCloseTo(1.12, 2);
    expect(shown.drawn).toEqual([]);
  });

  it("chest pops up, the pet climbs out cut at its rim, jumps down and the chest shrinks away", () => {
    const kit = fakeKit();
    const s = fakeState();
    const r = drive(makeAnyEntries(kit).chest(fakeWorld(Math.random), {}), s, kit);
    const rim = 590 - 10 * 0.95 * 2;
    const parts = (t: number) => r.at(t).drawn.map((c) => (c.args[1] as { part: string }).part);
    expect(parts(0.5)).toEqual(["closed"]);
    expect(parts(1.5)).toEqual(["body", "lid"]);
    expect(parts(3.0)).toEqual(["closed"]);
    expect(r.at(3.41).drawn).toEqual([]);
    expect(r.at(1.1).hidden).toBe(true);
    expect(r.at(1.5)).toMatchObject({ hidden: false, clip: rim });
    expect(r.at(1.87).ay + r.at(1.87).oy).toBeCloseTo(rim - 12, 0); // 6u above the rim
    expect(r.at(1.87).want.size).toBe(0.92);
    expect(r.at(2.1).clip).toBeNull();
    expect(s.fx.bursts.map((b) => [b.kind, b.n, b.t])).toEqual([
      ["poof", 8, DT], ["dust", 6, expect.closeTo(2.35, 1)], ["poof", 8, expect.closeTo(3.2, 1)],
    ]);
    expect(s.fx.count("portal", 0, 1.09)).toBe(0);
    expect(s.fx.count("portal", 1.1, 2.9)).toBeGreaterThan(30);
  });

  it("cart lays rails to 14u past home, carries the pet in cut at its rim and rolls back out", () => {
    const kit = fakeKit();
    const s = fakeState();
    const r = drive(makeAnyEntries(kit).cart(fakeWorld(), {}), s, kit);
    const rails = (t: number) => r.at(t).drawn.find((c) => c.fn === "drawRails")?.args;
    const cart = (t: number) => r.at(t).drawn.find((c) => c.fn === "drawPicture")?.args;
    expect(rails(0.3)?.slice(1, 6)).toEqual([1032, 872, 590, 2, expect.closeTo(0.5, 1)]);
    expect(cart(0.3)).toBeUndefined();
    expect(r.at(0.3).hidden).toBe(true);
    const ride = r.at(1.2);
    expect(cart(1.2)![2]).toBe(ride.ax);
    expect(ride.clip).toBeCloseTo(590 - 3.15 * 2 - 25, 5);
    expect(cart(1.75)![2]).toBe(900);
    expect(r.at(2.25).oy).toBeLessThan(-10); // the hop out
    expect(s.fx.bursts.map((b) => [b.kind, b.n, Math.round(b.t * 10) / 10])).toEqual([["dust", 6, 2.5]]);
    expect(cart(3.55)).toBeDefined();
    expect(cart(3.62)).toBeUndefined();
    expect(rails(3.85)?.[5]).toBeCloseTo(0.5, 1);
    expect(rails(4.12)).toBeUndefined();
  });

  it("rise is cut 0.5u under the floor and throws dirt on about half its frames for 3.6 s", () => {
    const kit = fakeKit({ emotes: { rise } });
    const s = fakeState();
    const r = drive(makeAnyEntries(kit).rise(fakeWorld(Math.random), {}), s, kit);
    const first = r.frames.find((f) => f.em)!;
    expect(first.em!.tick).toBeCloseTo(1.5 + 20 * DT, 5);
    expect(first.em).toMatchObject({ ground: "free", lift: 0.8 });
    expect(first.clip).toBe(591);
    const dirty = s.fx.adds.filter((p) => p.kind === "dust");
    expect(dirty.length / 2).toBeGreaterThan(0.35 * 3.6 * 60);
    expect(dirty.length / 2).toBeLessThan(0.65 * 3.6 * 60);
    expect(Math.max(...dirty.map((p) => p.t))).toBeLessThan(0.1 + 3.6 + DT);
  });

  it("witch flies across from the far edge on the broom, lands with dust and a purple burst", () => {
    const kit = fakeKit();
    const s = fakeState();
    const r = drive(makeAnyEntries(kit).witch(fakeWorld(), {}), s, kit);
    const fly = r.frames.find((f) => !f.hidden)!;
    expect(fly.ax).toBeLessThan(-30);
    expect(fly.oy).toBeCloseTo(-68, -1); // 34u up
    expect(fly).toMatchObject({ prop: "broom", face: 1.2 });
    expect(fly.em!.w).toBeLessThan(0.2);
    expect(r.at(0.6).em!.w).toBe(1);
    expect(s.fx.count("portal", 0, 4.55)).toBeGreaterThan(80); // trail every 0.05 s
    expect(s.fx.bursts.map((b) => b.n)).toEqual([5, 5, 5, 4]);
    expect(r.at(4.6 + 0.3).em!.w).toBeCloseTo(0.5, 1);
  });

  it("witch stays hidden for up to 5 s while its emote loads, then shows at home and ends", () => {
    const kit = fakeKit({ hang: ["witch"] });
    const s = fakeState();
    const r = drive(makeAnyEntries(kit).witch(fakeWorld(), {}), s, kit);
    expect(r.end).toBeCloseTo(5, 1);
    expect(r.frames.slice(0, -1).every((f) => f.hidden)).toBe(true);
    expect(r.frames.at(-1)).toMatchObject({ hidden: false, ax: 900, ay: 590, oy: 0 });
  });

  it.each(["goat", "kneeslide", "tackle", "scare", "rise", "witch", "leap"])(
    "%s whose emote fails shows the pet at home at once",
    (name) => {
      const kit = fakeKit({ fail: ["run", "scare", "rise", "witch", "ragdoll"] });
      const s = fakeState({ ax: 0, ay: 0 });
      const r = drive(all(kit)[name](fakeWorld(), {}), s, kit);
      expect(r.end).toBeCloseTo(0.1 + DT, 2);
      expect(r.frames.slice(0, -1).every((f) => f.hidden)).toBe(true);
      expect(r.frames.at(-1)).toMatchObject({ hidden: false, ax: 900, ay: 590, oy: 0 });
    },
  );
});
