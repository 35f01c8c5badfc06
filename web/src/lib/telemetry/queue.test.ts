import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { app } from "../app.svelte";
import { coreDispatch } from "../core";
import { recordEvent, telemetryAfterSignIn } from "./queue";

// The bound queue against a stub of the shell's page interface: the spool holds two events
// until they are acknowledged, and the core takes every batch.
describe("uploads while signed in", () => {
  const g = globalThis as { window?: unknown };
  const calls: string[] = [];
  let spool = [{ id: "e1" }, { id: "e2" }];

  beforeAll(() => {
    vi.useFakeTimers();
    g.window = {
      __HV__: {
        listen: async () => () => {},
        window: {},
        async invoke(cmd: string, args: Record<string, unknown>) {
          calls.push(cmd);
          if (cmd === "telemetry_take") return { events: spool, blob: null, install: "i", shell: "s" };
          if (cmd === "telemetry_ack") spool = spool.filter((e) => !(args.ids as string[]).includes(e.id));
          if (cmd === "core_send") {
            const { id, m } = JSON.parse(args.line as string);
            calls.push(m);
            queueMicrotask(() => coreDispatch({ id, ok: { events: true, blob: false } }));
          }
          return null;
        },
      },
    };
  });
  afterAll(() => {
    vi.useRealTimers();
    delete g.window;
  });

  it("uploads four seconds after a sign-in and on the tick, only while the session is usable", async () => {
    // Signed out: neither the upload after four seconds nor the first tick does anything.
    telemetryAfterSignIn();
    await vi.advanceTimersByTimeAsync(5_000);
    expect(calls).toEqual([]);

    Object.assign(app, { user: { username: "Steve" }, connected: true, offline: false, expectRestart: false });
    telemetryAfterSignIn();
    await vi.advanceTimersByTimeAsync(4_000);
    expect(calls).toEqual(["telemetry_take", "core_send", "telemetry.send", "telemetry_ack", "telemetry_take"]);
    expect(spool).toEqual([]);

    // The tick a second later finds no upload due within the minute; an urgent event is due,
    // but not while offline.
    calls.length = 0;
    await vi.advanceTimersByTimeAsync(1_000);
    expect(calls).toEqual([]);
    app.offline = true;
    recordEvent("login.fail", { error: "x" });
    await vi.advanceTimersByTimeAsync(5_000);
    expect(calls).toEqual(["telemetry_add"]);
    app.offline = false;
    await vi.advanceTimersByTimeAsync(5_000);
    expect(calls).toEqual(["telemetry_add", "telemetry_take"]);
  });
});
