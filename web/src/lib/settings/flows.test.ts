import { describe, expect, it, vi } from "vitest";
import { createApp } from "../app.svelte";
import { translate } from "../i18n/messages";
import { phraseMatches, splitAtPhrase } from "../ui/phrase";
import { CATALOGUE } from "../i18n/lookup";
import { ru } from "../i18n/catalogue.ru";
import { en } from "../i18n/catalogue.en";
import { appendLines, createConsole, CONSOLE_LINES } from "./console";
import { createFolders, type FolderDeps } from "./folders";
import { createStorage, type StorageState } from "./storage";
import { effectiveAfterLaunch, osAllowed } from "./keys";

type Answers = Record<string, (p: Record<string, unknown>) => unknown>;

/** The folder flows over a fresh store and a core that answers from `answers` (a throw fails). */
function fixture(
  answers: Answers,
  launcher: Record<string, unknown> = {},
  askAnswer: "yes" | "extra" | "close" = "yes",
  o: { policy?: unknown; checks?: Record<string, boolean> } = {},
) {
  const app = createApp();
  app.launcher = launcher;
  app.dirs = { updatesDir: "/data/updates", defaultUpdatesDir: "/data/updates", old: "/old/updates", free: 1 };
  const sent: Array<[string, unknown]> = [];
  const toasts: Array<[string, string, unknown]> = [];
  const recorded: Array<[string, Record<string, unknown>]> = [];
  const kept: Array<() => void> = [];
  const restarts: unknown[] = [];
  const forgot: string[] = [];
  let saves = 0;
  const deps: FolderDeps = {
    app,
    request: (async (m: string, p: Record<string, unknown> = {}) => {
      sent.push([m, p]);
      const a = answers[m];
      if (!a) throw new Error(`unanswered ${m}`);
      return a(p);
    }) as never,
    persist: () => void saves++,
    record: (kind, data) => void recorded.push([kind, data]),
    toast: (kind, title, text) => toasts.push([kind, title, text]),
    tr: translate,
    failText: (e) => (e instanceof Error ? e.message : String(e)),
    onceHome: (a) => void kept.push(a),
    restartForFolder: (a) => void restarts.push(a),
    pickFolder: async () => "/picked",
    showFolder: async () => {},
    ask: async (r) => {
      if (askAnswer === "extra") {
        r.extra?.run();
        return { yes: false, checks: {} };
      }
      return { yes: askAnswer === "yes", checks: o.checks ?? {} };
    },
    dismissConfirm: () => {},
    refreshProfiles: () => {},
    gameBusy: () => false,
    backupPolicy: () => o.policy ?? null,
    forgetClient: (uuid) => void forgot.push(uuid),
  };
  const f = createFolders(deps);
  return { app, f, storage: createStorage(deps, f), sent, toasts, recorded, kept, restarts, forgot, saves: () => saves };
}

const withClients = (path: string) => () => ({ path, kind: "old", exists: true, bad: false, roaming: true, ascii: true, free: 7, clients: [{ title: "A" }, { title: "B" }] });
const empty = (path: string) => () => ({ path, kind: "default", exists: true, bad: false, roaming: false, ascii: true, free: 7, clients: [] });
const checkOf = (map: Record<string, () => unknown>) => (p: Record<string, unknown>) => {
  const a = map[p.path as string];
  if (!a) throw new Error("no such folder");
  return a();
};
const switched = (p: Record<string, unknown>) => ({ updatesDir: p.path, defaultUpdatesDir: "/data/updates", old: "/old/updates", free: 9 });

describe("deleting every client", () => {
  it("sends the backup policy with the choices and forgets each client as a single deletion does", async () => {
    const policy = { keep: 3, maxMb: 500 };
    const h = fixture({ deleteAllClients: () => ({ backups: 2, shots: 0 }) }, { prints: { "u-a": "p1", "u-gone": "p9" } }, "yes", {
      policy,
      checks: { settings: true, screenshots: true, saves: false, shaderpacks: true },
    });
    h.app.profiles = [
      { uuid: "u-a", name: "A", installed: true },
      { uuid: "u-b", name: "B", installed: true },
    ];
    h.app.updates = { "u-b": { print: "p2", bytes: 10 } };
    h.app.prints = { "u-a": "p1", "u-b": "p2" };
    await h.f.deleteAllClients();
    expect(h.sent).toEqual([["deleteAllClients", { keepSettings: true, keep: ["screenshots", "shaderpacks"], backup: policy }]]);
    expect(h.forgot.sort()).toEqual(["u-a", "u-b", "u-gone"]);
    expect(h.app.profiles.map((p) => p.installed)).toEqual([false, false]);
    // The core's current fingerprints stay: they are what a later install is compared with.
    expect(h.app.prints).toEqual({ "u-a": "p1", "u-b": "p2" });
    expect(h.recorded).toEqual([["client.deleteAll", { settings: 2, shots: 0 }]]);
  });
});

describe("carrying over an older launcher's folder", () => {
  const good = { "storage.check": checkOf({ "/old/updates": withClients("/old/updates"), "/data/updates": empty("/data/updates") }), setUpdatesDir: switched };

  it("switches to the old folder unmoved, keeps it, reports it and greets after the next sign-in", async () => {
    const t = fixture(good);
    expect(await t.f.carryOverOldFolder()).toBe(true);
    expect(t.sent.find(([m]) => m === "setUpdatesDir")).toEqual(["setUpdatesDir", { path: "/old/updates", move: false }]);
    expect(t.app.launcher.updatesDir).toBe("/old/updates");
    expect(t.app.dirs?.updatesDir).toBe("/old/updates");
    expect(t.saves()).toBe(1);
    expect(t.recorded).toEqual([["storage.set", { mode: "old", kind: "old", roaming: true, ascii: true, free: 7, clients: 2, moved: 0 }]]);
    expect(t.toasts).toEqual([]);
    t.kept[0]();
    expect(t.toasts).toEqual([["info", translate("storage.carried"), "/old/updates"]]);
  });

  it.each([
    ["a folder was chosen before", { ...good }, { storageSet: true }, null],
    ["a folder is saved", { ...good }, { updatesDir: "/x" }, null],
    ["the launcher has played before", { ...good }, { lastProfile: "u1" }, null],
    ["the launcher has installed before", { ...good }, { prints: { u1: "f" } }, null],
    ["the old folder holds no clients", { ...good, "storage.check": checkOf({ "/old/updates": empty("/old/updates") }) }, {}, null],
    ["the check fails", { ...good, "storage.check": () => Promise.reject(new Error("x")) }, {}, null],
    ["the check answers another path", { ...good, "storage.check": checkOf({ "/old/updates": withClients("/elsewhere") }) }, {}, null],
    ["the old folder is bad", { ...good, "storage.check": () => ({ ...withClients("/old/updates")(), bad: "denied" }) }, {}, null],
    ["the default folder holds clients too", { ...good, "storage.check": checkOf({ "/old/updates": withClients("/old/updates"), "/data/updates": withClients("/data/updates") }) }, {}, null],
    ["the switch fails", { ...good, setUpdatesDir: () => Promise.reject(new Error("denied")) }, {}, "failed"],
    ["no dirs are known", { ...good }, {}, "nodirs"],
  ])("stops when %s", async (_name, answers, launcher, how) => {
    const t = fixture(answers as Answers, launcher);
    if (how === "nodirs") t.app.dirs = null;
    expect(await t.f.carryOverOldFolder()).toBe(false);
    expect(t.app.launcher.updatesDir).toBe((launcher as Record<string, unknown>).updatesDir);
    expect(t.recorded).toEqual([]);
    expect(t.sent.some(([m]) => m === "setUpdatesDir")).toBe(how === "failed");
  });

  it("takes the remembered old folder when the core no longer names one", async () => {
    const t = fixture(good, { oldDir: "/old/updates" });
    t.app.dirs = { ...t.app.dirs!, old: null };
    expect(await t.f.carryOverOldFolder()).toBe(true);
  });

  it("remembers a new old folder once", () => {
    const t = fixture({});
    t.f.rememberOldFolder(t.app.dirs);
    t.f.rememberOldFolder(t.app.dirs);
    expect(t.app.launcher.oldDir).toBe("/old/updates");
    expect(t.saves()).toBe(1);
  });
});

describe("changing the clients folder", () => {
  const answers: Answers = { "storage.check": empty("/picked"), setUpdatesDir: switched };

  it.each([
    ["OK moves the clients", "yes", { path: "/picked", move: true, make: true }],
    ["the second button only switches", "extra", { path: "/picked", move: false, make: true }],
    ["closing the dialog changes nothing", "close", null],
  ] as const)("%s", async (_name, how, sent) => {
    const t = fixture(answers, {}, how);
    await t.f.changeUpdatesFolder();
    const req = t.sent.filter(([m]) => m === "setUpdatesDir").map(([, p]) => p);
    expect(req).toEqual(sent ? [sent] : []);
    expect(t.restarts.length).toBe(sent ? 1 : 0);
    expect(t.app.launcher.updatesDir).toBe(sent ? "/picked" : undefined);
    expect(t.app.moving).toBeNull();
  });

  it("shows the core's refusal and restarts nothing", async () => {
    const t = fixture({ ...answers, setUpdatesDir: () => Promise.reject(new Error("no room")) });
    await t.f.changeUpdatesFolder();
    expect(t.toasts).toEqual([["err", translate("folder.changeFailed"), "no room"]]);
    expect(t.restarts).toEqual([]);
    expect(t.app.launcher.storageSet).toBeUndefined();
    expect(t.app.moving).toBeNull();
  });

  it("refuses a bad folder with its reason and leaves the same folder alone", async () => {
    const bad = fixture({ "storage.check": () => ({ ...empty("/picked")(), bad: "inside" }) });
    await bad.f.changeUpdatesFolder();
    expect(bad.toasts).toEqual([["err", translate("folder.changeFailed"), translate("storage.bad.inside")]]);
    const same = fixture({ "storage.check": empty("/picked"), setUpdatesDir: switched });
    same.app.dirs = { ...same.app.dirs!, updatesDir: "/picked" };
    await same.f.changeUpdatesFolder();
    expect(same.sent.map(([m]) => m)).toEqual(["storage.check"]);
  });

  it("going back to the default removes the saved folder", async () => {
    const t = fixture({ setUpdatesDir: switched }, { updatesDir: "/picked" });
    t.app.dirs = { ...t.app.dirs!, updatesDir: "/picked" };
    await t.f.resetUpdatesFolder();
    expect(t.sent).toEqual([["setUpdatesDir", { path: "/data/updates", move: true, make: true }]]);
    expect(t.app.launcher).toEqual({ storageSet: true });
  });
});

describe("the folder choice before the first install", () => {
  const profile = { uuid: "u1", name: "Север" };
  // The core suggests its empty default folder.
  const def = { path: "/data/updates", kind: "default", exists: true, bad: false, roaming: false, ascii: true, free: 9, clients: [] };
  const choice = () => ({
    old: { path: "/old/updates", kind: "old", exists: true, bad: false, roaming: false, ascii: true, free: 9, clients: [{ title: "Север" }] },
    def,
    suggested: def,
    disks: [],
  });
  const open = (t: ReturnType<typeof fixture>) => t.app.storage as unknown as StorageState;

  it("goes on at once when a folder was chosen or a client is installed", async () => {
    const chosen = fixture({}, { storageSet: true });
    expect(await chosen.storage.ensureFolder(profile, () => {})).toBe(true);
    const installed = fixture({});
    installed.app.profiles = [{ uuid: "u2", name: "x", installed: true }];
    expect(await installed.storage.ensureFolder(profile, () => {})).toBe(true);
    expect([...chosen.sent, ...installed.sent]).toEqual([]);
  });

  it("moves the found clients into the chosen folder and, when the core restarts, installs after it", async () => {
    const t = fixture({ storage: choice, setUpdatesDir: (p) => ({ ...switched(p), restart: true }) }, { oldDir: "/old/updates" });
    const after = vi.fn();
    const going = t.storage.ensureFolder(profile, after);
    await vi.waitFor(() => expect(t.app.storage).not.toBeNull());
    expect(t.sent[0]).toEqual(["storage", { old: "/old/updates" }]);
    t.storage.select("/data/updates");
    await t.storage.apply();
    expect(await going).toBe(false);
    expect(t.sent.at(-1)).toEqual(["setUpdatesDir", { path: "/data/updates", make: true, move: true, from: "/old/updates" }]);
    expect(t.app.launcher).toMatchObject({ storageSet: true });
    expect(t.app.launcher.updatesDir).toBeUndefined();
    expect(t.recorded.at(-1)).toEqual(["storage.set", { mode: "install", kind: "default", roaming: false, ascii: true, free: 9, clients: 0, moved: 1 }]);
    expect(t.restarts).toHaveLength(1);
    t.app.profiles = [{ uuid: "u1", name: "Север" }];
    (t.restarts[0] as () => void)();
    expect(after).toHaveBeenCalledWith(t.app.profiles[0]);
  });

  it("keeps the dialog open on a refusal and does not go on when it is closed", async () => {
    const t = fixture({ storage: choice, setUpdatesDir: () => Promise.reject(new Error("denied")) });
    const going = t.storage.ensureFolder(profile, () => {});
    await vi.waitFor(() => expect(t.app.storage).not.toBeNull());
    await t.storage.apply();
    expect(t.toasts).toEqual([["err", translate("folder.changeFailed"), "denied"]]);
    expect(t.recorded).toEqual([["storage.fail", { mode: "install", kind: "old", moved: false, error: "denied" }]]);
    expect(open(t).applying).toBe(false);
    expect(t.app.moving).toBeNull();
    t.storage.close(null);
    expect(await going).toBe(false);
    expect(t.restarts).toEqual([]);
  });

  it("goes on with the default folder when the core cannot offer a choice", async () => {
    const t = fixture({});
    expect(await t.storage.ensureFolder(profile, () => {})).toBe(true);
    expect(t.app.storage).toBeNull();
  });
});

describe("the after-launch choice", () => {
  it.each([
    ["the saved one first", { afterLaunch: "keep", coreWindow: { defaultAfterLaunch: "close" } }, "minimize", "keep"],
    ["then the core's window default", { coreWindow: { defaultAfterLaunch: "close" } }, "minimize", "close"],
    ["then the config's default", {}, "minimize", "minimize"],
    ["then the tray", {}, undefined, "tray"],
    ["passing over values that are not choices", { afterLaunch: "hide", coreWindow: { defaultAfterLaunch: 3 } }, "hide", "tray"],
  ])("%s", (_name, s, config, want) => expect(effectiveAfterLaunch(s, config)).toBe(want));
});

describe("the notification switches", () => {
  it.each([
    [{}, "crash", true],
    [{ notify: { crash: false } }, "crash", false],
    [{ notify: { crash: false } }, "update", true],
    [{ notify: { os: false, update: true } }, "update", false],
  ] as const)("%o allows %s: %s", (s, group, want) => expect(osAllowed(s, group)).toBe(want));
});

describe("the annihilation phrase", () => {
  it.each([
    ["тарн ПРОЩАЙ", true],
    ["«Тарн  прощай!»", true],
    ["Тарн прощаи", false],
    ["Тарн привет", false],
    ["", false],
  ])("%s unlocks: %s", (typed, ok) => expect(phraseMatches(typed, ru["ann.phrase"])).toBe(ok));

  it("takes ё for е and stands quoted in the text of both locales", () => {
    expect(phraseMatches("тарн прощаЁ", "тарн прощае")).toBe(true);
    expect(phraseMatches("TARN goodbye!", en["ann.phrase"])).toBe(true);
    expect(splitAtPhrase(ru["ann.sureText"], ru["ann.phrase"])).not.toBeNull();
    expect(splitAtPhrase(en["ann.sureText"], en["ann.phrase"])).not.toBeNull();
    expect(CATALOGUE.ru["ann.phrase"]).toBe("Тарн прощай");
  });
});

describe("the console", () => {
  it("keeps the last 1,000 lines", () => {
    const lines = Array.from({ length: CONSOLE_LINES }, (_, i) => `line ${i}`);
    const next = appendLines(lines, "line 1000");
    expect(next.length).toBe(CONSOLE_LINES);
    expect(next[0]).toBe("line 1");
    expect(next.at(-1)).toBe("line 1000");
  });

  it("shows a refused command's error and a failed open", async () => {
    const app = createApp();
    const request = vi.fn(async (m: string) => {
      if (m === "console.open") throw new Error("disconnected");
      throw new Error("console.locked");
    });
    const c = createConsole({ app, request: request as never, failText: (e) => (e as Error).message, go: (s) => (app.screen = s) });
    await c.openConsole();
    expect(app.screen).toBe("console");
    expect(app.console.failed).toBe(true);
    await c.consoleExec("help");
    expect(app.console.lines).toEqual(["> help", "console.locked"]);
    expect(app.console.unlocked).toBe(false);
  });
});
