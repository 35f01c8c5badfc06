import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { app } from "../app.svelte";
import { coreDispatch } from "../core";
import { recordEvent, telemetryTick } from "./queue";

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

  it("uploads on the tick only while the session is usable and an upload is due", async () => {
    // Signed out: the first upload is due at once, but the tick does nothing.
    telemetryTick();
    await vi.advanceTimersByTimeAsync(0);
    expect(calls).toEqual([]);

    Object.assign(app, { user: { username: "Steve" }, connected: true, offline: false, expectRestart: true });
    telemetryTick();
    await vi.advanceTimersByTimeAsync(0);
    expect(calls).toEqual([]);
    app.expectRestart = false;
    telemetryTick();
    await vi.advanceTimersByTimeAsync(0);
    expect(calls).toEqual(["telemetry_take", "core_send", "telemetry.send", "telemetry_ack", "telemetry_take"]);
    expect(spool).toEqual([]);

    // The next tick finds no upload due within the minute; an urgent event is due, but not
    // while offline.
    calls.length = 0;
    telemetryTick();
    await vi.advanceTimersByTimeAsync(0);
    expect(calls).toEqual([]);
    app.offline = true;
    recordEvent("login.fail", { error: "x" });
    telemetryTick();
    await vi.advanceTimersByTimeAsync(0);
    expect(calls).toEqual(["telemetry_add"]);
    app.offline = false;
    telemetryTick();
    await vi.advanceTimersByTimeAsync(0);
    expect(calls).toEqual(["telemetry_add", "telemetry_take"]);
  });
});
