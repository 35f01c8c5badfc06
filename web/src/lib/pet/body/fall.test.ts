import { describe, expect, it } from "vitest";
import { SIDE_ROOM } from "../actions/curves";
import type { Carry, PetAction } from "../types";
import { BODY } from "./actions";
import { flightGround, land, makeFlight } from "./fall";
import { makeState, makeWorld, runAction } from "./testkit";

const carry = (c: Partial<Carry> = {}): Carry => ({ vx: 0, vy: 0, lift: 0, dz: 0, th: 0, thrown: false, ...c });
/** The action, noting where the figure is drawn after each of its frames. */
const watched = (a: PetAction, seen: number[]): PetAction => ({
  ...a,
  update(st, t, dt) {
    const goOn = a.update(st, t, dt);
    seen.push(st.ax + st.ox);
    return goOn;
  },
});

describe("landing", () => {
  const w = makeWorld();

  it.each([
    ["a soft landing", 0, false, 0, 10, ["plop"]],
    ["a score just under 3", 2.9, false, 0, 10, ["plop"]],
    ["a score of 3", 3, false, 0, 10, ["plop", "stagger"]],
    ["a score of 7", 7, false, 0, 10, ["plop", "dizzy"]],
    ["a score of 13", 13, false, 0, 10, ["plop", "sick"]],
    ["a high fall", 0, false, 0, 46, ["bump"]],
    ["a throw", 0, true, 0, 10, ["plop", "angry", "sulk"]],
    ["a throw into a wall", 0, true, 1, 10, ["plop", "sick", "angry", "sulk"]],
    ["a wall without a throw", 0, false, 1, 10, ["plop"]],
  ])("%s", (_n, dz, thrown, walls, heightU, next) => {
    const s = makeState();
    land(s, heightU * s.u, carry({ dz, thrown, walls }), w);
    expect(s.next).toEqual(next);
    expect(s.settle).toBe(true);
    expect(s.snap).toBe(true);
    expect([s.want.sx, s.want.sy]).toEqual([1.18, 0.72]);
  });

  it("raises more dust from higher than 40 units", () => {
    const s = makeState();
    land(s, 41 * s.u, carry(), w);
    land(s, 39 * s.u, carry(), w);
    expect(s.bursts.map((b) => b.n)).toEqual([14, 7]);
  });

  it("a sequence from a pool goes into the follow-ups whole", () => {
    const s = makeState();
    land(s, 10, carry({ dz: 20 }), makeWorld({ worstDizzy: ["dizzy", "emote:fall1"] }));
    expect(s.next).toEqual(["plop", "dizzy", "emote:fall1"]);
  });
});

describe("flight", () => {
  it("a fast downward fling lands 0.1 s of its speed lower, inside [25u, H - u]", () => {
    const s = makeState({ ay: 300 });
    expect(flightGround(s, 1000)).toBe(400);
    expect(flightGround(s, -1000)).toBe(300);
    expect(flightGround(s, 10000)).toBe(s.H - s.u);
    const high = makeState({ ay: 10 });
    expect(flightGround(high, 0)).toBe(25 * high.u);

    const a = makeFlight(makeWorld(), carry({ vy: 1000, lift: 20 }));
    runAction(a, s);
    expect(s.ay).toBe(400);
    expect(s.oy).toBe(0);
  });

  it("a throw against the left wall raises dust at the edge, counts the wall and ends angry and dizzy", () => {
    const s = makeState({ ax: 100, ay: 500 });
    let landed: Carry | null = null;
    const w = makeWorld();
    const a = makeFlight(w, carry({ vx: -200 * s.u, vy: -50 * s.u, lift: 20, thrown: true }), {
      onLand: (st, h, c) => {
        landed = c;
        w.land(st, h, c);
      },
    });
    runAction(a, s);
    expect(landed!.walls).toBe(1);
    expect(s.bursts.some((b) => b.x === 0 && b.n === 5)).toBe(true);
    expect(s.ax).toBeGreaterThanOrEqual(SIDE_ROOM * s.u);
    expect(s.next).toEqual(["plop", "sick", "angry", "sulk"]);
  });

  it("a slow touch of the wall neither counts nor raises dust", () => {
    const s = makeState({ ax: 20, ay: 500 });
    let walls = -1;
    runAction(makeFlight(makeWorld(), carry({ vx: -30 * s.u }), { onLand: (_s, _h, c) => void (walls = c.walls!) }), s);
    expect(walls).toBe(0);
    expect(s.bursts.filter((b) => b.x === 0)).toEqual([]);
  });

  it("hits the ceiling at 25 units, bounces once on the floor and measures its fall from the peak", () => {
    const s = makeState({ ax: 400, ay: 500 });
    let height = 0;
    let walls = 0;
    let lowest = Infinity;
    const a = makeFlight(makeWorld(), carry({ vy: -900 * s.u }), {
      onLand: (_s, h, c) => {
        height = h;
        walls = c.walls!;
      },
    });
    runAction(a, s, 1 / 60, 30, () => (lowest = Math.min(lowest, s.ay + s.oy)));
    expect(lowest).toBeCloseTo(25 * s.u, 5);
    expect(walls).toBe(1);
    expect(height).toBeCloseTo(500 - 25 * s.u, 5);
    // One bounce: a burst at the floor before the landing.
    expect(s.bursts.filter((b) => b.y === 500).length).toBe(1);
  });

  it("ends where it is after 8 s without landing", () => {
    const s = makeState({ ax: 400, ay: 500 });
    let landed = false;
    const a = makeFlight(makeWorld(), carry(), { ground: 1e9, onLand: () => void (landed = true) });
    expect(runAction(a, s, 0.05)).toBeCloseTo(8, 1);
    expect(landed).toBe(false);
  });
});

describe("drop", () => {
  it("falls its lift under gravity and lands with a plop", () => {
    const s = makeState({ ay: 500, oy: -30 });
    s.carry = carry({ lift: 30 });
    const a = BODY.drop(makeWorld(), undefined);
    const t = runAction(a, s, 1 / 120);
    // h = g t² / 2 with g = 470u
    expect(t).toBeCloseTo(Math.sqrt((2 * 30) / (470 * s.u)), 1);
    expect(s.oy).toBe(0);
    expect(s.ay).toBe(500);
    expect(s.next).toEqual(["plop"]);
  });

  // The window is 800 wide and u is 2: a figure stands whole from 34 to 766.
  it.each([
    ["past the right edge", 860, 766],
    ["past the left edge", -80, 34],
    ["half over the right edge", 790, 766],
    ["well inside", 400, 400],
  ])("let go %s, it falls where all of it shows from the first frame on", (_name, x, landsAt) => {
    const s = makeState({ ax: x, ay: 500, oy: -30 });
    s.carry = carry({ lift: 30 });
    const seen: number[] = [];
    runAction(watched(BODY.drop(makeWorld(), undefined), seen), s, 1 / 60, 5);
    expect(new Set(seen)).toEqual(new Set([landsAt]));
    expect(s.next).toEqual(["plop"]);
  });

  it("thrown from past the right edge, it flies and comes down where all of it shows", () => {
    const s = makeState({ ax: 900, ay: 500 });
    const fly = makeFlight(makeWorld(), carry({ vx: 150 * s.u, vy: -40 * s.u, lift: 10, thrown: true }));
    const seen: number[] = [];
    runAction(watched(fly, seen), s);
    expect(Math.max(...seen)).toBe(800 - SIDE_ROOM * s.u);
    expect(Math.min(...seen)).toBeGreaterThan(SIDE_ROOM * s.u);
  });
});
