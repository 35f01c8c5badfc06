import { describe, expect, it } from "vitest";
import { initialApp } from "../app.svelte";
import type { Profile } from "../protocol";
import { createRefresh, type RefreshDeps } from "./refresh";
import { clientState, serverState, servers, statsFor } from "./status";

type Answer = unknown | ((p: Record<string, unknown>) => unknown);

/** A page around the refresh: a fake clock, a scripted core and records of what it did. */
function setup(core: Record<string, Answer> = {}, extra: Partial<RefreshDeps> = {}) {
  const app = initialApp();
  app.user = { username: "Mira" };
  app.connected = true;
  const sent: Array<[string, Record<string, unknown>]> = [];
  const timers: Array<{ at: number; cb: () => void; every?: number }> = [];
  let now = 0;
  let focusCb: (() => void) | null = null;
  const logs: string[] = [];
  const toasts: string[] = [];
  const notified: string[] = [];
  let saves = 0;
  let visible = true;
  let focused = true;
  const deps: RefreshDeps = {
    app,
    request: (async (m: string, p: Record<string, unknown>) => {
      sent.push([m, p]);
      const a = core[m];
      const v = typeof a === "function" ? (a as (p: Record<string, unknown>) => unknown)(p) : a;
      if (v instanceof Error) throw v;
      if (v === undefined) throw new Error("unknown method");
      return v;
    }) as never,
    now: () => now,
    every(ms, cb) {
      const t = { at: now + ms, cb, every: ms };
      timers.push(t);
      return () => timers.splice(timers.indexOf(t), 1);
    },
    after(ms, cb) {
      timers.push({ at: now + ms, cb });
    },
    onFocus(cb) {
      focusCb = cb;
      return () => (focusCb = null);
    },
    visible: () => visible,
    focused: () => focused,
    log: (l) => logs.push(l),
    toast: (_k, title, text) => toasts.push(`${title}|${text ?? ""}`),
    dropToast: () => {},
    tr: (k, p) => (p ? `${k} ${JSON.stringify(p)}` : k),
    formatSize: (b) => `${b} B`,
    persist: () => void saves++,
    closeWin: () => (app.win = null),
    notify: (title) => notified.push(title),
    ...extra,
  };
  const r = createRefresh(deps);
  const settle = () => new Promise((res) => setTimeout(res, 0));
  /** Moves the clock, running every timer that falls due on the way. */
  async function advance(ms: number) {
    const end = now + ms;
    for (;;) {
      timers.sort((a, b) => a.at - b.at);
      const t = timers[0];
      if (!t || t.at > end) break;
      now = t.at;
      if (t.every) t.at += t.every;
      else timers.shift();
      t.cb();
      await settle();
    }
    now = end;
    await settle();
  }
  const count = (m: string) => sent.filter(([x]) => x === m).length;
  return {
    app, r, sent, logs, toasts, notified, advance, count, settle,
    saves: () => saves,
    now: () => now,
    focus: async () => {
      focusCb?.();
      await settle();
    },
    setVisible: (v: boolean, f = v) => ((visible = v), (focused = f)),
  };
}

const server = (uuid: string, o: Partial<Profile> = {}): Profile => ({ uuid, name: `Server ${uuid}`, address: `${uuid}.example:25565`, ...o });

describe("the tick", () => {
  it("pings every 30 s, refreshes the bundle every 600 s and checks the launcher first after a minute", async () => {
    const checks: number[] = [];
    const t = setup({ ping: { online: 1, max: 10, players: [] }, "info.all": {}, stats: [], "prints.watch": {} }, { checkLauncherUpdate: () => checks.push(t.now()) });
    t.app.profiles = [server("a"), server("b", { address: "" })];
    t.r.tickStart();
    await t.advance(25_000);
    expect(t.count("ping")).toBe(0);
    await t.advance(5_000);
    expect(t.count("ping")).toBe(1);
    await t.advance(30_000);
    expect(t.count("ping")).toBe(2);
    expect(t.count("info.all")).toBe(0);
    await t.advance(540_000);
    expect(t.count("info.all")).toBe(1);
    expect(t.count("prints.watch")).toBe(1);
    await t.advance(1_860_000 - 600_000);
    expect(checks).toEqual([60_000, 1_860_000]);
  });

  it("does nothing while signed out, offline, disconnected or waiting for a restart, nor pings while hidden", async () => {
    for (const off of [{ user: null }, { offline: true }, { connected: false }, { expectRestart: true }]) {
      const t = setup({ ping: { online: 1, max: 10, players: [] }, "info.all": {} });
      t.app.profiles = [server("a")];
      Object.assign(t.app, off);
      t.r.tickStart();
      await t.advance(700_000);
      expect(t.sent).toEqual([]);
    }
    const t = setup({ ping: { online: 1, max: 10, players: [] } });
    t.app.profiles = [server("a")];
    t.setVisible(false);
    t.r.tickStart();
    await t.advance(120_000);
    expect(t.count("ping")).toBe(0);
    t.r.tickStop();
  });

  it("catches up on focus: pings after more than 10 s, the bundle after more than 180 s", async () => {
    const t = setup({ ping: { online: 1, max: 10, players: [] }, "info.all": {}, stats: [], "prints.watch": {} });
    t.app.profiles = [server("a")];
    t.r.tickStart();
    await t.advance(10_000);
    await t.focus();
    expect(t.count("ping")).toBe(0);
    await t.advance(1);
    await t.focus();
    expect(t.count("ping")).toBe(1);
    await t.advance(169_000);
    await t.focus();
    expect(t.count("info.all")).toBe(0);
    await t.advance(1000);
    await t.focus();
    expect(t.count("info.all")).toBe(1);
    t.setVisible(true, false);
    await t.advance(200_000);
    const before = t.sent.length;
    await t.focus();
    expect(t.sent.length).toBe(before);
  });
});

describe("the info bundle and statistics", () => {
  it("applies the bundle: links, the core's window record, states, theme and fingerprints", async () => {
    const themes: Array<string | null> = [];
    const t = setup(
      {
        "info.all": {
          news: [{ id: 1 }],
          links: { vote: "https://v", forgot: "", other: "https://x" },
          window: { disableOfflineMode: true, defaultAfterLaunch: "hide" },
          states: { a: "maint" },
          theme: { on: true, attr: "winter" },
          prints: { a: "A" },
          backup: { keep: 5 },
        },
      },
      { applyTheme: (x) => themes.push(x) },
    );
    t.app.config = {};
    await t.r.loadInfo();
    expect(t.app.news).toEqual([{ id: 1 }]);
    expect(t.app.reminders).toEqual([]);
    expect(t.app.config).toEqual({ voteURL: "https://v" });
    expect(t.app.launcher.coreWindow).toEqual({ disableOfflineMode: true });
    expect(t.app.states).toEqual({ a: "maint" });
    expect(themes).toEqual(["winter"]);
    expect(t.app.prints).toEqual({ a: "A" });
    expect(t.r.backup()).toEqual({ keep: 5 });
    const saves = t.saves();
    await t.r.loadInfo();
    expect(t.saves()).toBe(saves);
  });

  it("stores the core's looks whole, and saves only when they differ", async () => {
    const looks = { u1: { colors: ["#010203", "#a0b0c0", "#fafbfc"] }, u2: { emblem: { code: "kelt" } } };
    const answers = [{ looks }, { looks: structuredClone(looks) }, { looks: { u1: { emblem: { code: "vorn" } } } }];
    let n = 0;
    const t = setup({ "info.all": () => answers[Math.min(n++, 2)] });
    await t.r.loadInfo();
    expect(t.app.launcher.coreLooks).toEqual(looks);
    const saves = t.saves();
    await t.r.loadInfo();
    expect(t.saves()).toBe(saves);
    await t.r.loadInfo();
    expect(t.app.launcher.coreLooks).toEqual({ u1: { emblem: { code: "vorn" } } });
    expect(t.saves()).toBe(saves + 1);
  });

  it.each(["info.all", "stats"] as const)("%s: a failure retries once after 4 s, then shows the failure", async (m) => {
    const t = setup({ [m]: new Error("down") });
    if (m === "stats") await t.r.loadStats();
    else await t.r.loadInfo();
    expect(t.app.statsFailed || t.app.newsFailed).toBe(false);
    await t.advance(4000);
    expect(t.count(m)).toBe(2);
    expect(m === "stats" ? t.app.statsFailed : t.app.newsFailed).toBe(true);
    await t.advance(10_000);
    expect(t.count(m)).toBe(2);
  });
});

describe("profile refresh", () => {
  it("refreshes at most every 15 s unless forced, and not while mods wait to be saved", async () => {
    const t = setup({ profiles: [server("a")], ping: { online: 1, max: 2, players: [] } });
    expect(await t.r.refreshProfiles(false)).toBe(true);
    await t.advance(14_999);
    expect(await t.r.refreshProfiles(false)).toBe(false);
    await t.advance(1);
    expect(await t.r.refreshProfiles(false)).toBe(true);
    expect(await t.r.refreshProfiles(true)).toBe(true);
    t.app.win = { kind: "client", uuid: "a" };
    t.app.settings = { optionalsChanged: true };
    expect(await t.r.refreshProfiles(true)).toBe(false);
    expect(t.count("profiles")).toBe(3);
  });

  it("pings new servers and tells of vanished ones, closing their window and clearing the favourite", async () => {
    const t = setup({ profiles: [server("a"), server("c")], ping: { online: 1, max: 2, players: [] } });
    t.app.profiles = [server("a"), server("b")];
    t.app.win = { kind: "client", uuid: "b" };
    t.app.launcher = { favourite: "b" };
    await t.r.refreshProfiles(true);
    await t.settle();
    expect(t.sent.filter(([m]) => m === "ping").map(([, p]) => p.uuid)).toEqual(["c"]);
    expect(t.toasts).toEqual(["server.gone|Server b"]);
    expect(t.app.win).toBeNull();
    expect(t.app.launcher.favourite).toBeUndefined();
    expect(t.saves()).toBe(1);
  });
});

describe("client state, order and statistics", () => {
  it.each([
    ["installing this one", { game: { kind: "install", state: "dl", uuid: "a" } }, {}, "dl"],
    ["its game runs", { game: { state: "run", uuid: "a" } }, {}, "run"],
    ["another server's run", { game: { state: "run", uuid: "b" } }, {}, "ready"],
    ["a client error", { clientErr: { a: "broken" } }, {}, "err"],
    ["not installed", {}, { installed: false }, "none"],
    ["an update waits", { updates: { a: { print: "x" } } }, {}, "upd"],
    ["ready", {}, {}, "ready"],
  ])("%s", (_n, store, profile, want) => {
    const t = setup();
    Object.assign(t.app, store);
    expect(clientState(t.app, server("a", profile))).toBe(want);
  });

  it("sorts by sortIndex keeping the core's order, and finds statistics by uuid, else by name", () => {
    const t = setup();
    t.app.profiles = [server("c", { sortIndex: 2 }), server("a"), server("b", { sortIndex: 0 }), server("d", { sortIndex: 1 })];
    expect(servers(t.app).map((p) => p.uuid)).toEqual(["a", "b", "d", "c"]);
    t.app.stats = [{ profile: "Server a", rank: "by name" }, { profileUUID: "a", rank: "by uuid" }, { profileUUID: "x", profile: "Server b" }];
    expect(statsFor(t.app, server("a"))?.rank).toBe("by uuid");
    expect(statsFor(t.app, server("b"))).toBeNull();
  });
});

describe("favourite and last server", () => {
  it("toggles the favourite except while a game runs, and remembers the chosen server except during a run", () => {
    const t = setup();
    const a = server("a");
    t.app.profiles = [a];
    t.r.toggleFavourite(a);
    expect(t.r.favourite()).toBe(a);
    t.app.game = { state: "run", uuid: "a" };
    t.r.toggleFavourite(a);
    t.r.choose(a);
    expect(t.r.favourite()).toBe(a);
    expect(t.app.launcher.lastProfile).toBeUndefined();
    t.app.game = { kind: "install", state: "dl", uuid: "a" };
    t.r.choose(a);
    t.r.toggleFavourite(a);
    expect(t.app.launcher.lastProfile).toBe("a");
    expect(t.r.favourite()).toBeNull();
  });
});

describe("pings", () => {
  it("keeps the last answer after one failure and turns off after the second", async () => {
    let fail = false;
    const t = setup({ ping: () => (fail ? new Error("timeout") : { online: 3, max: 10, players: ["x"] }) });
    const a = server("a");
    t.app.profiles = [a];
    await t.r.ping(a);
    expect(serverState(t.app, a)).toBe("on");
    fail = true;
    await t.r.ping(a);
    expect(serverState(t.app, a)).toBe("on");
    await t.r.ping(a);
    expect(serverState(t.app, a)).toBe("off");
    fail = false;
    await t.r.ping(a);
    expect(t.app.pings.a).toEqual({ online: 3, max: 10, players: ["x"] });
  });

  it.each([
    ["no ping yet", undefined, "", {}, "wait"],
    ["restart, no ping yet", undefined, "restart", {}, "restart"],
    ["maintenance whatever the ping", { online: 1, max: 2, players: [] }, "maint", {}, "maint"],
    ["off", "off", "", {}, "off"],
    ["off with hv.restart", "off", "", { "hv.restart": "true" }, "restart"],
    ["answering", { online: 1, max: 2, players: [] }, "", {}, "on"],
  ])("server state: %s", (_n, ping, state, properties, want) => {
    const t = setup();
    const a = server("a", { properties });
    if (ping !== undefined) t.app.pings.a = ping;
    if (state) t.app.states.a = state;
    expect(serverState(t.app, a)).toBe(want);
    expect(serverState({ ...t.app, offline: true }, a)).toBe("none");
  });
});

describe("client update detection", () => {
  const check = (answers: Record<string, unknown>) => (p: Record<string, unknown>) => answers[p.uuid as string];

  it("accepts a first sight without asking, then offers a changed fingerprint once", async () => {
    const t = setup({ "update.check": check({ a: { installed: true, files: 3, bytes: 2048, approx: true } }) });
    t.app.profiles = [server("a")];
    t.app.prints = { a: "A" };
    await t.r.checkClientUpdates();
    expect(t.count("update.check")).toBe(0);
    expect(t.app.launcher.prints).toEqual({ a: "A" });

    t.app.prints = { a: "B" };
    await t.r.checkClientUpdates();
    expect(t.app.updates.a).toEqual({ print: "B", bytes: 2048, files: 3, approx: true });
    expect(t.toasts).toEqual([`notify.updTitle {"name":"Server a"}|notify.updText {"size":"≈2048 B"}`]);
    await t.r.checkClientUpdates();
    expect(t.count("update.check")).toBe(1);

    // After a restart the saved settings still say B was offered; C is offered again.
    const again = setup({ "update.check": check({ a: { installed: true, files: 1, bytes: 0 } }) });
    again.app.profiles = [server("a")];
    again.app.launcher = JSON.parse(JSON.stringify(t.app.launcher));
    again.app.prints = { a: "B" };
    await again.r.checkClientUpdates();
    expect(again.toasts).toEqual([]);
    again.app.prints = { a: "C" };
    again.app.updates = {};
    await again.r.checkClientUpdates();
    expect(again.toasts).toEqual([`notify.updTitle {"name":"Server a"}|notify.updTextNoSize`]);
  });

  it("stops the pass on busy and retries next time; remembers other failures per fingerprint", async () => {
    let busy = true;
    const t = setup({
      "update.check": (p: Record<string, unknown>) =>
        p.uuid === "a" ? (busy ? new Error("busy") : { installed: true }) : new Error("no route"),
    });
    t.app.profiles = [server("a"), server("b")];
    t.app.prints = { a: "A2", b: "B2" };
    t.app.launcher = { prints: { a: "A1", b: "B1" } };
    await t.r.checkClientUpdates();
    expect(t.sent.map(([, p]) => p.uuid)).toEqual(["a"]);
    busy = false;
    await t.r.checkClientUpdates();
    expect(t.sent.map(([, p]) => p.uuid)).toEqual(["a", "a", "b"]);
    expect(t.app.launcher.prints).toEqual({ a: "A2", b: "B1" });
    expect(t.logs).toEqual(["update check of Server b failed: no route"]);
    await t.r.checkClientUpdates();
    expect(t.sent.length).toBe(3);
  });

  it("marks a client the core no longer has as not installed, and sends a hidden window's offer to the desktop", async () => {
    const t = setup({ "update.check": check({ a: { installed: false }, b: { installed: true, files: 2, bytes: 10 } }) });
    t.app.profiles = [server("a"), server("b")];
    t.app.prints = { a: "A2", b: "B2" };
    t.app.launcher = { prints: { a: "A1", b: "B1" } };
    t.setVisible(false);
    await t.r.checkClientUpdates();
    expect(t.app.profiles[0].installed).toBe(false);
    expect(t.notified).toEqual([`notify.updTitle {"name":"Server b"}`]);
    expect(t.toasts).toEqual([]);
  });

  it("a fingerprint push logs, refreshes the list and checks again half a second later", async () => {
    const t = setup({ profiles: [server("a")], ping: { online: 0, max: 1, players: [] }, "update.check": { installed: true, files: 1 } });
    t.app.profiles = [server("a")];
    t.app.launcher = { prints: { a: "A1" } };
    t.r.printsPushed({ a: "A2" });
    await t.settle();
    expect(t.logs).toEqual(["resync: new fingerprints from the LaunchServer"]);
    expect(t.count("profiles")).toBe(1);
    expect(t.count("update.check")).toBe(0);
    await t.advance(500);
    expect(t.count("update.check")).toBe(1);
  });
});
