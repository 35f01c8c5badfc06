import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { initialApp } from "../app.svelte";
import type { Profile } from "../protocol";
import { redactText } from "../telemetry/redact";
import { createGame } from "./run";
import type { GameRun } from "./types";

interface Pending {
  method: string;
  params: Record<string, unknown>;
  resolve(v?: unknown): void;
  reject(e: Error): void;
}

const A: Profile = { uuid: "a", name: "Alpha", installed: true, version: "1.20.1", mode: "FORGE" };
const B: Profile = { uuid: "b", name: "Beta", installed: true };
const BRIDGE: Profile = { uuid: "c", name: "Gamma", installed: true, mode: "BRIDGE" };

function harness(
  o: {
    os?: string;
    after?: string;
    window?: () => Promise<string>;
    tray?: () => Promise<unknown>;
    ensureFolder?: (p: Profile, again: (p: Profile) => unknown) => Promise<boolean>;
  } = {},
) {
  const app = initialApp();
  app.profiles = [A, B, BRIDGE];
  const calls: Pending[] = [];
  const events: Array<{ kind: string; data: Record<string, unknown>; id?: string; blob?: string | null }> = [];
  const toasts: Array<{ kind: string; title: string; text?: string | null }> = [];
  const shell: string[] = [];
  const bar: Array<[string, number | null | undefined]> = [];
  let ids = 0;
  const game = createGame({
    app,
    request: (method, params) =>
      new Promise((resolve, reject) => calls.push({ method, params, resolve, reject })),
    now: () => Date.now(),
    after(ms, cb) {
      const t = setTimeout(cb, ms);
      return () => clearTimeout(t);
    },
    tr: (k, p) => (p ? `${k} ${JSON.stringify(p)}` : k),
    errorText: (e) => e,
    toast: (kind, title, text) => void toasts.push({ kind, title, text }),
    record(kind, data, options, blob) {
      const id = options?.id ?? `ev${++ids}`;
      events.push({ kind, data, id, blob });
      return id;
    },
    redact: redactText,
    newUuid: () => `${(++ids).toString(16).padStart(8, "0")}-0000-4000-8000-000000000000`,
    cuePet: () => {},
    inFront: () => true,
    notify: () => {},
    os: () => o.os ?? "",
    gameWindow: (pid) => (shell.push(`game_window ${pid}`), o.window ? o.window() : new Promise(() => {})),
    gameWindowCancel: () => (shell.push("game_window_cancel"), Promise.resolve()),
    toTray: () => (shell.push("tray"), o.tray ? o.tray() : Promise.resolve()),
    showWindow: () => (shell.push("show"), Promise.resolve()),
    minimize: () => (shell.push("minimize"), Promise.resolve()),
    quitApp: () => (shell.push("quit"), Promise.resolve()),
    winProgress: (state, value) => (bar.push([state, value]), Promise.resolve()),
    copy: () => Promise.resolve(),
    ensureFolder: (p, again) => (o.ensureFolder ? o.ensureFolder(p, again) : Promise.resolve(true)),
    reinstalling: () => false,
    backupBeforeUpdate: () => Promise.resolve(),
    offerRestore: () => {},
    acceptPrint: () => {},
    checkClientUpdates: () => {},
    refreshProfiles: () => {},
    loadStats: () => {},
    choose: () => {},
    afterChoice: () => o.after ?? "keep",
    ramShown: () => null,
  });
  const run = () => app.game as unknown as GameRun;
  const methods = () => calls.map((c) => c.method);
  const last = (m: string) => [...calls].reverse().find((c) => c.method === m)!;
  const kinds = () => events.map((e) => e.kind);
  return { app, game, calls, events, toasts, shell, bar, run, methods, last, kinds };
}

type H = ReturnType<typeof harness>;
const flush = () => vi.advanceTimersByTimeAsync(0);
/** A play press; the core's answer to "play" stays open until the test gives it. */
async function press(h: H, p: Profile) {
  void h.game.play(p);
  await flush();
}

async function started(h: H, p: Profile = A, pid = 42) {
  await press(h, p);
  h.game.onGame({ state: "started", java: "21", xmx: 4096, autoRam: false, pid });
  await flush();
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date("2026-12-14T00:00:00Z"));
});
afterEach(() => vi.useRealTimers());

describe("busy rule and presses", () => {
  it("ignores a second play of the same server and warns for another", async () => {
    const h = harness();
    await press(h, A);
    await press(h, A);
    expect(h.methods()).toEqual(["play"]);
    await press(h, B);
    expect(h.methods()).toEqual(["play"]);
    expect(h.toasts).toEqual([{ kind: "warn", title: 'busy.game {"name":"Alpha"}', text: undefined }]);
    expect(h.game.busyText()).toBe('busy.game {"name":"Alpha"}');
  });

  it("arms cancel for 3 s, cancels on the second press and guards the next play", async () => {
    const h = harness();
    await press(h, A);
    h.game.armCancel();
    expect(h.run().armed).toBe(true);
    await vi.advanceTimersByTimeAsync(3001);
    expect(h.run().armed).toBe(false);
    expect(h.methods()).toEqual(["play"]);
    h.game.armCancel();
    await vi.advanceTimersByTimeAsync(2000);
    h.game.armCancel();
    expect(h.methods()).toEqual(["play", "cancel"]);
    h.last("play").reject(new Error("cancelled"));
    await flush();
    expect(h.app.game).toBeNull();
    expect(h.toasts.at(-1)?.title).toBe("game.launchCancelled");
    await vi.advanceTimersByTimeAsync(1000);
    await press(h, A);
    expect(h.methods()).toEqual(["play", "cancel"]);
    // The game the core had already started comes up anyway: it is only terminated.
    h.game.onGame({ state: "started", java: "21", pid: 7 });
    expect(h.methods()).toEqual(["play", "cancel", "terminate"]);
    expect(h.kinds()).not.toContain("game.start");
    await vi.advanceTimersByTimeAsync(600);
    await press(h, A);
    expect(h.methods()).toEqual(["play", "cancel", "terminate", "play"]);
  });

  it("does not cancel once the game is starting, and stop needs two presses", async () => {
    const h = harness();
    await press(h, A);
    h.game.onPhase({ phase: "STARTING" });
    h.game.armCancel();
    h.game.armCancel();
    expect(h.methods()).toEqual(["play"]);
    h.game.onGame({ state: "started", java: "21", pid: 3 });
    h.game.armStop();
    expect(h.methods()).toEqual(["play"]);
    h.game.armStop();
    expect(h.methods()).toEqual(["play", "terminate"]);
    expect(h.run().stopping).toBe(true);
  });

  it("each press pair arms on its own: an earlier arming's timer leaves a later first press armed", async () => {
    const h = harness();
    await started(h);
    h.game.armStop();
    await vi.advanceTimersByTimeAsync(1000);
    // A first press at 0 s and its timer at 3 s; the second press (1 s) disarms.
    h.game.armStop();
    await vi.advanceTimersByTimeAsync(1500);
    h.game.armStop();
    // The first pair's timer comes due at 3 s and must not clear this arming (due at 5.5 s).
    await vi.advanceTimersByTimeAsync(1000);
    expect(h.run().armed).toBe(true);
    h.game.armStop();
    expect(h.methods()).toEqual(["play", "terminate", "terminate"]);
    expect(h.run().armed).toBe(false);
  });

  it("one cancel press during the launch does not carry into the running game", async () => {
    const h = harness();
    await press(h, A);
    h.game.armCancel();
    expect(h.run().armed).toBe(true);
    h.game.onGame({ state: "started", java: "21", pid: 5 });
    expect(h.run()).toMatchObject({ state: "run", armed: false });
    h.game.armStop();
    expect(h.methods()).toEqual(["play"]);
    expect(h.run().armed).toBe(true);
  });
});

describe("the panel's back button", () => {
  it("keeps a launching or running game and only closes its panel", async () => {
    const h = harness();
    await press(h, A);
    h.game.dropGame();
    expect(h.run()).toMatchObject({ uuid: "a", state: "launch", panelClosed: true });
    h.game.onGame({ state: "started", java: "21", pid: 9 });
    h.game.dropGame();
    expect(h.run()).toMatchObject({ state: "run", panelClosed: true });
    // The game's end still reaches its run: the crash view, its support code and "crash.collect".
    h.game.onGame({ state: "finished", code: 1 });
    await flush();
    expect(h.run()).toMatchObject({ state: "crash", exitCode: 1 });
    expect(h.methods()).toContain("crash.collect");
  });

  it.each(["fail", "crash"])("drops a run that ended in %s", async (end) => {
    const h = harness();
    await press(h, A);
    if (end === "fail") h.last("play").reject(new Error("boom"));
    else {
      h.game.onGame({ state: "started", java: "21", pid: 9 });
      h.game.onGame({ state: "finished", code: 1 });
    }
    await flush();
    expect(h.run().state).toBe(end);
    h.game.dropGame();
    expect(h.app.game).toBeNull();
  });
});

describe("the first install's folder choice", () => {
  it.each([
    ["play", ["play"]],
    ["install", ["install"]],
  ] as const)("%s after a folder choice that restarted the core sends %j again", async (op, sent) => {
    let again: ((p: Profile) => unknown) | null = null;
    const h = harness({
      ensureFolder: async (_p, a) => {
        if (again) return true;
        again = a;
        return false;
      },
    });
    const fresh: Profile = { uuid: "n", name: "New", installed: false };
    h.app.profiles = [...h.app.profiles, fresh];
    void h.game[op](fresh);
    await flush();
    expect(h.methods()).toEqual([]);
    // The core is back: the folder choice hands the server to the operation that asked.
    void again!(fresh);
    await flush();
    expect(h.methods()).toEqual(sent);
    expect(h.run().kind).toBe(op);
  });
});

describe("how a game ends", () => {
  it("fails with the exit code and the Java hint when the game exits before it started", async () => {
    const h = harness();
    await press(h, A);
    h.game.onGame({ state: "finished", code: 1 });
    expect(h.run().state).toBe("fail");
    expect(h.run().lines.map((l) => [l.cls, l.text])).toEqual([
      ["bad", "phase.prepare: stage.checkJava"],
      ["", 'game.exitCode {"code":1}'],
      ["hint", "fail.hint.java"],
    ]);
    expect(h.events.at(-1)).toMatchObject({ kind: "game.launch.fail", data: { error: "exit code 1", code: 1, hint: "fail.hint.java" } });
  });

  it("ends a stopped game as stopped, without the crash view", async () => {
    const h = harness();
    await started(h);
    h.game.armStop();
    h.game.armStop();
    h.game.onGame({ state: "finished", code: 143 });
    expect(h.app.game).toBeNull();
    expect(h.events.at(-1)).toMatchObject({ kind: "game.end", data: { code: 143, outcome: "stopped" } });
    expect(h.methods()).not.toContain("crash.collect");
    expect(h.toasts.at(-1)?.title).toBe("game.closed");
  });

  it("tells the playing time of a game that closed normally", async () => {
    const h = harness();
    await started(h);
    await vi.advanceTimersByTimeAsync(3_725_000);
    h.game.onGame({ state: "finished", code: 0 });
    expect(h.toasts.at(-1)?.text).toBe('game.session {"time":"1:02:05","name":"Alpha"}');
    expect(h.events.at(-1)).toMatchObject({ kind: "game.end", data: { outcome: "ok", seconds: 3725, started: true } });
  });

  it("diagnoses a crash after the last report on the kept log, with redacted output and linked events", async () => {
    const h = harness();
    await started(h);
    const lines = (n: number, tag: string) => Array.from({ length: n }, (_, i) => `${tag} ${i}`).join("\n");
    h.game.onOutput({ text: `${lines(2990, "early")}\njava.lang.OutOfMemoryError: Java heap space` });
    h.game.onGame({ state: "crashReport", file: "early.txt" });
    await vi.advanceTimersByTimeAsync(20_000);
    h.last("crash.collect").resolve({ files: ["early.txt"], size: 1, data: "E" });
    // Past the report the log drops its oldest lines: ever-counts and kept indexes part ways.
    h.game.onOutput({ text: `---- Minecraft Crash Report ----\njava.lang.StackOverflowError\n--accessToken abc123\n${lines(300, "late")}` });
    await vi.advanceTimersByTimeAsync(100_000);
    h.game.onGame({ state: "finished", code: 1 });
    const g = h.run();
    expect(g.state).toBe("crash");
    expect(g.crashCode).toMatch(/^HV-[0-9A-Z]{5}$/);
    expect(g.hint?.id).toBe("stack");
    expect(h.game.logLinesNow()[g.hint!.line]).toBe("java.lang.StackOverflowError");
    expect(g.lines[1].text).toBe('game.after {"min":2}');
    const collect = h.last("crash.collect");
    expect(collect.params.output).toContain("--accessToken ***");
    expect(collect.params.output).not.toContain("abc123");
    expect(collect.params.skip).toEqual(["early.txt"]);
    collect.resolve({ files: ["latest.log"], size: 10, data: "BLOB" });
    await flush();
    const crash = h.events.find((e) => e.kind === "game.crash")!;
    const end = h.events.find((e) => e.kind === "game.end")!;
    expect(crash).toMatchObject({ blob: "BLOB", data: { bundle: true, hint: "stack", codeShown: g.crashCode, line: "java.lang.StackOverflowError" } });
    expect(end.data).toMatchObject({ outcome: "crash", crash: crash.id, hint: "stack", ingame: 1 });
  });
});

describe("in-game crash reports", () => {
  it("bundles five reports of a launch and sends the rest without a bundle", async () => {
    const h = harness();
    await started(h);
    for (let i = 1; i <= 7; i++) h.game.onGame({ state: "crashReport", file: `crash-${i}.txt` });
    await vi.advanceTimersByTimeAsync(19_000);
    expect(h.methods()).not.toContain("crash.collect");
    await vi.advanceTimersByTimeAsync(1_000);
    const collects = h.calls.filter((c) => c.method === "crash.collect");
    expect(collects.map((c) => c.params.file)).toEqual(["crash-1.txt", "crash-2.txt", "crash-3.txt", "crash-4.txt", "crash-5.txt"]);
    const bare = h.events.filter((e) => e.kind === "game.ingame");
    expect(bare.map((e) => [e.data.file, e.data.bundle])).toEqual([["crash-6.txt", false], ["crash-7.txt", false]]);
    h.game.onGame({ state: "finished", code: 0 });
    expect(h.events.at(-1)!.data).toMatchObject({ outcome: "ok", ingame: 7, crash: bare[1].id });
  });

  it("leaves a fresh report to the crash bundle and skips what was sent", async () => {
    const h = harness();
    await started(h);
    h.game.onGame({ state: "crashReport", file: "old.txt" });
    await vi.advanceTimersByTimeAsync(20_000);
    h.game.onGame({ state: "crashReport", file: "new.txt" });
    await vi.advanceTimersByTimeAsync(5_000);
    h.game.onGame({ state: "finished", code: 1 });
    expect(h.calls.filter((c) => c.method === "crash.collect").map((c) => c.params.file ?? c.params.skip)).toEqual(["old.txt", ["old.txt"]]);
  });
});

describe("taskbar progress", () => {
  it.each([
    [1, 1000, ["normal", 1]],
    [999, 1000, ["normal", 99]],
    [1000, 1000, ["none", null]],
  ] as const)("%i of %i", async (done, total, want) => {
    const h = harness();
    void h.game.install({ ...A, installed: false });
    await flush();
    h.game.onProgress({ current: done, total });
    h.game.syncTaskbar();
    h.game.syncTaskbar();
    expect(h.bar).toEqual([want]);
  });

  it("gives the progress to a running folder move, and the speed per sample", async () => {
    const h = harness();
    h.app.moving = 0;
    h.game.onProgress({ current: 250, total: 1000 });
    expect(h.app.moving).toBe(0.25);
    void h.game.install(A);
    await flush();
    h.game.onProgress({ current: 0, total: 4000 });
    await vi.advanceTimersByTimeAsync(400);
    h.game.onProgress({ current: 1000, total: 4000 });
    expect(h.run().speed).toBe(0);
    await vi.advanceTimersByTimeAsync(600);
    h.game.onProgress({ current: 3000, total: 4000 });
    expect(h.run().speed).toBe(3000);
  });

  it("clears when the run ends", async () => {
    const h = harness();
    void h.game.install(A);
    await flush();
    h.game.onProgress({ current: 10, total: 1000 });
    h.game.syncTaskbar();
    h.last("install").resolve();
    await flush();
    h.game.syncTaskbar();
    expect(h.bar).toEqual([["normal", 1], ["none", null]]);
    expect(h.toasts.at(-1)).toMatchObject({ title: "install.done", text: "Alpha" });
  });
});

describe("the window wait", () => {
  const opened = (h: H) => h.events.filter((e) => e.kind === "game.window").map((e) => e.data.how);

  it("finds the window through the shell", async () => {
    const h = harness({ os: "linux", window: () => Promise.resolve("found") });
    await started(h);
    expect(opened(h)).toEqual(["window"]);
    expect(h.shell).toEqual(["game_window 42"]);
    expect(h.run().lines.at(-1)).toEqual({ cls: "good", text: "game.opened" });
  });

  it("watches the log when the search is unsupported", async () => {
    const h = harness({ os: "windows", window: () => Promise.resolve("unsupported") });
    await started(h);
    h.game.onOutput({ text: "[Render thread/INFO]: LWJGL Version: 3.3.3" });
    await flush();
    expect(opened(h)).toEqual(["log"]);
    expect(h.shell).toEqual(["game_window 42", "game_window_cancel"]);
  });

  it("times out after 90 s", async () => {
    const h = harness();
    await started(h);
    h.game.onOutput({ text: "nothing yet" });
    await vi.advanceTimersByTimeAsync(90_000);
    expect(opened(h)).toEqual(["timeout"]);
    expect(h.run().lines.at(-1)).toEqual({ cls: "", text: "game.openSlow" });
  });

  it("ends as gone when the game ends first", async () => {
    const h = harness();
    await started(h);
    h.game.onGame({ state: "finished", code: 0 });
    await vi.advanceTimersByTimeAsync(90_000);
    expect(opened(h)).toEqual([]);
    expect(h.shell).toEqual(["game_window_cancel"]);
  });
});

describe("after the launch", () => {
  async function seen(h: H, p: Profile = A) {
    await started(h, p);
    h.game.onOutput({ text: "LWJGL Version: 3.3.3" });
    await vi.advanceTimersByTimeAsync(1500);
  }

  it.each([
    ["tray", A, ["game_window_cancel", "tray"]],
    ["minimize", A, ["game_window_cancel", "minimize"]],
    ["close", A, ["game_window_cancel"]],
    ["close", BRIDGE, ["game_window_cancel", "quit"]],
    ["keep", A, ["game_window_cancel"]],
  ] as const)("%s for %s", async (after, p, want) => {
    const h = harness({ after });
    await seen(h, p);
    expect(h.shell).toEqual(want);
  });

  it("minimises when the tray fails and shows the window again when the game ends", async () => {
    const h = harness({ after: "tray", tray: () => Promise.reject(new Error("no tray")) });
    await seen(h);
    h.game.onGame({ state: "finished", code: 0 });
    expect(h.shell).toEqual(["game_window_cancel", "tray", "minimize", "show"]);
  });

  it("quits after the wait when the choice is close", async () => {
    const h = harness({ after: "close" });
    await started(h, BRIDGE);
    h.game.onGame({ state: "launched" });
    h.game.onOutput({ text: "LWJGL Version: 3.3.3" });
    await vi.advanceTimersByTimeAsync(500);
    expect(h.methods()).toEqual(["play", "quit"]);
  });
});
