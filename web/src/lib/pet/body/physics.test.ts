import { describe, expect, it } from "vitest";
import {
  makeShake, makeSpring, makeWindowMotion, shakeStep, springStep, trailPush, trailVelocity, windowStep,
  type TrailSample,
} from "./physics";

const u = 2;

describe("release speed from the pointer trail", () => {
  it("takes the first and last samples of the last 90 ms", () => {
    const trail: TrailSample[] = [];
    trailPush(trail, -50, 0, -10); // leaves the trail: an older sample than the next
    trailPush(trail, 0, 0, 0); // stays as the place before the span, more than 90 ms before the last
    trailPush(trail, 100, 50, 20);
    trailPush(trail, 110, 50, 60);
    trailPush(trail, 130, 40, 100);
    expect(trail.map((p) => p.t)).toEqual([0, 20, 60, 100]);
    const v = trailVelocity(trail);
    expect(v.vx).toBeCloseTo(30 / 0.08);
    expect(v.vy).toBeCloseTo(-10 / 0.08);
  });

  it("takes a lone sample's speed from the place before it; none when the span is empty", () => {
    // A busy page got a quick throw's moves merged into the last one.
    const trail: TrailSample[] = [];
    trailPush(trail, 0, 0, 0);
    trailPush(trail, -240, -120, 120);
    const v = trailVelocity(trail, 120);
    expect(v.vx).toBeCloseTo(-240 / 0.12);
    expect(v.vy).toBeCloseTo(-120 / 0.12);
    expect(trailVelocity(trail, 211)).toEqual({ vx: 0, vy: 0 });
  });

  it.each([
    ["one sample", [[0, 0, 0]]],
    ["samples 9 ms apart", [[0, 0, 0], [50, 0, 9]]],
    ["samples 10 ms apart", [[0, 0, 0], [50, 0, 10]]],
  ])("gives no speed for %s", (_name, samples) => {
    const trail = samples.map(([x, y, t]) => ({ x, y, t }));
    expect(trailVelocity(trail)).toEqual({ vx: 0, vy: 0 });
  });
});

/** Shakes sideways (or up and down) at `speed` px/s, reversing every `every` frames. */
function shake(speed: number, reversals: number, o: { vertical?: boolean; every?: number } = {}) {
  const sh = makeShake();
  const every = o.every ?? 6;
  let dir = 1;
  const dt = 1 / 60;
  for (let r = 0; r <= reversals; r++) {
    for (let i = 0; i < every; i++) {
      if (o.vertical) shakeStep(sh, 0, dir * speed, u, dt);
      else shakeStep(sh, dir * speed, 0, u, dt);
    }
    dir = -dir;
  }
  return sh;
}

describe("shake score", () => {
  const decay = (frames: number) => Math.exp(-frames / 60 / 2.5);

  it.each([
    ["hard sideways", 2.3 * 130 * u, false, 1.5],
    ["sideways", 140 * u, false, 1],
    ["hard vertical", 2.3 * 130 * u, true, 1.05],
    ["vertical", 140 * u, true, 0.7],
    ["slow", 125 * u, false, 0],
  ])("one reversal after a %s stretch scores its share", (_n, speed, vertical, gain) => {
    const sh = shake(speed, 1, { vertical });
    // The reversal comes at frame 7 of 12; the score decays over the frames after it.
    expect(sh.score).toBeCloseTo(gain * decay(6), 5);
  });

  it("a slow shake never scores however long it lasts", () => {
    expect(shake(120 * u, 200).best).toBe(0);
  });

  it("decays with a time constant of 2.5 s and keeps the highest score reached", () => {
    const sh = shake(2.3 * 130 * u, 8);
    const top = sh.best;
    expect(top).toBeGreaterThan(8);
    for (let i = 0; i < 150; i++) shakeStep(sh, 0, 0, u, 1 / 60);
    const before = sh.score;
    for (let i = 0; i < 150; i++) shakeStep(sh, 0, 0, u, 1 / 60);
    expect(sh.score).toBeCloseTo(before * Math.exp(-1), 5);
    expect(sh.best).toBe(top);
  });
});

describe("window jolt", () => {
  it("a window that jumps sideways swings the figure, which settles back within its bounds", () => {
    const m = makeWindowMotion();
    const j = makeSpring();
    const dt = 1 / 60;
    let fast = false;
    let most = 0;
    for (let i = 0; i < 240; i++) {
      const x = i < 10 ? i * 20 : 200; // 1,200 px/s for a sixth of a second, then still
      const r = windowStep(m, x, 100, dt);
      fast ||= r.fast;
      springStep(j, r.ax, r.ay, u, dt);
      most = Math.max(most, Math.abs(j.x));
      expect(Math.abs(j.x)).toBeLessThanOrEqual(12 * u);
      expect(j.y).toBeLessThanOrEqual(4 * u);
    }
    expect(fast).toBe(true);
    expect(most).toBeGreaterThan(1);
    expect(Math.abs(j.x) + Math.abs(j.y)).toBeLessThan(0.05);
  });

  it("the first position seen gives no motion", () => {
    const m = makeWindowMotion();
    expect(windowStep(m, 500, 300, 1 / 60)).toEqual({ ax: 0, ay: 0, fast: false, moved: false });
    expect(windowStep(m, 500, 300, 1 / 60).moved).toBe(false);
  });
});
