import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createAwayWatch } from "./away";

function harness(start: { focused?: boolean; visible?: boolean } = {}) {
  const env = { focused: start.focused ?? true, visible: start.visible ?? true };
  const changes: boolean[] = [];
  const w = createAwayWatch({
    now: () => Date.now(),
    focused: () => env.focused,
    visible: () => env.visible,
    after: (ms, cb) => setTimeout(cb, ms),
    cancel: (t) => clearTimeout(t as ReturnType<typeof setTimeout>),
    changed: (a) => changes.push(a),
  });
  return { env, changes, w };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("the away state", () => {
  it("goes away 1.5 s after the window loses focus and comes back at once on focus", () => {
    const { env, changes, w } = harness();
    env.focused = false;
    w.blur();
    vi.advanceTimersByTime(1400);
    expect(w.away).toBe(false);
    vi.advanceTimersByTime(200);
    expect(w.away).toBe(true);
    env.focused = true;
    w.focus();
    expect(changes).toEqual([true, false]);
  });

  it("waits 2 s after the last pointer movement while away", () => {
    const { env, w } = harness();
    env.focused = false;
    w.blur();
    vi.advanceTimersByTime(1600);
    expect(w.away).toBe(true);
    w.move(); // the pointer crosses the unfocused window: back for now
    expect(w.away).toBe(false);
    vi.advanceTimersByTime(1900);
    expect(w.away).toBe(false);
    vi.advanceTimersByTime(200);
    expect(w.away).toBe(true);
  });

  it("ignores pointer movement while not away", () => {
    const { env, w } = harness();
    w.move();
    env.focused = false;
    w.blur();
    vi.advanceTimersByTime(1600);
    expect(w.away).toBe(true);
  });

  it("counts a hidden page like an unfocused one, and a page that starts hidden", () => {
    const { env, w } = harness();
    env.visible = false;
    w.visibility();
    vi.advanceTimersByTime(1600);
    expect(w.away).toBe(true);
    env.visible = true;
    w.visibility();
    expect(w.away).toBe(false);

    const late = harness({ visible: false });
    late.w.visibility();
    vi.advanceTimersByTime(1600);
    expect(late.w.away).toBe(true);
  });
});
