import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { initialApp } from "../app.svelte";
import type { ToastAction } from "../ui/toast-timer";
import { createLauncherOffer, createUiSwitch } from "./offers";

interface Shown {
  kind: string;
  title: string;
  action: ToastAction | null;
  ms: number | null;
}

function every(ms: number, cb: () => void) {
  const t = setInterval(cb, ms);
  return () => clearInterval(t);
}

function switchSetup(answers: string[] | (() => string), held: () => boolean = () => false) {
  const app = initialApp();
  app.connected = true;
  app.screen = "home";
  const calls: Array<[boolean, unknown]> = [];
  const toasts: Shown[] = [];
  const logs: string[] = [];
  const sw = createUiSwitch({
    app,
    every,
    uiApply: async (onlyHidden, resume) => {
      calls.push([onlyHidden, resume]);
      const a = typeof answers === "function" ? answers() : answers.shift();
      if (a === "fail") throw new Error("no shell");
      return a ?? "visible";
    },
    log: (l) => logs.push(l),
    toast: (kind, title, _text, action, ms) => void toasts.push({ kind, title, action: action ?? null, ms: ms ?? null }),
    tr: (k) => k,
    held,
  });
  return { app, sw, calls, toasts, logs };
}

describe("the interface switch", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("tries every 5 s while visible and announces each version once", async () => {
    const h = switchSetup(() => "visible");
    h.sw.offer("2.0.0");
    await vi.advanceTimersByTimeAsync(15_000);
    expect(h.calls).toHaveLength(4);
    expect(h.calls.every(([hidden, resume]) => hidden && (resume as { screen: string }).screen === "home")).toBe(true);
    expect(h.logs).toEqual(["interface 2.0.0 offered"]);
    expect(h.toasts.map((t) => [t.title, t.action?.label, t.ms])).toEqual([["ui.ready", "ui.apply", 30_000]]);
    h.sw.offer("2.1.0");
    await vi.advanceTimersByTimeAsync(5000);
    expect(h.logs).toEqual(["interface 2.0.0 offered", "interface 2.1.0 offered"]);
    expect(h.calls).toHaveLength(6);
  });

  it("waits while the launcher is busy, and applies visibly after consent", async () => {
    const h = switchSetup(() => "visible");
    h.sw.offer(null);
    await vi.advanceTimersByTimeAsync(0);
    expect(h.logs).toEqual(["interface built-in offered"]);
    h.app.game = { uuid: "x", state: "run" };
    h.toasts[0].action!.run();
    expect(h.toasts.at(-1)!.title).toBe("ui.applyLater");
    await vi.advanceTimersByTimeAsync(10_000);
    expect(h.calls).toHaveLength(1);
    h.app.game = null;
    h.app.screen = "console";
    await vi.advanceTimersByTimeAsync(5000);
    expect(h.calls).toHaveLength(1);
    h.app.screen = "settings";
    await vi.advanceTimersByTimeAsync(5000);
    expect(h.calls.at(-1)).toEqual([false, { screen: "settings" }]);
  });

  it("does not reload the page while the web sign-in window is open", async () => {
    let webOpen = true;
    const h = switchSetup(["applied"], () => webOpen);
    h.app.screen = "login";
    h.sw.offer("3.1");
    await vi.advanceTimersByTimeAsync(15_000);
    expect(h.calls).toEqual([]);
    webOpen = false;
    await vi.advanceTimersByTimeAsync(5000);
    expect(h.calls).toEqual([[true, { screen: "login" }]]);
  });

  it("consent while idle tries at once", async () => {
    const h = switchSetup(["visible", "applied"]);
    h.sw.offer("3.0");
    await vi.advanceTimersByTimeAsync(0);
    h.toasts[0].action!.run();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.calls.map((c) => c[0])).toEqual([true, false]);
    // Applied: the page waits for its reload and tries no more.
    await vi.advanceTimersByTimeAsync(20_000);
    expect(h.calls).toHaveLength(2);
    expect(vi.getTimerCount()).toBe(0);
  });

  it.each(["none", "fail"])("forgets the offer when the shell answers %s", async (answer) => {
    const h = switchSetup([answer]);
    h.sw.offer("4.0");
    await vi.advanceTimersByTimeAsync(20_000);
    expect(h.calls).toHaveLength(1);
    expect(h.sw.offered()).toBe("");
    expect(h.toasts).toEqual([]);
    expect(vi.getTimerCount()).toBe(0);
  });
});

function launcherSetup(front = true) {
  const toasts: Shown[] = [];
  const logs: string[] = [];
  const os: string[] = [];
  const heldBack: Array<() => void> = [];
  const dropped: Array<() => void> = [];
  let pending: string | null = null;
  let core: unknown = false;
  let busy = false;
  let restarts = 0;
  const offer = createLauncherOffer({
    shellPending: async () => pending,
    coreCheck: async () => {
      if (core instanceof Error) throw core;
      return core;
    },
    log: (l) => logs.push(l),
    toast: (kind, title, _t, action, ms) => void toasts.push({ kind, title, action: action ?? null, ms: ms ?? null }),
    tr: (k) => k,
    inFront: () => front,
    notifyOS: (title, body, link) => os.push(`${title}|${body}|${link}`),
    holdBack: (show, drop) => {
      heldBack.push(show);
      dropped.push(drop);
    },
    busy: () => busy,
    appRestart: async () => void restarts++,
  });
  return {
    offer, toasts, logs, os, heldBack,
    /** The next focus: the held-back toasts show. */
    showHeld: () => {
      dropped.length = 0;
      heldBack.splice(0).forEach((show) => show());
    },
    /** Sign-out: the held-back toasts are forgotten unseen. */
    dropHeld: () => {
      heldBack.length = 0;
      dropped.splice(0).forEach((d) => d());
    },
    pending: (v: string | null) => (pending = v),
    core: (v: unknown) => (core = v),
    busy: (v: boolean) => (busy = v),
    restarts: () => restarts,
  };
}

describe("the launcher update offer", () => {
  it("offers one version once", () => {
    const h = launcherSetup();
    h.offer.offer("5.8.0");
    h.offer.offer("5.8.0");
    expect(h.logs).toEqual(["launcher update ready (5.8.0)"]);
    expect(h.toasts.map((t) => [t.title, t.action?.label, t.ms])).toEqual([["notify.launcherTitle", "notify.restart", 30_000]]);
    h.offer.offer("5.9.0");
    expect(h.toasts).toHaveLength(2);
  });

  it("asks the shell first, then the core", async () => {
    const h = launcherSetup();
    h.core(true);
    h.pending("6.0");
    await h.offer.checkLauncherUpdate();
    h.pending(null);
    await h.offer.checkLauncherUpdate();
    await h.offer.checkLauncherUpdate();
    h.core(new Error("down"));
    await h.offer.checkLauncherUpdate();
    expect(h.logs).toEqual(["launcher update ready (6.0)", "launcher update ready (core)"]);
  });

  it("goes to the system and holds the toast back when not in front", () => {
    const h = launcherSetup(false);
    h.offer.offer("7.0");
    expect(h.os).toEqual(["notify.launcherTitle|notify.launcherText|halvoren://home"]);
    expect(h.toasts).toEqual([]);
    h.heldBack.forEach((show) => show());
    expect(h.toasts.map((t) => t.title)).toEqual(["notify.launcherTitle"]);
  });

  it("offers again a version whose held-back toast sign-out dropped unseen", async () => {
    const h = launcherSetup(false);
    h.pending("7.1");
    await h.offer.checkLauncherUpdate();
    h.dropHeld();
    // The next sign-in's check finds the same version waiting: it is offered again.
    await h.offer.checkLauncherUpdate();
    expect(h.logs).toEqual(["launcher update ready (7.1)", "launcher update ready (7.1)"]);
    expect(h.os).toHaveLength(2);
    // Once its toast was seen, the same version is not offered again.
    h.showHeld();
    h.dropHeld();
    await h.offer.checkLauncherUpdate();
    expect(h.logs).toHaveLength(2);
  });

  it("restarts only when nothing holds the launcher", async () => {
    const h = launcherSetup();
    h.busy(true);
    h.offer.restartForUpdate();
    expect(h.toasts.map((t) => [t.kind, t.title])).toEqual([["warn", "notify.restartBusy"]]);
    expect(h.restarts()).toBe(0);
    h.busy(false);
    h.offer.restartForUpdate();
    await Promise.resolve();
    expect(h.restarts()).toBe(1);
  });
});
