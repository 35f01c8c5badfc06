import { describe, expect, it } from "vitest";
import { makeTopEntries } from "./entries-top";
import { drive, fakeKit, fakeState, fakeWorld } from "./entries-fake";

const DT = 1 / 60;
// u = 2, home at (900, 590): 30u above the top is 650 px above home's floor.
const fall = Math.sqrt((2 * 650) / 940); // the leap's fall under 470u

describe("entries from above", () => {
  const ends: [string, number, number][] = [
    ["spider", 2.35, 0],
    ["thrusters", 3.6, 0],
    ["rope", 3.4, 0],
    ["portal", 2.9, 0],
    ["leap", fall + 5.7, 0.1],
  ];
  it.each(ends)("%s ends at its time at home", (name, end, delay) => {
    const kit = fakeKit();
    const s = fakeState();
    const r = drive(makeTopEntries(kit)[name](fakeWorld(), {}), s, kit);
    expect(Math.abs(r.end - delay - end)).toBeLessThan(1.5 * DT);
    const last = r.frames[r.frames.length - 1];
    expect([last.ax, last.ay, last.oy, last.hidden]).toEqual([900, 590, 0, false]);
  });

  it("spider drops from 30u above the top and lands with fourteen of dust and a snap", () => {
    const kit = fakeKit();
    const s = fakeState();
    const r = drive(makeTopEntries(kit).spider(fakeWorld(), {}), s, kit);
    expect(r.frames[0].ay + r.frames[0].oy).toBeCloseTo(-60, 0);
    const half = r.at(0.375); // accelerating: a quarter of the way at half time
    expect(half.oy).toBeCloseTo(-650 * (1 - (half.t / 0.75) ** 2), 5);
    const land = r.frames.findIndex((f, i) => i > 0 && f.snap);
    expect(r.frames[land].t).toBeCloseTo(0.75, 1);
    expect(s.fx.bursts.filter((b) => b.kind === "dust").map((b) => b.n)).toEqual([14]);
    expect(r.at(1.5).want.sit).toBeGreaterThan(0.3);
    expect(r.at(2.3).want.sit).toBe(0);
  });

  it("thrusters jet 70 particles a second until 3.2 s, rising from below the window", () => {
    const kit = fakeKit();
    const s = fakeState();
    const r = drive(makeTopEntries(kit).thrusters(fakeWorld(Math.random), {}), s, kit);
    expect(r.frames[0].ay + r.frames[0].oy).toBeGreaterThan(600);
    expect(r.frames[0].clip).toBe(600);
    expect(r.at(1.7).oy).toBeCloseTo(-44, 0); // 22u above home
    const jets = s.fx.count("poof");
    expect(jets).toBeGreaterThanOrEqual(223);
    expect(jets).toBeLessThanOrEqual(226);
    expect(s.fx.count("poof", 3.22)).toBe(0);
    const flames = s.fx.count("flame");
    expect(flames).toBeGreaterThan(80);
    expect(flames).toBeLessThan(145);
    expect(s.fx.bursts.filter((b) => b.kind === "dust").map((b) => [b.n, Math.round(b.t * 10) / 10])).toEqual([[6, 3.2]]);
    expect(r.at(3.3).want.sy).toBeCloseTo(0.9, 2);
  });

  it("rope hangs a chain from 10 px above the top to below the head and pulls it up after letting go", () => {
    const kit = fakeKit();
    const s = fakeState();
    const r = drive(makeTopEntries(kit).rope(fakeWorld(), {}), s, kit);
    const chain = (t: number) => r.at(t).drawn.find((c) => c.fn === "drawChain")?.args;
    const f = r.at(1);
    expect(chain(1)?.slice(1, 4)).toEqual([900, -10, f.ay + f.oy - 24 * 2 + 4]);
    expect(r.at(1).want.laz).toBeGreaterThan(2);
    expect(r.at(2.6).want.laz).toBe(0);
    expect(s.fx.bursts.filter((b) => b.kind === "dust").map((b) => b.n)).toEqual([5]);
    expect((chain(3) as number[])[3]).toBeLessThan(590 - 48);
    expect(chain(3.35)).toBeUndefined();
  });

  it("portal builds its frame, opens, lets the pet out at 1.1 s growing from 0.62 and closes", () => {
    const kit = fakeKit();
    const s = fakeState();
    const r = drive(makeTopEntries(kit).portal(fakeWorld(Math.random), {}), s, kit);
    const portal = (t: number) => r.at(t).drawn.find((c) => c.fn === "drawPortal")!.args;
    // (x, y, u, frame progress, inside progress)
    expect(portal(0.3).slice(1, 6)).toEqual([900, 590, 2, expect.closeTo(0.5, 1), 0]);
    expect(portal(0.8).slice(4, 6)).toEqual([1, expect.closeTo(0.5, 1)]);
    expect(portal(2.5).slice(4, 6)).toEqual([expect.closeTo(0.5, 1), 0]);
    expect(r.frames.filter((f) => f.hidden).at(-1)!.t).toBeLessThan(1.1);
    expect(r.at(1.1).want.size).toBeCloseTo(0.62, 1);
    expect(r.at(1.4).oy).toBeLessThan(-10);
    expect(r.at(1.8).want.size).toBe(1);
    expect(s.fx.count("portal", 0, 0.58)).toBe(0);
    expect(s.fx.count("portal", 1, 1.9)).toBeGreaterThan(20);
    expect(s.fx.count("portal", 2.35)).toBe(0);
    expect(s.fx.bursts.map((b) => [b.kind, b.n, Math.round(b.t * 10) / 10])).toEqual([["dust", 6, 1.7], ["poof", 10, 2.6]]);
  });

  it("leap falls side-on, lands with dust, a puff and cyan splashes for 0.6 s, then turns to the user", () => {
    const kit = fakeKit();
    const s = fakeState();
    const r = drive(makeTopEntries(kit).leap(fakeWorld(), {}), s, kit);
    const down = 0.1 + fall;
    expect(r.at(0.5).face).toBeCloseTo(-1.25, 5); // home on the right: facing the middle
    expect(r.at(0.5).em?.tick).toBeCloseTo(5 + 20 * (0.5 - 0.1), 0);
    expect(r.at(down - 0.05).em?.tick).toBe(20);
    expect(s.fx.bursts.map((b) => [b.kind, b.n])).toEqual([["dust", 16], ["poof", 6]]);
    expect(s.fx.count("drop", down, down + 0.62)).toBe(21);
    expect(s.fx.count("drop", down + 0.62)).toBe(0);
    expect(r.at(down + 0.6).face).toBe(0);
    expect(r.at(down + 5.35).em!.w).toBeCloseTo(0.5, 1);
  });
});
