import { describe, expect, it } from "vitest";
import { READY_AGAIN_MS, REVEAL_FALLBACK_MS, revealWindow } from "./reveal";

// A page whose animation frames and timers fire only when the test says so.
function harness(opts: { show?: () => Promise<unknown>; ready?: () => Promise<unknown> } = {}) {
  const events: string[] = [];
  let frame: (() => void) | null = null;
  const timers: Array<{ ms: number; cb: () => void }> = [];
  revealWindow({
    show: opts.show ?? (async () => events.push("show")),
    ready: opts.ready ?? (async () => events.push("ready")),
    log: (msg) => events.push(`log ${msg}`),
    frame: (cb) => (frame = cb),
    after: (ms, cb) => timers.push({ ms, cb }),
  });
  const settle = () => new Promise((r) => setTimeout(r, 0));
  return {
    events,
    async frame() {
      frame?.();
      await settle();
    },
    async timer(ms: number) {
      timers.filter((t) => t.ms === ms).forEach((t) => t.cb());
      await settle();
    },
  };
}

describe("showing the window", () => {
  it.each([
    ["the first frame comes first", ["frame", "timer"]],
    ["the window is hidden and runs no frame", ["timer"]],
    ["the timer fires first", ["timer", "frame"]],
  ])("shows once, then reports ready, when %s", async (_name, order) => {
    const h = harness();
    for (const step of order) await (step === "frame" ? h.frame() : h.timer(REVEAL_FALLBACK_MS));
    expect(h.events).toEqual(["show", "ready"]);
    await h.timer(READY_AGAIN_MS);
    expect(h.events).toEqual(["show", "ready", "ready"]);
  });

  it("asks for the window and reports ready without waiting for the window's answer", async () => {
    const sent: string[] = [];
    const h = harness({
      show: () => (sent.push("show"), new Promise<never>(() => {})),
      ready: async () => sent.push("ready"),
    });
    await h.timer(REVEAL_FALLBACK_MS);
    expect(sent).toEqual(["show", "ready"]);
  });

  it("reports ready even when showing fails, and logs a failing shell_ready", async () => {
    const h = harness({
      show: () => Promise.reject("no window"),
      ready: () => Promise.reject("invalid args"),
    });
    await h.frame();
    await h.timer(READY_AGAIN_MS);
    expect(h.events).toEqual(["log shell_ready failed: invalid args", "log shell_ready failed: invalid args"]);
  });
});
