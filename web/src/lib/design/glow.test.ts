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

  /** A fake document whose glint elements record their runs, and a strip that counts appends. */
  function fakePage() {
    type Rune = { style: { opacity?: string }; runs: number; images: string[] };
    type G = { style: Record<string, string>; dataset: { light?: string; lc?: string }; rune?: Rune; retaken: number };
    const gs: G[] = [];
    vi.stubGlobal("document", {
      visibilityState: "visible",
      readyState: "complete",
      documentElement: { dataset: {}, hasAttribute: () => false },
      createElement: (tag: string) => {
        if (tag === "i") {
          const rune: Rune = { style: {}, runs: 0, images: [] };
          Object.defineProperty(rune.style, "backgroundImage", {
            set(v: string) {
              rune.runs++;
              rune.images.push(v);
            },
          });
          return rune;
        }
        const g: G = { style: {}, dataset: {}, retaken: 0 };
        // Lighting a glint that is still lit would mean one element running two glints at once.
        g.dataset = new Proxy(g.dataset, {
          set(t, k, v) {
            if (k === "light" && t.light !== undefined) g.retaken++;
            (t as Record<string | symbol, unknown>)[k] = v;
            return true;
          },
        });
        gs.push(g);
        Object.assign(g, { append: (r: Rune) => (g.rune = r), remove: () => { throw new Error("a glint was taken down"); } });
        return g;
      },
    });
    vi.stubGlobal("getComputedStyle", () => ({ getPropertyValue: () => "#ffcc00" }));
    let appended = 0;
    const strip = { isConnected: true, clientWidth: 600, append: () => appended++ };
    return { gs, strip, appended: () => appended };
  }

  it("step through their run on elements made once, even when timers fire at fractions of a millisecond", () => {
    const page = fakePage();
    const clock = exactClock(1234.5678);
    const stop = glints(page.strip as unknown as HTMLElement);
    // About a glint a second for a minute: a few thousand steps, far fewer than the limit.
    clock.runTo(1234.5678 + 60_000, 200_000);
    stop();
    clock.runTo(1234.5678 + 65_000, 200_000);
    expect(clock.fired()).toBeLessThan(200_000);
    const runs = page.gs.reduce((n, g) => n + (g.rune?.runs ?? 0), 0);
    expect(runs).toBeGreaterThan(30);
    // No more elements than glints can run at once (three a round, a round every 0.7 s at the
    // soonest, each for 2.4 s), each put in the strip once and never taken down.
    expect(page.gs.length).toBeLessThanOrEqual(15);
    expect(page.appended()).toBe(page.gs.length);
    expect(page.gs.map((g) => g.retaken)).toEqual(page.gs.map(() => 0));
    // All of them ran down to unlit and gave up their light.
    expect(page.gs.map((g) => [g.rune?.style.opacity, g.dataset.light])).toEqual(page.gs.map(() => ["0", undefined]));
    expect(page.gs.every((g) => g.rune!.images.every((u) => u.startsWith("url(data:image/png;base64,")))).toBe(true);
  });

  it("give up their light when the strip leaves the document mid-run", () => {
    const page = fakePage();
    const clock = exactClock(0);
    glints(page.strip as unknown as HTMLElement);
    clock.runTo(1200, 10_000);
    expect(page.gs.some((g) => g.dataset.light === "2")).toBe(true);
    page.strip.isConnected = false;
    clock.runTo(1200 + GLINT_MS, 10_000);
    expect(page.gs.filter((g) => g.dataset.light !== undefined || g.rune?.style.opacity !== "0")).toEqual([]);
  });
});
