import { describe, expect, it } from "vitest";
import { makeHop, makePlop, noAction } from "./home";
import { makeState, runAction } from "./testkit";

describe("hop home", () => {
  it("takes 0.35 s plus a second per 220 units, peaking 6 + 4T units above its ends", () => {
    const s = makeState({ ax: 300, ay: 480, home: { x: 300 + 110 * 2, y: 480 } });
    const T = 0.35 + 220 / 440;
    let top = Infinity;
    let topX = 0;
    const t = runAction(makeHop(), s, 1 / 240, 5, () => {
      if (s.ay + s.oy < top) {
        top = s.ay + s.oy;
        topX = s.ax;
      }
    });
    expect(t).toBeCloseTo(T, 1);
    expect(top).toBeCloseTo(480 - (6 + 4 * T) * s.u, 1);
    expect(topX).toBeCloseTo(410, -1);
    expect([s.ax, s.ay, s.oy]).toEqual([520, 480, 0]);
    expect(s.next).toEqual(["plop"]);
  });

  it("a hop of any length lasts 0.35 to 1.1 s", () => {
    for (const [dx, T] of [[1, 0.35], [2000, 1.1]]) {
      const s = makeState({ ax: 100, home: { x: 100 + dx, y: 580 } });
      expect(runAction(makeHop(), s, 1 / 240)).toBeCloseTo(T, 1);
    }
  });

  it("plop springs back from the squash in 0.4 s", () => {
    const s = makeState();
    const first = makePlop();
    first.update(s, 0, 0);
    expect([s.want.sx, s.want.sy]).toEqual([1.15, 0.75]);
    expect(runAction(makePlop(), s)).toBeCloseTo(0.4, 1);
    expect(s.want.sy).toBeCloseTo(1, 2);
  });
});

describe("standing without an action", () => {
  const dt = 1 / 60;

  it("snaps to home while the window resizes", () => {
    const s = makeState({ ax: 100, ay: 100, oy: -5 });
    expect(noAction(s, { fall: 0 }, dt, true, false)).toBeNull();
    expect([s.ax, s.ay, s.oy]).toEqual([s.home.x, s.home.y, 0]);
  });

  it.each([
    ["more than 3u away", 7, 0, false, "hop"],
    ["within 3u", 5, 0, false, null],
    ["with a saved place, far below home only", 0, 40, true, "plop"],
    ["with a saved place, more than 3u sideways", 7, 0, true, "hop"],
  ])("%s", (_n, dx, dy, placed, want) => {
    const s = makeState();
    s.ax = s.home.x + dx;
    s.ay = s.home.y - dy;
    const idle = { fall: 0 };
    let got: string | null = null;
    for (let i = 0; i < 120 && !got; i++) got = noAction(s, idle, dt, false, placed);
    expect(got).toBe(want);
  });

  it("keeps its drawn height when the floor drops, falls to it and plops; a higher floor lifts it at once", () => {
    const s = makeState();
    const idle = { fall: 0 };
    s.home = { x: s.home.x, y: s.home.y + 40 };
    expect(noAction(s, idle, dt, false, true)).toBeNull();
    expect(s.ay + s.oy).toBeCloseTo(580 + 470 * s.u * dt * dt, 5);
    let got = null;
    let frames = 1;
    while (!got) {
      got = noAction(s, idle, dt, false, true);
      frames++;
    }
    expect(got).toBe("plop");
    expect(frames * dt).toBeCloseTo(Math.sqrt((2 * 40) / (470 * s.u)), 1);
    s.home = { x: s.home.x, y: s.home.y - 30 };
    noAction(s, idle, dt, false, true);
    expect([s.ay, s.oy]).toEqual([s.home.y, 0]);
  });
});
