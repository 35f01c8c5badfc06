import { describe, expect, it } from "vitest";
import type { Point } from "../types";
import { BODY } from "./actions";
import { hold_start, makeHold } from "./hold";
import { makeHost, makeState, makeWorld, runAction } from "./testkit";

const dt = 1 / 60;

/** Holds the pet for `frames` frames with the pointer at `at(t)`. */
function holdFor(a: ReturnType<typeof makeHold>, s: ReturnType<typeof makeState>, frames: number, at: (t: number) => Point) {
  let t = 0;
  let go = true;
  for (let i = 0; i < frames && go; i++) {
    t += dt;
    const p = at(t);
    s.pointer = () => p;
    go = a.update(s, t, dt);
  }
  return { t, go };
}

describe("hold_start", () => {
  it("keeps its floor where the feet were for a high grab, at least 18 units below a low one", () => {
    for (const [grabY, S] of [[500, 580 - 500 - 24], [575, 12]] as const) {
      const s = makeState({ ay: 600, oy: -20 });
      const h = makeHost(s);
      hold_start({ s, stop: h.host.stop, start: h.host.start, pick: h.host.pick }, { x: 700, y: grabY }, "body");
      expect(s.ay).toBe(580);
      expect(s.oy).toBe(0);
      const a = h.host.action()!;
      expect(a.id).toBe("held");
      a.update(s, dt, dt);
      // After the pick-up blend the feet hang 12 units below the hand and the floor S below them.
      holdFor(a as ReturnType<typeof makeHold>, s, 30, () => ({ x: 700, y: grabY }));
      expect(s.ay + s.oy).toBeCloseTo(grabY + 12 * s.u, 1);
      expect(s.ay).toBeCloseTo(grabY + 12 * s.u + S, 1);
    }
  });

  it("a grab by the head takes a pick from the heldHead pool", () => {
    const s = makeState();
    const h = makeHost(s);
    hold_start({ s, stop: h.host.stop, start: h.host.start, pick: h.host.pick }, { x: 700, y: 520 }, "head");
    expect(h.host.action()!.id).toBe("hang");
  });
});

describe("release", () => {
  it.each([
    ["200u px/s drops", 200, "drop", false],
    ["400u px/s throws", 400, "fly", true],
  ])("%s", (_n, speed, next, thrown) => {
    const s = makeState();
    const a = makeHold("held", { grab: { x: 700, y: 500 }, S: 20 });
    holdFor(a, s, 20, () => ({ x: 700, y: 500 }));
    expect(a.holding).toBe(true);
    a.release(speed * s.u, 0);
    expect(a.holding).toBe(false);
    expect(a.update(s, 1, dt)).toBe(false);
    expect(s.next).toEqual([next]);
    expect(s.carry).toMatchObject({ vx: 0.72 * speed * s.u, vy: 0, thrown });
    expect(s.carry!.lift).toBeCloseTo(20, 1);
  });

  it("a dropped pet falls its lift and lands with a plop; the shaking it got makes it stagger", () => {
    const s = makeState();
    const a = makeHold("held", { grab: { x: 400, y: 300 }, S: 20 });
    // A third of a second of hard sideways shaking: above the stagger threshold.
    holdFor(a, s, 20, (t) => ({ x: 400 + (Math.floor(t * 12) % 2 ? 40 : -40), y: 300 }));
    a.release(0, 0);
    a.update(s, 1, dt);
    expect(s.carry!.dz).toBeGreaterThanOrEqual(3);
    expect(s.carry!.dz).toBeLessThan(13);
    const drop = BODY.drop(makeWorld(), undefined);
    runAction(drop, s);
    expect(s.oy).toBe(0);
    expect(s.next[0]).toBe("plop");
    expect(s.next.slice(1)).toEqual([s.carry!.dz >= 7 ? "dizzy" : "stagger"]);
  });
});

describe("cling", () => {
  it("shaken hard it lets go with a score of 3, and staggers after its drop", () => {
    const s = makeState({ home: { x: 400, y: 580 }, ax: 400, ay: 580 });
    const a = makeHold("cling");
    const r = holdFor(a, s, 600, (t) => ({ x: 400 + (Math.floor(t * 12) % 2 ? 50 : -50), y: 300 }));
    expect(r.go).toBe(false);
    expect(r.t).toBeLessThan(3);
    expect(s.next).toEqual(["drop"]);
    expect(s.carry).toMatchObject({ dz: 3, thrown: false });
    expect(s.carry!.lift).toBeGreaterThan(0);
    runAction(BODY.drop(makeWorld(), undefined), s);
    expect(s.next).toEqual(["bump", "stagger"]);
  });

  it("left alone it lets go after 20 s without dizziness", () => {
    const s = makeState({ home: { x: 400, y: 580 } });
    const a = makeHold("cling");
    const r = holdFor(a, s, 60 * 25, () => ({ x: 400, y: 300 }));
    expect(r.go).toBe(false);
    expect(r.t).toBeCloseTo(20, 1);
    expect(s.carry).toMatchObject({ dz: 0 });
  });

  it("hangs from the pointer by its hands, the floor never above home", () => {
    const s = makeState({ home: { x: 400, y: 580 } });
    const a = makeHold("cling");
    holdFor(a, s, 30, () => ({ x: 400, y: 300 }));
    a.release(0, 0); // a button let go does not end a cling
    holdFor(a, s, 30, () => ({ x: 400, y: 300 }));
    expect(a.holding).toBe(true);
    expect(s.ay).toBe(580);
    expect(s.ay + s.oy).toBeCloseTo(300 + 24.4 * s.u, 1);
    expect([s.want.laz, s.want.raz]).toEqual([2.5, -2.5]);
    expect(s.spinAt).toBe(24.4);
  });
});

describe("hang", () => {
  it("swings its limbs as a ragdoll when the hand jerks sideways, eyes shut", () => {
    const s = makeState();
    const a = makeHold("hang", { grab: { x: 400, y: 300 }, S: 20 });
    holdFor(a, s, 30, (t) => ({ x: t < 0.1 ? 400 : 480, y: 300 }));
    expect(s.snap).toBe(true);
    expect(s.eyesShut).toBe(true);
    expect(Math.abs(s.want.laz - 0.1)).toBeGreaterThan(0.05);
    expect(s.want.hx).toBe(0.3);
  });
});
