import { describe, expect, it } from "vitest";
import { ledgeAt, ledgesOf, pet_home, wanderPlace, type HomeInput } from "./home";
import { rect } from "./testing";

// u = 4 CSS px per model pixel, P = 2.
const base: HomeInput = { W: 1000, H: 600, u: 4, P: 2, mascot: false, screen: "home", place: null, news: null };

describe("pet_home", () => {
  it("puts a saved place inside the window's margins, where all of the figure shows", () => {
    expect(pet_home({ ...base, place: { x: 0.5, y: 0.5 } })).toEqual({ x: 500, y: 300 });
    expect(pet_home({ ...base, place: { x: 0, y: 0 } })).toEqual({ x: 68, y: 100 });
    expect(pet_home({ ...base, place: { x: 1, y: 1 } })).toEqual({ x: 932, y: 596 });
  });

  it("stands the mascot in its corner and the player pet on the news panel", () => {
    expect(pet_home({ ...base, mascot: true, news: rect(100, 300, 400, 200) })).toEqual({ x: 1000 - 40 - 26, y: 570 });
    expect(pet_home({ ...base, news: rect(100, 300, 400, 200) })).toEqual({ x: 500 - 72, y: 304 });
  });

  it.each([
    ["another screen", { screen: "account", news: rect(100, 300, 400, 200) }],
    ["a panel without width", { news: rect(100, 300, 0, 200) }],
    ["a panel top within 20 px of the bottom", { news: rect(100, 580, 400, 20) }],
    ["no panel", {}],
  ])("falls back to the corner on %s", (_, o) => {
    expect(pet_home({ ...base, ...o })).toEqual({ x: 1000 - 88, y: 596 });
  });
});

describe("ledges and wandering", () => {
  const news = rect(100, 300, 400, 200); // ledge 148..452 at 304
  const rot = rect(600, 200, 300, 100); // ledge 648..852 at 204

  it("keeps only panels wider than 40u clear of the bottom", () => {
    expect(ledgesOf([news, rot, rect(0, 100, 160, 10), rect(0, 590, 400, 10), null], 600, 4, 2)).toEqual([
      { l: 148, r: 452, y: 304 },
      { l: 648, r: 852, y: 204 },
    ]);
  });

  it("finds the ledge under a point, 15u past its ends and 4u of its height", () => {
    const ledges = ledgesOf([news, rot], 600, 4, 2);
    expect(ledgeAt({ x: 148 - 60, y: 304 + 16 }, ledges, 4)).toBe(ledges[0]);
    expect(ledgeAt({ x: 148 - 61, y: 304 }, ledges, 4)).toBeNull();
    expect(ledgeAt({ x: 300, y: 304 - 17 }, ledges, 4)).toBeNull();
  });

  const seq = (...v: number[]) => () => v.shift() ?? 0;
  const ledges = ledgesOf([news, rot], 600, 4, 2);

  it("hops to the other ledge half of the time when the pet and home stand on ledges", () => {
    const p = wanderPlace({ ledges, pet: { x: 300, y: 304 }, home: { x: 400, y: 304 }, W: 1000, u: 4, random: seq(0.1, 0, 0.5, 0.2) });
    expect(p).toEqual({ x: 648 + 0.5 * 204, y: 204, sit: true, hop: true });
  });

  it("moves a spot within 25u of the pet on its own ledge to the far end", () => {
    // x would be 148 + 0.5 * 304 = 300, right under the pet: the far end is the left one.
    const p = wanderPlace({ ledges, pet: { x: 310, y: 304 }, home: { x: 400, y: 304 }, W: 1000, u: 4, random: seq(0.9, 0.5, 0.9) });
    expect(p).toEqual({ x: 148 + 16, y: 304, sit: false, hop: false });
  });

  it("wanders around home at its height off the ledges", () => {
    const home = { x: 500, y: 550 };
    const p = wanderPlace({ ledges: [], pet: { x: 500, y: 550 }, home, W: 1000, u: 4, random: seq(0.9) });
    expect(p).toEqual({ x: 320 + 0.9 * 360, y: 550, sit: false, hop: false });
    // Within 18u of the pet: to the end of the range farther away.
    const q = wanderPlace({ ledges: [], pet: { x: 520, y: 550 }, home, W: 1000, u: 4, random: seq(0.5) });
    expect(q?.x).toBe(320);
    // A range narrower than 30u gives no place.
    expect(wanderPlace({ ledges: [], pet: home, home, W: 150, u: 4, random: seq(0.5) })).toBeNull();
  });
});
