import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setFxEnv } from "../fx/env";
import { fakeEnv } from "../fx/testing";
import type { ActionParams, Emote } from "../types";
import { SIDE_ROOM } from "./curves";
import { REACT } from "./react";
import { makeFlip, makeSulk } from "./react-pointer";
import { REACT_ACTIONS } from "./table";
import type { EmoteLoad, EmoteSource } from "./idle-kit";
import { drive, fakePet, fakeWorld, frameAt, type Run } from "./idle-fake";

// The pictures are drawn on fake canvases, as outside a browser.
beforeEach(() => setFxEnv(fakeEnv().env));
afterEach(() => setFxEnv(null));

const DT = 1 / 60;
const U = 3.8;

function start(name: string, p?: ActionParams, o: Parameters<typeof fakePet>[0] = {}, random?: () => number) {
  const f = fakePet(o);
  const world = fakeWorld(f.rec, random ? { random } : {});
  return { f, world, a: REACT[name](world, p) };
}

function endsAt(r: Run, len: number): void {
  expect(r.end).toBeGreaterThanOrEqual(len - 1e-9);
  expect(r.end).toBeLessThan(len + DT + 1e-9);
}
const near = (a: number, b: number, within = DT * 1.01): boolean => Math.abs(a - b) <= within;

describe("reactions: length, speech and icons", () => {
  const rows: [string, ActionParams | undefined, number, [string, number][], [string, number] | null][] = [
    ["pet", { n: 1 }, 1.4, [["heart", 0]], null],
    ["joy", undefined, 1.6, [], null],
    ["yay", undefined, 1.3, [["heart", 0]], null],
    ["stagger", undefined, 1.5, [], null],
    ["dizzy", undefined, 3.3, [["spiral", 0]], null],
    ["sick", undefined, 6.4, [["spiral", 0], ["sick", 2.4]], null],
    ["shy", undefined, 3.3, [["blush", 0]], null],
    ["tsun", undefined, 3.2, [], ["Ой, ну и ладно… Больно надо было!", 2800]],
    ["angry", undefined, 2.4, [["anger", 0]], null],
    ["bump", undefined, 1.5, [], null],
    ["wave", undefined, 2.8, [], ["Удачной игры!", 2600]],
    ["facepalm", undefined, 3.4, [], ["Ой… игра упала. Подсказка — в карточке.", 3200]],
    ["sad", { text: "Ой… не получилось войти." }, 3, [], ["Ой… не получилось войти.", 2600]],
    ["sad", undefined, 3, [], null],
    ["stretch", { text: "Доброе утро!" }, 1.9, [], ["Доброе утро!", 2600]],
    ["watch", { text: "Качаем Лес…" }, 5, [], ["Качаем Лес…", 2600]],
    ["eyeon", undefined, 4, [], null],
    ["cover", undefined, 4, [], null],
    ["quake", undefined, 2.1, [["bang", 0]], null],
    ["brag", { target: { x: 300, y: 300 } }, 4.2, [], ["Вот когда вырасту таким же крутым буду!", 3600]],
  ];
  it.each(rows)("%s %j lasts %d s", (name, p, len, icons, speech) => {
    const { f, a } = start(name, p);
    const r = drive(a, f);
    endsAt(r, len);
    expect(f.rec.icons.map((i) => i.name)).toEqual(icons.map((i) => i[0]));
    icons.forEach(([, at], i) => expect(near(f.rec.icons[i].t, at + DT), `${name} icon at ${f.rec.icons[i].t}`).toBe(true));
    expect(f.rec.says.map((x) => [x.text, x.ms])).toEqual(speech ? [speech] : []);
    expect(f.s.fx.draw).toBeNull();
    expect([f.s.ox, f.s.oy]).toEqual([0, 0]);
  });

  it("registers every reaction; creeper-like acts that must not be cut short are closed", () => {
    const names = ["pet", "joy", "yay", "stagger", "dizzy", "sick", "shy", "jump", "touch", "tsun", "flip", "brag", "angry", "sulk", "bump", "watch", "wave", "facepalm", "sad", "cover", "eyeon", "pearlhome", "quake", "stretch"];
    for (const n of names) {
      const f = fakePet();
      const a = REACT_ACTIONS[n](fakeWorld(f.rec), undefined);
      expect([n, a.id, a.kind, a.open]).toEqual([n, n, "react", !["flip", "pearlhome"].includes(n)]);
    }
  });
});

describe("hearts", () => {
  it.each([
    ["pet", { n: 2 }, 0],
    ["pet", { n: 3 }, 3],
    ["yay", undefined, 5],
  ])("%s %j floats %d hearts up from the head", (name, p, n) => {
    const { f, a } = start(name, p);
    drive(a, f);
    const hearts = f.rec.adds.filter((x) => x.p.kind === "heart");
    expect(hearts.length).toBe(n);
    expect(hearts.every((h) => (h.p.vy ?? 0) < 0 && h.p.y < f.s.ay - 15 * U)).toBe(true);
  });

  it("pet shuts the eyes from 0.1 to 1.25 s", () => {
    const { f, a } = start("pet", { n: 1 });
    const r = drive(a, f);
    expect([0.05, 0.2, 1.2, 1.3].map((t) => frameAt(r, t).eyesShut)).toEqual([false, true, true, false]);
  });
});

describe("dizzy and sick", () => {
  it("dizzy draws three yellow stars 9u around the top of the head while it lasts", () => {
    const { f, a } = start("dizzy");
    let rects: [number, number][] = [];
    let colour = "";
    const ctx = {
      set fillStyle(c: string) {
        colour = c;
      },
      fillRect: (x: number, y: number) => void rects.push([x, y]),
    } as unknown as CanvasRenderingContext2D;
    const r = drive(a, f, {
      limit: 2,
      each: () => {
        rects = [];
        f.s.fx.draw?.(ctx, ctx);
      },
    });
    expect(frameAt(r, 1).draw).toBe(true);
    expect(colour).toBe("#FFE39A");
    // Two strokes per star.
    expect(rects.length).toBe(6);
    const head = f.s.headTop();
    for (const [x] of rects) expect(Math.abs(x - head.x)).toBeLessThanOrEqual(9 * U + 2);
    expect(Math.max(...rects.map(([x]) => Math.abs(x - head.x)))).toBeGreaterThan(4 * U);
    expect(f.s.fx.draw).toBeNull();
  });

  it("sick turns green after 2.4 s and lets green drops fall from the mouth at 5.05 s", () => {
    const { f, a } = start("sick");
    const r = drive(a, f);
    expect(frameAt(r, 1).want.green).toBe(0);
    expect(frameAt(r, 4).want.green).toBeCloseTo(1, 5);
    expect(frameAt(r, 1).draw).toBe(true);
    expect(frameAt(r, 3).draw).toBe(false);
    const drops = f.rec.adds.filter((x) => x.p.kind === "drop");
    expect(drops.length).toBeGreaterThan(0);
    expect(drops.every((d) => near(d.t, 5.05, 2 * DT) && ["#9BE06A", "#6FBF4A"].includes(d.p.color!))).toBe(true);
  });
});

describe("jump", () => {
  const head = { x: 800, y: 560 - 20 * U };
  it("ends at once without a pointer, or with one that is not above the head", () => {
    for (const at of [null, { x: 800, y: 590 }, { x: 800 + 30 * U, y: head.y - 10 * U }]) {
      const { f, a } = start("jump");
      f.pointer.at = at;
      expect(drive(a, f).end).toBeCloseTo(DT, 9);
    }
  });

  it("hops three times of 0.75 s towards a pointer above the head, at most 18u high", () => {
    const { f, a } = start("jump", undefined, {}, () => 0.9);
    f.pointer.at = { x: 800, y: head.y - 30 * U };
    const r = drive(a, f);
    endsAt(r, 2.25);
    expect(frameAt(r, 0.375).oy).toBeCloseTo(-18 * U, 0);
    expect(frameAt(r, 0.75 + 0.375).oy).toBeCloseTo(-18 * U, 0);
    expect(f.s.next).toEqual([]);
  });

  it("stops when the pointer goes away between hops", () => {
    const { f, a } = start("jump", undefined, {}, () => 0.9);
    f.pointer.at = { x: 800, y: head.y - 10 * U };
    const r = drive(a, f, { each: (t) => t > 1 && (f.pointer.at = null) });
    endsAt(r, 1.5);
  });

  it("turns into cling when it drew the 20% chance and the head reaches the pointer", () => {
    const { f, a } = start("jump", undefined, {}, () => 0.1);
    f.pointer.at = { x: 800, y: head.y - 10 * U };
    const r = drive(a, f);
    expect(r.end).toBeGreaterThan(0.42 * 0.75);
    expect(r.end).toBeLessThan(0.62 * 0.75);
    expect(f.s.next).toEqual(["cling"]);
  });
});

describe("touch", () => {
  it("ends at once without a pointer", () => {
    const { f, a } = start("touch");
    expect(drive(a, f).end).toBeCloseTo(DT, 9);
  });

  it("reaches towards a still pointer with the nearer arm for 1.8 s", () => {
    const { f, a } = start("touch");
    f.pointer.at = { x: 800 - 15 * U, y: 560 - 10 * U };
    const r = drive(a, f);
    endsAt(r, 1.8);
    expect(f.s.next).toEqual([]);
    // Screen-left is the pet's right arm: its roll goes negative to lift it.
    expect(frameAt(r, 1).want.raz).toBeLessThan(-1);
    expect(frameAt(r, 1).want.laz).toBe(0);
  });

  it.each([
    ["moves 40u away", (t: number) => (t > 0.5 ? { x: 800 - 55 * U, y: 560 - 10 * U } : { x: 800 - 15 * U, y: 560 - 10 * U })],
    ["leaves", (t: number) => (t > 0.5 ? null : { x: 800 - 15 * U, y: 560 - 10 * U })],
  ])("turns into tsun when the pointer %s within 1.2 s", (_what, at) => {
    const { f, a } = start("touch");
    f.pointer.at = at(0);
    const r = drive(a, f, { each: (t) => (f.pointer.at = at(t)) });
    expect(near(r.end, 0.5, 2 * DT)).toBe(true);
    expect(f.s.next).toEqual(["tsun"]);
  });

  it("does not sulk when the pointer leaves after 1.2 s", () => {
    const { f, a } = start("touch");
    f.pointer.at = { x: 790, y: 520 };
    const r = drive(a, f, { each: (t) => t > 1.3 && (f.pointer.at = null) });
    endsAt(r, 1.8);
    expect(f.s.next).toEqual([]);
  });
});

describe("brag", () => {
  it("ends at once without a target", () => {
    const { f, a } = start("brag");
    expect(drive(a, f).end).toBeCloseTo(DT, 9);
    expect(f.rec.says).toEqual([]);
  });

  it("looks at its target and speaks at 0.3 s", () => {
    const target = { x: 1000, y: 300 };
    const { f, a } = start("brag", { target });
    const r = drive(a, f);
    expect(near(f.rec.says[0].t, 0.3, 2 * DT)).toBe(true);
    expect(frameAt(r, 2).lookAt).toEqual(target);
    expect(frameAt(r, 2).look).toBe(1);
    // Screen-right is the pet's left arm.
    expect(frameAt(r, 2).want.laz).toBeGreaterThan(1);
  });
});

describe("lasting while a condition holds", () => {
  it.each([
    ["watch", 0.4, 1],
    ["watch", 3, 3],
    ["eyeon", 3, 3],
    ["cover", 3, 3],
    ["quake", 3, 3.9],
  ])("%s with until true for %d s ends at %d s", (name, until, len) => {
    const clock = { t: 0 };
    const { f, a } = start(name, { until: () => clock.t < until, track: () => ({ x: 10, y: 20 }) });
    const r = drive(a, f, { each: (t) => (clock.t = t) });
    expect(r.end).toBeGreaterThanOrEqual(len - 1e-9);
    expect(r.end).toBeLessThan(len + 2 * DT);
    if (name !== "cover" && name !== "quake") expect(frameAt(r, 0.5).lookAt).toEqual({ x: 10, y: 20 });
  });

  it("cover speaks when uncovered after the first second, and not before", () => {
    for (const [until, said] of [[2, ["Я не подглядывал!"]], [0.5, []]] as const) {
      const clock = { t: 0 };
      const { f, a } = start("cover", { until: () => clock.t < until });
      drive(a, f, { each: (t) => (clock.t = t) });
      expect(f.rec.says.map((x) => x.text)).toEqual(said);
      if (said.length) expect(f.rec.says[0].ms).toBe(2200);
    }
  });

  it("quake jitters sideways at most 0.9u, with dust every 0.12 s", () => {
    const { f, a } = start("quake");
    const r = drive(a, f);
    expect(Math.max(...r.frames.map((x) => Math.abs(x.ox)))).toBeLessThanOrEqual(0.9 * U);
    expect(Math.max(...r.frames.map((x) => Math.abs(x.ox)))).toBeGreaterThan(0.3 * U);
    const dust = f.rec.bursts.filter((b) => b.kind === "dust");
    expect(near(dust[1].t - dust[0].t, 0.12, 2 * DT)).toBe(true);
  });
});

describe("pearlhome", () => {
  it("ends at once when already within 6u of home", () => {
    const { f, a } = start("pearlhome", undefined, { ax: 805, home: { x: 800, y: 560 } });
    expect(drive(a, f).end).toBeCloseTo(DT, 9);
    expect(f.rec.bursts).toEqual([]);
  });

  it("throws the pearl home, appears there small at 1.4 s with two bursts and ends 0.6 s later", () => {
    const { f, a } = start("pearlhome", undefined, { ax: 300, ay: 500, home: { x: 800, y: 560 } });
    const r = drive(a, f);
    endsAt(r, 2.0);
    expect([frameAt(r, 1.3).ax, frameAt(r, 1.5).ax, frameAt(r, 1.5).ay]).toEqual([300, 800, 560]);
    expect(frameAt(r, 1.0).draw).toBe(true);
    expect(frameAt(r, 0.2).item).toBe("pearl");
    const arrive = r.frames.find((x) => x.ax === 800)!;
    expect([arrive.want.size, arrive.snap]).toEqual([0.3, true]);
    expect(frameAt(r, 1.9).want.size).toBe(1);
    expect(f.rec.bursts.map((b) => [b.kind, b.n])).toEqual([["portal", 24], ["portal", 24]]);
    expect(f.s.fx.draw).toBeNull();
  });
});

/** An emote source whose one emote arrives at a given time (never: Infinity) or fails. */
function emotes(arrives: number, fails = false): { src: EmoteSource; clock: { t: number } } {
  const clock = { t: 0 };
  const pack: Emote = { name: "x", desc: "", loop: false, begin: 0, end: 16, back: 0, stop: 18, tracks: {} };
  const load: EmoteLoad = {
    get: () => (clock.t >= arrives ? pack : null),
    get failed() {
      return fails;
    },
  };
  return {
    clock,
    src: { handle: () => load, tick: (e, s) => Math.min(s * 20, Math.max(e.end, e.stop)), props: () => ({ ground: "auto", lift: 0.5 }) },
  };
}

describe("flip", () => {
  function flip(arrives: number, fails = false, o: Parameters<typeof fakePet>[0] = {}) {
    const { src, clock } = emotes(arrives, fails);
    const f = fakePet(o);
    f.pointer.at = { x: (o.ax ?? 800) - 15 * U, y: 555 };
    const a = makeFlip(src)(fakeWorld(f.rec), undefined);
    const r = drive(a, f, { each: (t) => (clock.t = t) });
    return { f, r, a };
  }

  it.each([
    ["never arrives", Infinity, false],
    ["fails", Infinity, true],
  ])("when the emote %s it crouches and ends at 3 s without moving", (_w, at, fails) => {
    const { f, r, a } = flip(at, fails);
    expect(a.open).toBe(false);
    endsAt(r, 3);
    expect(r.frames.every((x) => x.em === null && x.ax === 800)).toBe(true);
    expect(frameAt(r, 1).want.sy).toBeLessThan(0.95);
    expect(f.s.settle).toBe(false);
  });

  it("flips 20u away from the pointer between ticks 4 and 16 and ends 1.3 s after the crouch", () => {
    const { f, r } = flip(0);
    endsAt(r, 1.8);
    expect(frameAt(r, 0.4).em).toBeNull();
    expect(frameAt(r, 0.5 + 0.15).ax).toBe(800);
    expect(frameAt(r, 0.5 + 0.85).ax).toBeCloseTo(800 + 20 * U, 5);
    const landing = r.frames.filter((x) => x.settle);
    expect(landing.length).toBe(1);
    expect(near(landing[0].t, 1.3, 2 * DT)).toBe(true);
    expect(f.rec.bursts.filter((b) => b.kind === "dust").map((b) => b.n)).toEqual([6]);
    expect(frameAt(r, 1).em!.tick).toBeCloseTo(10, 0);
    expect(f.s.face).toBeCloseTo(Math.PI / 2, 5);
  });

  it("starts late when the emote arrives late, and stays where all of it shows", () => {
    const { r } = flip(1.2, false, { ax: 30 + 15 * U + 10, W: 1000 });
    endsAt(r, 2.5);
    // Away from a pointer on its left means right; near the right edge it would be clamped.
    const edge = flip(0, false, { ax: 1000 - 12 * U });
    expect(edge.r.frames[edge.r.frames.length - 1].ax).toBeCloseTo(1000 - SIDE_ROOM * U, 5);
  });
});

describe("sulk", () => {
  function sulk(arrives: number, fails: boolean, lookOk = true) {
    const { src, clock } = emotes(arrives, fails);
    const f = fakePet({ lookOk });
    const r = drive(makeSulk(src)(fakeWorld(f.rec), undefined), f, { each: (t) => (clock.t = t) });
    return { f, r };
  }

  it("plays boring_sit for 15 s with anger at 5 and 10 s", () => {
    const { f, r } = sulk(0, false);
    endsAt(r, 15);
    expect(f.rec.icons.map((i) => [i.name, Math.round(i.t)])).toEqual([["anger", 5], ["anger", 10]]);
    expect(frameAt(r, 7).em!.w).toBeCloseTo(1, 5);
    expect(frameAt(r, 14.9).em!.w).toBeLessThan(0.5);
    expect(f.s.em).toBeNull();
  });

  it("sits with its back to the user when the emote fails", () => {
    const { r } = sulk(Infinity, true);
    endsAt(r, 15);
    expect(frameAt(r, 7).face).toBeCloseTo(Math.PI, 5);
    expect(frameAt(r, 7).want.sit).toBeCloseTo(1, 5);
  });

  it("only pouts 3 s when the head may not follow the pointer", () => {
    const { f, r } = sulk(0, false, false);
    endsAt(r, 3);
    expect(f.rec.icons).toEqual([]);
    expect(r.frames.every((x) => x.em === null)).toBe(true);
  });
});
