import { afterEach, describe, expect, it, vi } from "vitest";
import { GLINT_MS, glintFill, glints } from "./glow";

describe("a glint's fill", () => {
  // The run's three stretches (0-360, 360-1080 and 1080-2400 ms), each in twelve held steps.
  it.each([
    [0, 0, 30],
    [29, 0, 30],
    [30, 1 / 12, 60],
    [359, 11 / 12, 360],
    [360, 1, 420],
    [1079, 1 - (0.4 * 11) / 12, 1080],
    [1080, 0.6, 1190],
    [2399, 0.6 / 12, GLINT_MS],
  ])("at %d ms is %f and next changes at %d ms", (t, fill, next) => {
    const f = glintFill(t);
    expect(f.fill).toBeCloseTo(fill, 9);
    expect(f.next).toBeCloseTo(next, 9);
  });

  it("is over, unlit, at the end of its run", () => {
    expect(glintFill(GLINT_MS)).toEqual({ fill: 0, next: null });
    expect(glintFill(GLINT_MS + 500)).toEqual({ fill: 0, next: null });
  });

  it("only ever waits forward", () => {
    for (let t = 0; t < GLINT_MS; t += 7) expect(glintFill(t).next!).toBeGreaterThan(t);
  });
});

/**
 * A clock that fires each timer at exactly its due time, fractions kept, as a test clock does; a
 * real one waits at least a millisecond and would hide a wait that never moves on.
 */
function exactClock(start: number) {
  let now = start;
  let fired = 0;
  const due: Array<{ at: number; fn: () => void; id: number }> = [];
  let ids = 0;
  vi.stubGlobal("performance", { now: () => now });
  vi.stubGlobal("setTimeout", (fn: () => void, ms = 0) => {
    due.push({ at: now + Math.max(0, ms), fn, id: ++ids });
    return ids;
  });
  vi.stubGlobal("clearTimeout", (id: number) => {
    const i = due.findIndex((d) => d.id === id);
    if (i >= 0) due.splice(i, 1);
  });
  return {
    fired: () => fired,
    /** Runs timers up to `until`, giving up after `limit` of them. */
    runTo(until: number, limit: number) {
      for (;;) {
        due.sort((a, b) => a.at - b.at || a.id - b.id);
        const d = due[0];
        if (!d || d.at > until || fired >= limit) break;
        due.shift();
        now = d.at;
        fired++;
        d.fn();
      }
      if (now < until) now = until;
    },
  };
}

describe("glints along an element", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("step through their run and go, even when timers fire at fractions of a millisecond", () => {
    const runes: Array<{ style: { opacity?: string; backgroundImage?: string }; gone: boolean; born: number }> = [];
    vi.stubGlobal("document", {
      visibilityState: "visible",
      readyState: "complete",
      documentElement: { dataset: {}, hasAttribute: () => false },
      createElement: (tag: string) => {
        if (tag === "i") {
          const rune = { style: {}, gone: false, born: performance.now() };
          runes.push(rune);
          return rune;
        }
        let inner: { gone: boolean } | null = null;
        return {
          style: {},
          dataset: {},
          append: (child: { gone: boolean }) => (inner = child),
          remove: () => {
            if (inner) inner.gone = true;
          },
        };
      },
    });
    vi.stubGlobal("getComputedStyle", () => ({ getPropertyValue: () => "#ffcc00" }));
    const clock = exactClock(1234.5678);
    const strip = { isConnected: true, clientWidth: 600, append: () => {} };
    const stop = glints(strip as unknown as HTMLElement);
    // About a glint a second for a minute: a few thousand steps, far fewer than the limit.
    clock.runTo(1234.5678 + 60_000, 200_000);
    stop();
    clock.runTo(1234.5678 + 65_000, 200_000);
    expect(clock.fired()).toBeLessThan(200_000);
    expect(runes.length).toBeGreaterThan(30);
    expect(runes.filter((r) => !r.gone)).toEqual([]);
    // Those the stop did not cut short ran down to unlit.
    const whole = runes.filter((r) => r.born < 1234.5678 + 60_000 - GLINT_MS - 500);
    expect(whole.filter((r) => r.style.opacity !== "0")).toEqual([]);
    expect(runes.every((r) => r.style.backgroundImage?.startsWith("url(data:image/png;base64,"))).toBe(true);
  });
});
