import { afterEach, describe, expect, it, vi } from "vitest";
import { carouselClock, swipeTurn } from "./carousel";
import { copiesFor, dragTo, goalFor, letGo, newDrift, nextPixelIn, release, shownPos, step, stepSlept, wheel, HOVER_WAIT_MS, type Holds } from "./drift";

const free: Holds = { still: false, reduced: false, hidden: false, dialog: false, focused: false, away: false };

/** Runs the ribbon at 60 frames a second for `ms`, from `t`; answers the end time. */
function run(d: ReturnType<typeof newDrift>, t: number, ms: number, holds: Holds = free, loop = true): number {
  for (let at = t; at < t + ms; at += 16) step(d, 16, at, holds, loop, 1);
  return t + ms;
}

describe("the ribbon", () => {
  it("draws enough copies to cover the strip", () => {
    expect(copiesFor(1000, 300)).toBe(5);
    expect(copiesFor(200, 300)).toBe(2);
  });

  it("drifts at 8 pixels a second and holds while hovered, then 0.7 s after", () => {
    const d = newDrift();
    d.period = 10_000;
    let t = run(d, 0, 5000);
    expect(d.vel).toBeCloseTo(8, 0);
    d.hover = true;
    t = run(d, t, 4000);
    expect(Math.abs(d.vel)).toBeLessThan(0.01);
    const held = d.pos;
    d.hover = false;
    release(d, t, HOVER_WAIT_MS);
    t = run(d, t, 650);
    expect(d.pos - held).toBeLessThan(0.01);
    run(d, t, 1000);
    expect(d.pos - held).toBeGreaterThan(0.5);
  });

  it.each([
    [1, 16],
    [2, 8],
  ])("sleeps between shown steps of %i screen pixels while cruising at p = 2 (%i a second), each shown when frame by frame would", (unit, perSecond) => {
    // Two ribbons cruising at p = 2 (16 screen pixels a second): one stepped every 16 ms, one that
    // sleeps until its next shown step is due and then steps the time it slept.
    const a = newDrift();
    const b = newDrift();
    for (const d of [a, b]) {
      d.period = 100_000;
      for (let t = 0; t < 5000; t += 16) step(d, 16, t, free, true, 2);
    }
    const shownA: Array<[number, number]> = [];
    const shownB: Array<[number, number]> = [];
    for (let t = 5000; t < 8000; t += 16) {
      step(a, 16, t, free, true, 2);
      shownA.push([t, shownPos(a, unit)]);
    }
    let wakes = 0;
    let t = 5000;
    while (t < 8000) {
      const sleep = nextPixelIn(b, t, free, unit);
      expect(sleep).not.toBeNull();
      // The frame that follows the timer comes on the next 16 ms tick.
      const next = t + Math.max(16, Math.ceil(sleep! / 16) * 16);
      stepSlept(b, next - t, next, free, true, 2);
      t = next;
      wakes++;
      shownB.push([t, shownPos(b, unit)]);
    }
    // Woken about once per shown step (a sleep is at most 150 ms).
    expect(wakes).toBeLessThan(3 * Math.max(perSecond, 1000 / 150) + 4);
    expect(wakes).toBeGreaterThan(3 * perSecond - 3);
    for (const [, px] of shownB) expect(px % unit).toBe(0);
    // Every shown step comes within a frame of when frame-by-frame stepping showed it.
    const firstAt = (list: Array<[number, number]>, px: number) => list.find(([, p]) => p >= px)?.[0];
    for (const [at, px] of shownB.slice(0, -1)) expect(Math.abs(at - firstAt(shownA, px)!)).toBeLessThanOrEqual(16);
  });

  it("shows a dragged ribbon to the screen pixel", () => {
    const d = newDrift();
    d.pos = 13.4;
    expect(shownPos(d, 2)).toBe(14);
    d.dragging = true;
    expect(shownPos(d, 2)).toBe(13);
  });

  it.each<[string, Partial<Holds>]>([
    ["paused", { dialog: true }],
    ["reduced motion", { reduced: true }],
  ])("is stepped every frame again when %s", (_, h) => {
    const d = newDrift();
    d.period = 10_000;
    run(d, 0, 3000);
    expect(nextPixelIn(d, 3000, free)).not.toBeNull();
    expect(nextPixelIn(d, 3000, { ...free, ...h })).toBeNull();
    d.goal = d.pos + 40;
    expect(nextPixelIn(d, 3000, free)).toBeNull();
  });

  it.each<[string, Partial<Holds>]>([
    ["a dialog", { dialog: true }],
    ["reduced motion", { reduced: true }],
    ["away", { away: true }],
    ["a focused card", { focused: true }],
    ["still", { still: true }],
  ])("keeps still under %s", (_, hold) => {
    const d = newDrift();
    d.period = 10_000;
    run(d, 0, 3000, { ...free, ...hold });
    expect(d.pos).toBe(0);
  });

  it("waits 4 s after a wheel turn and after a drag", () => {
    const d = newDrift();
    d.period = 10_000;
    wheel(d, 3, 50, 0, true);
    expect(d.pos).toBe(40);
    run(d, 0, 3900);
    expect(d.pos).toBeCloseTo(40, 5);
    d.dragging = true;
    dragTo(d, 100, true);
    letGo(d, 0, 5000, true, false);
    run(d, 5000, 3900);
    expect(d.pos).toBeCloseTo(100, 5);
    run(d, 8900, 1000);
    expect(d.pos).toBeGreaterThan(100);
  });

  it("loops within the period and throws with the pointer's speed", () => {
    const d = newDrift();
    d.period = 300;
    d.dragging = true;
    dragTo(d, 310, true);
    expect(d.pos).toBeCloseTo(10);
    expect(d.abs).toBeCloseTo(310);
    letGo(d, 0.5, 0, true, false);
    expect(d.vel).toBe(500);
    step(d, 16, 16, free, true, 1);
    expect(d.pos).toBeGreaterThan(15);
  });

  it("brings a focused card into view across the loop's seam", () => {
    const d = newDrift();
    d.period = 1000;
    d.pos = 10;
    // The first card lies under the left edge: its goal lies before the seam and is reached.
    d.goal = goalFor(d, 0, 100, 400, 12, true);
    expect(d.goal).toBe(-12);
    let t = 0;
    for (; t < 2000 && d.goal !== null; t += 16) step(d, 16, t, { ...free, focused: true }, true, 1);
    expect(d.goal).toBeNull();
    expect(d.pos).toBeCloseTo(988, 5);
    // A card just past the right edge moves in by 12 pixels; one inside sets no goal.
    d.pos = 100;
    expect(goalFor(d, 450, 100, 400, 12, true)).toBe(162);
    expect(goalFor(d, 200, 100, 400, 12, true)).toBeNull();
    // A ribbon that was drifting stops where its glide ends, with no speed left over.
    const m = newDrift();
    m.period = 1000;
    m.vel = 8;
    m.goal = 300;
    for (t = 0; t < 2000 && m.goal !== null; t += 16) step(m, 16, t, { ...free, focused: true }, true, 1);
    const at = m.pos;
    for (let k = 0; k < 60; k++, t += 16) step(m, 16, t, { ...free, focused: true }, true, 1);
    expect(m.pos).toBe(at);
    // Without loop the goal stays in range.
    const n = newDrift();
    n.max = 50;
    expect(goalFor(n, 300, 100, 200, 12, false)).toBe(50);
  });

  it("without loop: no drift when the track is narrower, turns at the ends, glides back", () => {
    const narrow = newDrift();
    narrow.max = 0;
    run(narrow, 0, 3000, free, false);
    expect(narrow.dir).toBe(0);
    expect(narrow.pos).toBe(0);

    const d = newDrift();
    d.max = 5;
    const dirs = new Set<number>();
    let t = 0;
    for (; t < 20_000; t += 16) {
      step(d, 16, t, free, false, 1);
      dirs.add(d.dir);
      expect(d.pos).toBeGreaterThanOrEqual(0);
      expect(d.pos).toBeLessThanOrEqual(5);
    }
    expect([...dirs].sort()).toEqual([-1, 1]);

    d.dragging = true;
    dragTo(d, 45, false);
    expect(d.pos).toBeCloseTo(15);
    letGo(d, 2, t, false, false);
    expect(d.goal).toBe(5);
    run(d, t, 1000, free, false);
    expect(d.pos).toBe(5);
  });
});

describe("the carousel", () => {
  afterEach(() => vi.useRealTimers());

  function clock(period: number, running: () => boolean) {
    vi.useFakeTimers();
    const turns: number[] = [];
    const wakes: number[] = [];
    const c = carouselClock(period, {
      now: () => Date.now(),
      after: (ms, cb) => {
        wakes.push(ms);
        return setTimeout(cb, ms);
      },
      cancel: (t) => clearTimeout(t as ReturnType<typeof setTimeout>),
      running,
      turn: () => turns.push(Date.now()),
    });
    return { c, turns, wakes };
  }

  it("turns once a period and wakes between 16 and 250 ms", () => {
    const start = Date.now();
    const { turns, wakes, c } = clock(7000, () => true);
    vi.advanceTimersByTime(6990);
    expect(turns).toHaveLength(0);
    vi.advanceTimersByTime(260);
    expect(turns).toHaveLength(1);
    expect(turns[0] - start).toBeGreaterThanOrEqual(7000);
    vi.advanceTimersByTime(7000);
    expect(turns).toHaveLength(2);
    expect(Math.max(...wakes)).toBeLessThanOrEqual(250);
    expect(Math.min(...wakes)).toBeGreaterThanOrEqual(16);
    c.stop();
  });

  it("a short period wakes at its eighths", () => {
    const { wakes, turns, c } = clock(400, () => true);
    vi.advanceTimersByTime(400);
    expect(wakes.slice(0, 3)).toEqual([50, 50, 50]);
    expect(turns).toHaveLength(1);
    c.stop();
  });

  it("looks once a second while held and counts none of the hold", () => {
    let run = false;
    const { wakes, turns, c } = clock(7000, () => run);
    vi.advanceTimersByTime(10_000);
    // The first wake was asked for before the hold was seen.
    expect(wakes.slice(1).length).toBeGreaterThanOrEqual(9);
    expect(wakes.slice(1).every((ms) => ms === 1000)).toBe(true);
    run = true;
    // Noticed at the next look (10.25 s); the period counts from there.
    vi.advanceTimersByTime(6500);
    expect(turns).toHaveLength(0);
    vi.advanceTimersByTime(1600);
    expect(turns).toHaveLength(1);
    c.stop();
  });

  it("counts no time while held and restarts on a page change", () => {
    let run = false;
    const { c, turns } = clock(9000, () => run);
    vi.advanceTimersByTime(60_000);
    expect(turns).toHaveLength(0);
    run = true;
    vi.advanceTimersByTime(5000);
    c.restart();
    vi.advanceTimersByTime(8000);
    expect(turns).toHaveLength(0);
    vi.advanceTimersByTime(1250);
    expect(turns).toHaveLength(1);
    c.stop();
  });

  it.each([
    [-30, -0.1, 0],
    [-30, -0.5, 1],
    [30, 0.5, -1],
    [-41, 0, 1],
    [41, 0, -1],
  ])("a swipe of %i px at %f px/ms turns %i", (dx, v, want) => {
    expect(swipeTurn(dx, v)).toBe(want);
  });
});
