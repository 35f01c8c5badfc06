import { describe, expect, it } from "vitest";
import { makeSideEntries } from "./entries-side";
import { drive, fakeKit, fakeState, fakeWorld } from "./entries-fake";

const DT = 1 / 60;
// The fake pet: u = 2, window 1000 wide, home at x 900 (the right quarter, so every side entry
// comes in from the right). Emotes arrive 0.1 s after they are asked for.
describe("side entries", () => {
  // name, end on the action's own clock, needs emotes
  const ends: [string, number, boolean][] = [
    ["peek", 3 + 114 / 28.5, false], // 7u out, 114 px at max(14u, 114/4)
    ["dash", 112 / 120 + 1.5, false], // 14u out, runs all but the 8u skid at 60u/s, skids 1.5 s
    ["waddle", 5, false], // 128 px at max(9u, 128/5)
    ["march", 3.5, false], // 128 px at max(16u, 128/3.5)
    ["wide", 4.5 + 0.5, false],
    ["headroll", 120 / 68 + 1.4, false], // 10u out, min(2.4, 120/34u) s, then 1.4 s
    ["goat", 38 / 100 + 5, true], // runs to 45u before home at 50u/s, ticks 30..130 of "goat"
    ["kneeslide", (128 - 104.4) / 116 + 2.25, true], // slides 58 x 1.8 / 2 u in 1.8 s, fades 0.45 s
    ["tackle", (128 - 104.4) / 116 + 2.25, true],
    ["scare", 0.35 + (41 / 20 + 0.5) + 68 / 28, true], // jump to 16u inside, "scare" (hold 0.5), walk
  ];

  it.each(ends)("%s ends at its time, standing at home", (name, end, emotes) => {
    const kit = fakeKit({ props: { scare: { hold: 0.5 } } });
    const s = fakeState();
    const r = drive(makeSideEntries(kit)[name](fakeWorld(), {}), s, kit);
    const delay = emotes ? 0.1 : 0;
    expect(r.end).toBeGreaterThan(delay + end - 1.5 * DT);
    expect(r.end).toBeLessThan(delay + end + 1.5 * DT);
    const last = r.frames[r.frames.length - 1];
    expect(last.ax).toBeCloseTo(900, 0);
    expect(last.oy).toBeCloseTo(0, 5);
    expect(r.frames.every((f) => f.ay === 590)).toBe(true);
    // Starts beyond the right edge and never walks back out.
    expect(r.frames.find((f) => !f.hidden)!.ax).toBeGreaterThan(1000);
    expect(r.frames.filter((f) => f.hidden).length).toBe(emotes ? Math.round(0.1 / DT) : 0);
  });

  it("comes in from the left for a home in the left quarter", () => {
    const kit = fakeKit();
    const s = fakeState({ home: { x: 100, y: 590 }, ax: 100 });
    const r = drive(makeSideEntries(kit).march(fakeWorld(), {}), s, kit);
    expect(r.frames[0].ax).toBeLessThan(0);
    expect(r.frames[r.frames.length - 1].ax).toBeCloseTo(100, 0);
  });

  it("scare jumps in 18u high, lands with six of dust and says Бу! at 0.35 s", () => {
    const kit = fakeKit({ props: { scare: { hold: 0.5 } } });
    const s = fakeState();
    const r = drive(makeSideEntries(kit).scare(fakeWorld(), {}), s, kit);
    expect(s.said).toHaveLength(1);
    expect(s.said[0]).toMatchObject({ text: "Бу!", ms: 1400 });
    expect(s.said[0].t - 0.1).toBeCloseTo(0.35, 1);
    expect(Math.min(...r.frames.map((f) => f.oy))).toBeCloseTo(-36, 0);
    const dust = s.fx.bursts.filter((b) => b.kind === "dust");
    expect(dust.map((b) => b.n)).toEqual([6]);
    expect(dust[0].t - 0.1).toBeCloseTo(0.55, 1);
    expect(r.at(0.1 + 1).em?.pack).toBeTruthy();
  });

  it("kneeslide throws two of dust every 0.06 s from 5% to 90% of its slide", () => {
    const kit = fakeKit();
    const s = fakeState();
    drive(makeSideEntries(kit).kneeslide(fakeWorld(), {}), s, kit);
    const dust = s.fx.bursts.filter((b) => b.kind === "dust");
    // Beats at 0.09 + 0.06k up to 1.62 s into the slide: 26 of them.
    expect(dust).toHaveLength(26);
    expect(dust.every((b) => b.n === 2)).toBe(true);
    const slide = 0.1 + (128 - 104.4) / 116;
    expect(dust[0].t - slide).toBeCloseTo(0.09, 1);
    expect(dust[25].t - slide).toBeCloseTo(1.59, 1);
  });

  it("goat cross-fades from the run, turns to the user and puffs dust at tick 86", () => {
    const kit = fakeKit();
    const s = fakeState();
    const r = drive(makeSideEntries(kit).goat(fakeWorld(), {}), s, kit);
    const slide = 0.1 + 0.38;
    const mid = r.at(slide + 0.07);
    expect(mid.em2?.w).toBeGreaterThan(0.3);
    expect(mid.em2?.noYaw).toBe(true);
    expect(r.at(slide + 1).face).toBeCloseTo(-1.25, 5); // side-on, towards home on the left
    expect(r.at(slide + 2.25).face).toBeCloseTo(0, 5); // after tick 74
    const dust = s.fx.bursts.filter((b) => b.kind === "dust");
    expect(dust.map((b) => b.n)).toEqual([6]);
    expect(dust[0].t - slide).toBeCloseTo(2.8, 1);
    expect(r.at(slide + 4.9).em!.w).toBeLessThan(0.5); // fading from tick 122
  });

  it("headroll rolls a lone head a whole number of turns and grows the body after arrival", () => {
    const kit = fakeKit();
    const s = fakeState();
    const r = drive(makeSideEntries(kit).headroll(fakeWorld(), {}), s, kit);
    const T = 120 / 68;
    expect(r.at(0.5).want.body).toBe(0);
    expect(r.at(T - DT).want.spin).toBeCloseTo(2 * 2 * Math.PI, 1); // rolling left: two turns
    expect(r.at(T + 0.6).want.body).toBeGreaterThan(1); // the overshoot
    expect(r.at(T + 1).want.body).toBeCloseTo(1, 5);
    expect(s.fx.bursts.filter((b) => b.kind === "poof")).toHaveLength(1);
  });
});
