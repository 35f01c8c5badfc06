import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { toastLife, toastTimer } from "./toast-timer";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function run(t: { kind: string; ms?: number | null }) {
  const close = vi.fn();
  const timer = toastTimer(toastLife(t), close);
  return { close, timer };
}

describe("a toast's own time", () => {
  it.each([
    [{ kind: "info" }, 4500],
    [{ kind: "ok", ms: null }, 4500],
    [{ kind: "warn" }, 4500],
    [{ kind: "err" }, 9000],
    [{ kind: "err", ms: 12000 }, 12000],
    [{ kind: "ok", ms: 300 }, 300],
  ])("%o closes after %i ms", (t, ms) => {
    const { close } = run(t);
    vi.advanceTimersByTime(ms - 1);
    expect(close).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(close).toHaveBeenCalledTimes(1);
  });

  it("never closes a sticky toast by itself", () => {
    const { close } = run({ kind: "err", ms: -1 });
    vi.advanceTimersByTime(3_600_000);
    expect(close).not.toHaveBeenCalled();
  });

  it("holds while hovered and starts again in full when the pointer leaves", () => {
    const { close, timer } = run({ kind: "info" });
    vi.advanceTimersByTime(4000);
    timer.hold();
    vi.advanceTimersByTime(60_000);
    expect(close).not.toHaveBeenCalled();
    timer.release();
    vi.advanceTimersByTime(4499);
    expect(close).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(close).toHaveBeenCalledTimes(1);
    timer.release(); // a closed toast stays closed
    vi.advanceTimersByTime(10_000);
    expect(close).toHaveBeenCalledTimes(1);
  });
});
