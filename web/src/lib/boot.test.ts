import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { createApp, createToasts } from "./app.svelte";
import { RESTART_EVERY_MS, RESTART_START_MS, RESTART_TRIES, createBootFlow, type BootDeps } from "./boot";
import { CoreError, type CoreCallbacks } from "./core";
import { errorText, getLocale, loadCatalogue, setLocale, translate } from "./i18n/messages";
import { CORE_PUSHES } from "./protocol";
import { READY_AGAIN_MS, REVEAL_FALLBACK_MS } from "./reveal";

const flush = () => new Promise((r) => setTimeout(r, 0));
const settle = async () => {
  for (let i = 0; i < 5; i++) await flush();
};

function deferred<T = unknown>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

type Answer = unknown | Error | ((p: unknown) => Promise<unknown>);

/**
 * The flow with a fake shell, core and clock. `calls` lists the shell commands, subscriptions and
 * core requests in the order the flow made them; core answers are scripted per method (an Error
 * fails the request, a function answers it itself, a missing method fails with "unknown").
 */
function harness(
  opts: {
    firstLoad?: boolean;
    settings?: unknown;
    resume?: unknown;
    shellInfo?: unknown;
    uiState?: unknown;
    links?: string[];
    log?: string;
    later?: () => Promise<unknown>;
  } = {},
) {
  const app = createApp();
  const calls: string[] = [];
  const logs: string[] = [];
  const records: Array<[string, Record<string, unknown>]> = [];
  const signedIn: unknown[][] = [];
  const linksSeen: string[][] = [];
  const offers: Array<string | null> = [];
  const answers: Record<string, Answer> = {};
  const params: Record<string, unknown> = {};
  const pushes = new Map<string, (d: unknown) => void>();
  const routed: Array<[string, unknown]> = [];
  const listeners = new Map<string, (v?: unknown) => void>();
  const { toast } = createToasts(app, () => {});
  let now = 0;
  const timers: Array<{ at: number; cb: () => void }> = [];
  const frames: Array<() => void> = [];
  let wire: CoreCallbacks | null = null;
  let hello: Record<string, unknown> | null = null;

  const shellCall = <T>(name: string, value: T) => {
    calls.push(name);
    return Promise.resolve(value);
  };
  const subscribe = (event: string) => (cb: (v?: unknown) => void) => {
    calls.push(`listen ${event}`);
    listeners.set(event, cb);
    return Promise.resolve(() => {});
  };

  const deps: BootDeps = {
    app,
    shell: {
      uiResume: () => shellCall("ui_resume", (opts.resume ?? null) as never),
      loadSettings: () => shellCall("settings_load", (opts.settings ?? {}) as never),
      saveSettings: (v) => {
        params.settings_save = v;
        return shellCall("settings_save", null);
      },
      shellInfo: () => shellCall("shell_info", (opts.shellInfo ?? { version: "0.5.4", os: "linux", ui: null, updatedFrom: null }) as never),
      trayLabels: (open, quit) => {
        params.tray_labels = { open, quit };
        return shellCall("tray_labels", null);
      },
      shellReady: () => shellCall("shell_ready", null),
      coreLogTail: () => shellCall("backend_log_tail", opts.log ?? ""),
      onDeepLink: subscribe("deep-link") as BootDeps["shell"]["onDeepLink"],
      deepLinkTake: () => shellCall("deep_link_take", opts.links ?? []),
      onUiUpdate: subscribe("ui-update") as BootDeps["shell"]["onUiUpdate"],
      onShellUpdate: subscribe("shell-update") as BootDeps["shell"]["onShellUpdate"],
      uiState: () => shellCall("ui_state", (opts.uiState ?? { serving: null, pending: false, version: null }) as never),
      showWindow: () => shellCall("window.show", null),
      uiLog: (msg) => void logs.push(msg),
    },
    core: {
      async coreWire(cb) {
        calls.push("core_wire");
        wire = cb;
        calls.push("core_hello");
        if (hello) cb.connected(hello, true);
        else {
          calls.push("backend_start");
        }
        return () => {};
      },
      async coreStart() {
        calls.push("backend_start");
      },
      coreRequest: ((m: string, p?: unknown) => {
        calls.push(m);
        params[m] = p;
        const a = answers[m];
        if (a === undefined) return Promise.reject(new CoreError("unknown"));
        if (a instanceof Error) return Promise.reject(a);
        if (typeof a === "function") return (a as (p: unknown) => Promise<unknown>)(p);
        return Promise.resolve(a);
      }) as BootDeps["core"]["coreRequest"],
      onCoreEvent: ((name: string, h: (d: unknown) => void) => {
        pushes.set(name, h);
        return () => pushes.delete(name);
      }) as BootDeps["core"]["onCoreEvent"],
    },
    page: {
      applyLook: () => calls.push("applyLook"),
      record: (kind, data) => void records.push([kind, data]),
      toast,
      signedIn: (...a) => void signedIn.push(a),
      links: (list) => void linksSeen.push(list),
      uiOffer: (v) => void offers.push(v),
      shellOffer: (v) => void offers.push(`shell ${v}`),
      plain: (v) => JSON.parse(JSON.stringify(v)),
      push: (name, d) => void routed.push([name, d]),
      firstLoad: () => opts.firstLoad ?? false,
      later: opts.later,
    },
    clock: {
      now: () => now,
      after: (ms, cb) => void timers.push({ at: now + ms, cb }),
      frame: (cb) => void frames.push(cb),
      tick: () => Promise.resolve(),
    },
  };

  const flow = createBootFlow(deps);
  return {
    app,
    flow,
    calls,
    logs,
    records,
    signedIn,
    linksSeen,
    offers,
    answers,
    params,
    pushes,
    routed,
    listeners,
    /** The callbacks the flow gave the core client. */
    get wire() {
      if (!wire) throw new Error("not wired");
      return wire;
    },
    /** A core that is already connected when the page loads. */
    running(h: Record<string, unknown>) {
      hello = h;
    },
    async frame() {
      frames.splice(0).forEach((f) => f());
      await settle();
    },
    async advance(ms: number) {
      const end = now + ms;
      for (;;) {
        timers.sort((a, b) => a.at - b.at);
        if (!timers[0] || timers[0].at > end) break;
        const t = timers.shift()!;
        now = t.at;
        t.cb();
        await settle();
      }
      now = end;
    },
    /** Core requests made since `from` (an index into `calls`). */
    requests(from = 0) {
      return calls.slice(from).filter((c) => !/^(listen |window\.)|_|^applyLook$/.test(c));
    },
  };
}

// A fresh answer each time: the flow keeps the config it gets and adds the link addresses to it.
const init = (more: Record<string, unknown> = {}) => ({
  methods: [
    { name: "hidden", visible: false },
    { name: "std", visible: true },
  ],
  config: { links: true },
  offline: false,
  selected: "std",
  ...more,
});
const USER = { username: "Steve" };

/** Answers for a core whose server is reachable and that keeps a sign-in. */
function reachable(h: ReturnType<typeof harness>, extra: Record<string, Answer> = {}) {
  Object.assign(h.answers, { sysinfo: { cpu: 4 }, init: init(), selectAuth: null, "info.links": {}, dirs: { updatesDir: "/c", old: null }, tryAuth: USER, ...extra });
}

beforeAll(() => loadCatalogue("en"));
beforeEach(() => setLocale("ru"));

describe("mount", () => {
  it("on a first load shows the window in the first frame, then reports ready, and again at 5 s", async () => {
    const h = harness();
    await h.flow.mount();
    await settle();
    expect(h.calls.filter((c) => c === "window.show" || c === "shell_ready")).toEqual([]);
    await h.frame();
    await h.advance(READY_AGAIN_MS);
    expect(h.calls.filter((c) => c === "window.show" || c === "shell_ready")).toEqual(["window.show", "shell_ready", "shell_ready"]);
    expect(h.calls[0]).toBe("ui_resume");
    expect(h.flow.resumedAfterSwitch()).toBe(false);
  });

  it("after an interface switch reports ready once, at mount, and never shows the window itself", async () => {
    const h = harness({ resume: { screen: "home" } });
    await h.flow.mount();
    await h.frame();
    await h.advance(READY_AGAIN_MS * 2);
    expect(h.calls.filter((c) => c === "window.show" || c === "shell_ready")).toEqual(["shell_ready"]);
    expect(h.logs).toContain("page after an interface switch");
    expect(h.flow.resumedAfterSwitch()).toBe(true);
  });

  it.each([
    ["a first load, whose boot waits for the window's requests", null, ["ui_resume"], ["ui_resume", "window.show", "shell_ready", "settings_load"]],
    ["an interface switch, whose boot does not wait for a frame", { screen: "home" }, ["ui_resume", "shell_ready", "settings_load"], ["ui_resume", "shell_ready", "settings_load"]],
  ])("sends the boot's first request after the window's on %s", async (_name, resume, atMount, afterTimer) => {
    const h = harness({ resume });
    const order = () => h.calls.filter((c) => ["ui_resume", "window.show", "shell_ready", "settings_load"].includes(c));
    await h.flow.mount();
    await settle();
    expect(order()).toEqual(atMount);
    await h.advance(REVEAL_FALLBACK_MS);
    await settle();
    expect(order()).toEqual(afterTimer);
  });

  it.each([
    ["a first load shows the window and reports ready", null, ["window.show", "shell_ready"], ["window.show", "shell_ready", "shell_ready"]],
    ["an interface switch only reports ready", { screen: "home" }, ["shell_ready"], ["shell_ready"]],
  ])("runs the reveal timer while ui_resume is unanswered: %s", async (_name, answer, shown, later) => {
    const held = deferred();
    const h = harness({ resume: held.promise });
    const mounted = h.flow.mount();
    await settle();
    await h.advance(REVEAL_FALLBACK_MS);
    const reveal = () => h.calls.filter((c) => c === "window.show" || c === "shell_ready");
    expect(reveal()).toEqual([]);
    held.resolve(answer);
    await mounted;
    await settle();
    expect(reveal()).toEqual(shown);
    await h.advance(READY_AGAIN_MS);
    expect(reveal()).toEqual(later);
  });

  it("on a first load shows the window at the timer without waiting for ui_resume", async () => {
    const held = deferred();
    const h = harness({ firstLoad: true, resume: held.promise });
    const mounted = h.flow.mount();
    await settle();
    await h.advance(REVEAL_FALLBACK_MS);
    await settle();
    const order = () => h.calls.filter((c) => ["ui_resume", "window.show", "shell_ready", "settings_load"].includes(c));
    expect(order()).toEqual(["ui_resume", "window.show", "shell_ready"]);
    // The boot still starts from the answer, which says whether the core is joined.
    held.resolve(null);
    await mounted;
    await settle();
    expect(order()).toEqual(["ui_resume", "window.show", "shell_ready", "settings_load"]);
    await h.advance(READY_AGAIN_MS);
    expect(h.calls.filter((c) => c === "shell_ready")).toHaveLength(2);
    expect(h.flow.resumedAfterSwitch()).toBe(false);
  });

  it.each([
    ["no screen member", { other: 1 }],
    ["a screen that is not a text", { screen: 3 }],
    ["null", null],
  ])("takes a resume answer with %s as a first load", async (_name, resume) => {
    const h = harness({ resume });
    expect(await h.flow.loadResume()).toBeNull();
    expect(h.flow.resumedAfterSwitch()).toBe(false);
  });
});

describe("the boot sequence", () => {
  it("loads the settings, tells the shell its texts and subscribes in order before it starts the core", async () => {
    const h = harness({ settings: { locale: "en" }, links: ["halvoren://play/x"], uiState: { serving: null, pending: true, version: "0.6.0" } });
    await h.flow.boot();
    await settle();
    expect(h.calls).toEqual([
      "settings_load",
      "applyLook",
      "shell_info",
      "tray_labels",
      "listen deep-link",
      "deep_link_take",
      "listen ui-update",
      "listen shell-update",
      "ui_state",
      "core_wire",
      "core_hello",
      "backend_start",
    ]);
    expect(getLocale()).toBe("en");
    expect(h.params.tray_labels).toEqual({ open: translate("tray.open"), quit: translate("tray.quit") });
    expect(h.params.tray_labels).toEqual({ open: "Open HALVOREN", quit: "Quit" });
    expect(h.linksSeen).toEqual([["halvoren://play/x"]]);
    expect(h.offers).toEqual(["0.6.0"]);
    expect(h.app.boot.text).toBe(translate("boot.starting"));
    // Every push of the protocol is subscribed; all but the two restart announcements go on to
    // the handlers that the screens register.
    expect([...h.pushes.keys()].sort()).toEqual([...CORE_PUSHES].sort());
    h.pushes.get("profiles")!([{ uuid: "u" }]);
    h.pushes.get("game")!({ state: "started" });
    expect(h.routed).toEqual([
      ["profiles", [{ uuid: "u" }]],
      ["game", { state: "started" }],
    ]);
    expect(h.logs.slice(0, 4)).toEqual(["boot: start", "boot: settings loaded", "boot: look applied", "boot shows: Starting…"]);

    h.listeners.get("deep-link")!();
    h.listeners.get("shell-update")!("0.7.0");
    await settle();
    expect(h.calls.filter((c) => c === "deep_link_take")).toHaveLength(2);
    expect(h.offers).toContain("shell 0.7.0");
  });

  it.each([
    ["loaded", false],
    ["failing to load", true],
  ])("loads the later flows while the settings come and waits for them (%s) before the core's pushes and start", async (_name, fails) => {
    const gate = deferred();
    const h = harness({
      later: () => {
        h.calls.push("later");
        return gate.promise;
      },
    });
    const booted = h.flow.boot();
    await settle();
    expect(h.calls).toEqual(["later", "settings_load", "applyLook", "shell_info", "tray_labels"]);
    expect(h.pushes.size).toBe(0);
    if (fails) gate.reject(new Error("gone"));
    else gate.resolve(undefined);
    await booted;
    await settle();
    expect(h.calls.slice(5)).toContain("core_wire");
    expect(h.pushes.size).toBe(CORE_PUSHES.length);
    expect(h.logs.filter((l) => l.includes("flows could not be loaded"))).toEqual(fails ? ["boot: the page's flows could not be loaded: gone"] : []);
  });

  it("reads the shell's versions and tells of a finished self-update", async () => {
    const h = harness({ shellInfo: { version: "0.5.5", os: "linux", ui: "0.5.5-ui", updatedFrom: "0.5.4" } });
    await h.flow.boot();
    await settle();
    expect(h.app.version).toMatchObject({ shell: "0.5.5", os: "linux", ui: "0.5.5-ui" });
    expect(h.app.toasts).toMatchObject([{ kind: "ok", title: translate("update.done", { version: "0.5.5" }) }]);
  });

  it("starts with empty settings and the Russian texts when the saved settings cannot be read", async () => {
    const h = harness({ settings: "garbage" });
    setLocale("en");
    await h.flow.boot();
    expect(h.app.launcher).toEqual({});
    expect(getLocale()).toBe("ru");
  });
});

describe("the boot screen follows the shell", () => {
  it("moves the step for the listed status keys only and shows each key's text", async () => {
    const h = harness();
    await h.flow.boot();
    const seen: Array<[number, string]> = [];
    for (const [key, params] of [
      ["boot.checkUpdate"],
      ["boot.updateShell", { version: "0.6.0" }],
      ["boot.restartShell"],
      ["boot.findJava"],
      ["boot.downloadJava", { version: "21" }],
      ["boot.unpackJava"],
      ["boot.downloadLauncher"],
      ["boot.startCore"],
    ] as Array<[string, Record<string, unknown>?]>) {
      h.wire.status(key, params);
      seen.push([h.app.boot.step, h.app.boot.text]);
    }
    expect(seen).toEqual([
      [0, translate("boot.checkUpdate")],
      [0, translate("boot.updateShell", { version: "0.6.0" })],
      [0, translate("boot.restartShell")],
      [1, translate("boot.findJava")],
      [2, translate("boot.downloadJava", { version: "21" })],
      [3, translate("boot.unpackJava")],
      [4, translate("boot.downloadLauncher")],
      [5, translate("boot.startCore")],
    ]);
    expect(seen[4][1]).toContain("21");
  });

  it("keeps the download's bytes until the next step, and ignores status and progress once connected", async () => {
    const h = harness();
    reachable(h, { tryAuth: new CoreError("auth.required") });
    await h.flow.boot();
    h.wire.status("boot.downloadJava", { version: "21" });
    h.wire.progress({ what: "java", done: 3 * 1_048_576, total: 50 * 1_048_576 });
    expect(h.app.boot.progress).toEqual({ done: 3 * 1_048_576, total: 50 * 1_048_576 });
    h.wire.status("boot.unpackJava", undefined);
    expect(h.app.boot.progress).toBeNull();

    h.wire.connected({ link: "1" }, false);
    const step = h.app.boot.step;
    const text = h.app.boot.text;
    h.wire.status("boot.findJava", undefined);
    h.wire.progress({ what: "java", done: 1, total: 2 });
    expect([h.app.boot.step, h.app.boot.text, h.app.boot.progress]).toEqual([step, text, null]);
  });

  it.each([
    ["noJava", "java"],
    ["javaDownloadFailed", "java"],
    ["javaStartFailed", "java"],
    ["launcherDownloadFailed", "core"],
    ["Access is denied. (os error 5)", "core"],
    ["could not run JAVA: no such file", "java"],
  ])("shows the shell error %j as a failure of kind %s", async (payload, kind) => {
    const h = harness();
    await h.flow.boot();
    h.wire.error(payload);
    expect(h.app.boot).toMatchObject({ failed: true, kind, text: errorText(payload) });
    expect(h.app.screen).toBe("boot");
  });

  it("reports each distinct failure text once, with the step and the last 80 lines of the core log", async () => {
    const lines = Array.from({ length: 100 }, (_, i) => `line ${i + 1}`);
    const h = harness({ log: `${lines.join("\n")}\n` });
    await h.flow.boot();
    h.wire.status("boot.downloadLauncher", undefined);
    h.wire.error("launcherDownloadFailed");
    h.flow.retryBoot();
    h.wire.error("launcherDownloadFailed");
    h.wire.error("noJava");
    await settle();
    const fails = h.records.filter(([k]) => k === "boot.fail").map(([, d]) => d);
    expect(fails).toEqual([
      { error: errorText("launcherDownloadFailed"), kind: "core", step: 4, tail: lines.slice(20).join("\n") },
      { error: errorText("noJava"), kind: "java", step: 0, tail: lines.slice(20).join("\n") },
    ]);
  });

  it("retries from the first step and starts the core again", async () => {
    const h = harness();
    await h.flow.boot();
    h.wire.status("boot.startCore", undefined);
    h.wire.error("javaStartFailed");
    const before = h.calls.filter((c) => c === "backend_start").length;
    h.flow.retryBoot();
    await settle();
    expect(h.app.boot).toMatchObject({ step: 0, failed: false, kind: "", text: translate("boot.starting") });
    expect(h.calls.filter((c) => c === "backend_start").length).toBe(before + 1);
  });

  it.each([
    ["update.noWrite", "Could not update the launcher to 0.6.0", "The launcher folder is not writable."],
    ["update.noSpace", "Could not update the launcher to 0.6.0", "There is not enough free space on the launcher's disk."],
    ["update.failed", "Could not update the launcher to 0.6.0", "The launcher keeps running on the previous version"],
  ])("shows the shell warning %s as a toast that says why", async (key, title, why) => {
    const h = harness({ settings: { locale: "en" } });
    await h.flow.boot();
    h.wire.warning({ key, params: { version: "0.6.0" } });
    expect(h.app.toasts).toHaveLength(1);
    expect(h.app.toasts[0]).toMatchObject({ kind: "warn", title });
    expect(h.app.toasts[0].text).toContain(why);
  });
});

describe("connecting", () => {
  it("joins a running core: no start, the resume answer's init and user, the kept screen as the target", async () => {
    const h = harness({ resume: { screen: "settings" } });
    reachable(h, { resume: { init: init({ selected: undefined }), user: USER } });
    h.running({ link: " 1.4 ", launcher: "5.6.1", java: "21.0.2" });
    await h.flow.loadResume();
    await h.flow.boot();
    await settle();
    expect(h.calls).not.toContain("backend_start");
    expect(h.requests()).toEqual(["sysinfo", "resume", "info.links", "dirs", "selectAuth"]);
    expect(h.params.selectAuth).toEqual({ name: "std" });
    expect(h.signedIn).toEqual([[USER, false, "settings"]]);
    expect(h.app).toMatchObject({ connected: true, expectRestart: false, method: "std", offline: false });
    expect(h.app.version).toMatchObject({ link: "1.4", launcher: "5.6.1" });
    expect(h.logs).toContain("boot: resumed on the running core");
  });

  it.each([
    ["a resume answer without init falls back to init and the saved sign-in", { user: USER }, ["init", "info.links", "dirs", "tryAuth"], [[USER, false, "home"]], "boot"],
    ["a failed resume counts as nothing to resume", new CoreError("busy"), ["init", "info.links", "dirs", "tryAuth"], [[USER, false, "home"]], "boot"],
    ["a resumed core without a user routes to sign-in", { init: init(), user: null }, ["info.links", "dirs"], [], "login"],
  ])("%s", async (_name, resume, after, signed, screen) => {
    const h = harness();
    reachable(h, { resume });
    h.running({ link: "1" });
    await h.flow.boot();
    await settle();
    expect(h.requests().filter((r) => r !== "sysinfo")).toEqual(["resume", ...after]);
    expect(h.signedIn).toEqual(signed);
    expect(h.app.screen).toBe(screen);
  });

  it("after an interface switch asks a core that connects anew to resume, once per page, and never targets the sign-in", async () => {
    const h = harness({ resume: { screen: "login" } });
    reachable(h, { resume: { init: init(), user: USER } });
    await h.flow.loadResume();
    await h.flow.boot();
    h.wire.connected({}, false);
    await settle();
    expect(h.signedIn).toEqual([[USER, false, "home"]]);
    h.wire.disconnected();
    h.wire.connected({}, false);
    await settle();
    expect(h.calls.filter((c) => c === "resume")).toHaveLength(1);
    expect(h.calls.filter((c) => c === "init")).toHaveLength(1);
  });

  it.each([
    ["a user without init", { user: USER }, ["init", "info.links", "dirs", "tryAuth"]],
    ["nothing", new CoreError("busy"), ["init", "info.links", "dirs", "tryAuth"]],
    ["init without a user", { init: init(), user: null }, ["info.links", "dirs", "tryAuth"]],
    ["init and the user", { init: init(), user: USER }, ["info.links", "dirs"]],
  ])("after an interface switch comes back signed in on the kept screen when resume answers %s; a later connection goes home", async (_name, resume, after) => {
    const h = harness({ resume: { screen: "settings" } });
    reachable(h, { resume });
    await h.flow.loadResume();
    await h.flow.boot();
    h.wire.connected({}, true);
    await settle();
    expect(h.requests().filter((r) => r !== "sysinfo")).toEqual(["resume", ...after]);
    expect(h.signedIn).toEqual([[USER, false, "settings"]]);
    h.wire.disconnected();
    h.wire.connected({}, false);
    await settle();
    expect(h.signedIn).toEqual([[USER, false, "settings"], [USER, false, "home"]]);
  });

  it("routes a player without a saved sign-in to the sign-in screen; one with a saved sign-in to the signed-in steps", async () => {
    const out = harness();
    reachable(out, { tryAuth: new CoreError("auth.required") });
    await out.flow.boot();
    out.wire.connected({ link: "1" }, false);
    await settle();
    expect(out.app.screen).toBe("login");
    expect(out.signedIn).toEqual([]);
    expect(out.calls).not.toContain("resume");

    const kept = harness();
    reachable(kept);
    await kept.flow.boot();
    kept.wire.connected({ link: "1" }, false);
    await settle();
    expect(kept.signedIn).toEqual([[USER, false, "home"]]);
    expect(kept.app.boot.step).toBe(6);
  });

  it("sends boot.ok once per page, with sysinfo when it answers", async () => {
    const h = harness({ shellInfo: { version: "0.5.4", os: "linux", ui: null, updatedFrom: null } });
    reachable(h);
    await h.flow.boot();
    await settle();
    await h.advance(1234.4);
    h.wire.connected({ link: "2.0", launcher: "5.6", java: "21" }, false);
    await settle();
    h.wire.disconnected();
    h.answers.sysinfo = new CoreError("nope");
    h.wire.connected({ link: "2.0", launcher: "5.6", java: "21" }, false);
    await settle();
    expect(h.records.filter(([k]) => k === "boot.ok")).toEqual([
      ["boot.ok", { ms: 1234, link: "2.0", core: "5.6", ui: "built-in", shell: "0.5.4", java: "21", sys: { cpu: 4 } }],
    ]);
  });

  it("merges the known link addresses into the config and sets the saved clients folder first", async () => {
    const h = harness({ settings: { updatesDir: "/games/hv" } });
    reachable(h, {
      "info.links": { vote: "https://v", register: "https://r", forgot: "", unknown: "https://u", news: "https://n" },
      setUpdatesDir: { updatesDir: "/games/hv" },
      dirs: { updatesDir: "/games/hv", old: "/old/place" },
    });
    await h.flow.boot();
    h.wire.connected({}, false);
    await settle();
    expect(h.app.config).toEqual({ links: true, voteURL: "https://v", createAccountURL: "https://r", newsURL: "https://n" });
    expect(h.requests().filter((r) => r !== "sysinfo")).toEqual(["init", "info.links", "setUpdatesDir", "dirs", "tryAuth"]);
    expect(h.params.setUpdatesDir).toEqual({ path: "/games/hv", move: false });
    expect(h.flow.oldFolder()).toBe("/old/place");
  });

  it("takes the server's default language when none is saved, without saving it", async () => {
    const h = harness();
    reachable(h, { init: init({ config: { defaultLocale: "en" } }) });
    await h.flow.boot();
    h.wire.connected({}, false);
    await settle();
    expect(getLocale()).toBe("en");
    expect(h.calls).not.toContain("settings_save");

    const saved = harness({ settings: { locale: "ru" } });
    reachable(saved, { init: init({ config: { defaultLocale: "en" } }) });
    await saved.flow.boot();
    saved.wire.connected({}, false);
    await settle();
    expect(getLocale()).toBe("ru");
  });

  it.each([
    ["offline mode allowed", {}, {}, "offline"],
    ["offline mode refused by the server", {}, { disableOfflineMode: true }, "offlineNo"],
    ["offline mode refused by the saved settings", { coreWindow: { disableOfflineMode: true } }, {}, "offlineNo"],
    ["the saved settings allow what the server refuses", { coreWindow: { disableOfflineMode: false } }, { disableOfflineMode: true }, "offline"],
  ])("an offline init: %s", async (_name, settings, config, kind) => {
    const h = harness({ settings });
    reachable(h, { init: init({ offline: true, config }) });
    await h.flow.boot();
    h.wire.connected({}, false);
    await settle();
    expect(h.app.boot).toMatchObject({ failed: true, kind, text: translate("boot.serverDown", { error: "connect timed out" }) });
    expect(h.calls).not.toContain("tryAuth");
  });

  it("goes on offline from the failure: the offline toast, then the saved sign-in", async () => {
    const h = harness();
    reachable(h, { init: init({ offline: true, config: {} }) });
    await h.flow.boot();
    h.wire.connected({}, false);
    await settle();
    await h.flow.goOffline();
    await settle();
    expect(h.app.boot.failed).toBe(false);
    expect(h.app.toasts).toMatchObject([{ kind: "info", title: translate("offline.title"), text: translate("offline.text") }]);
    expect(h.signedIn).toEqual([[USER, false, "home"]]);
  });

  it("does not tell a player resumed on an offline core about offline mode", async () => {
    const h = harness();
    reachable(h, { resume: { init: init({ offline: true, config: {} }), user: USER } });
    h.running({});
    await h.flow.boot();
    await settle();
    expect(h.app.boot.kind).toBe("offline");
    await h.flow.goOffline();
    expect(h.app.toasts).toEqual([]);
    expect(h.signedIn).toEqual([[USER, false, "home"]]);
  });

  it.each([
    ["init", { init: new CoreError("ls.timeout") }],
    ["selectAuth", { init: init({ selected: undefined }), selectAuth: new CoreError("connection reset") }],
  ])("shows a failed %s while connected as a server that is down", async (_name, extra) => {
    const h = harness();
    reachable(h, extra);
    await h.flow.boot();
    h.wire.connected({}, false);
    await settle();
    const error = _name === "init" ? errorText("ls.timeout") : "connection reset";
    expect(h.app.boot).toMatchObject({ failed: true, kind: "down", text: translate("boot.serverDown", { error }) });
    expect(h.app.screen).toBe("boot");
  });

  it("runs the connection steps again when retried with a core still connected", async () => {
    const h = harness();
    reachable(h, { init: new CoreError("ls.timeout") });
    await h.flow.boot();
    h.wire.connected({}, false);
    await settle();
    h.answers.init = init();
    h.flow.retryBoot();
    await settle();
    expect(h.signedIn).toEqual([[USER, false, "home"]]);
    expect(h.app.boot.failed).toBe(false);
  });
});

describe("a connection that goes away while the flow waits", () => {
  const WAITS = ["resume", "init", "info.links", "setUpdatesDir", "dirs", "selectAuth", "tryAuth"] as const;
  const ENDS = {
    "the link drops": (h: ReturnType<typeof harness>) => h.wire.disconnected(),
    "the core announces a restart": (h: ReturnType<typeof harness>) => h.pushes.get("coreUpdate")!(null),
  };

  for (const [end, cut] of Object.entries(ENDS)) {
    it.each(WAITS)(`changes nothing after "%s" answers when ${end} meanwhile`, async (method) => {
      const h = harness({ settings: { updatesDir: "/games" } });
      reachable(h, { resume: { init: init({ selected: undefined }), user: null }, selectAuth: null, setUpdatesDir: {} });
      if (method !== "resume") h.answers.resume = { user: USER };
      if (method === "selectAuth" || method === "tryAuth") h.answers.init = init({ selected: undefined });
      const held = deferred();
      h.answers[method] = () => held.promise;
      h.running({ link: "1" });
      await h.flow.boot();
      await settle();
      expect(h.calls.at(-1)).toBe(method);
      cut(h);
      const screen = h.app.screen;
      const text = h.app.boot.text;
      const mark = h.calls.length;
      held.resolve(method === "tryAuth" ? USER : method === "resume" ? { init: init(), user: USER } : method === "init" ? init() : {});
      await settle();
      expect(h.requests(mark)).toEqual([]);
      expect(h.signedIn).toEqual([]);
      expect([h.app.screen, h.app.boot.text]).toEqual([screen, text]);
      expect(h.app.boot.failed).toBe(end === "the link drops");
    });
  }

  it("a failing request after the link dropped shows no server failure", async () => {
    const h = harness();
    const held = deferred();
    reachable(h, { init: () => held.promise });
    await h.flow.boot();
    h.wire.connected({}, false);
    await settle();
    h.wire.disconnected();
    held.reject(new CoreError("disconnected"));
    await settle();
    expect(h.app.boot).toMatchObject({ failed: true, kind: "core", text: translate("boot.disconnected") });
  });
});

describe("losing the core", () => {
  it("shows an unexpected disconnect and an ended core process as failures", async () => {
    const h = harness();
    reachable(h);
    await h.flow.boot();
    h.wire.connected({}, false);
    await settle();
    h.wire.exited(1); // still connected: the link's loss tells
    expect(h.app.boot.failed).toBe(false);
    h.wire.disconnected();
    expect(h.app).toMatchObject({ connected: false, screen: "boot" });
    expect(h.app.boot).toMatchObject({ failed: true, kind: "core", text: translate("boot.disconnected") });
    h.wire.exited(null);
    expect(h.app.boot.text).toBe(translate("boot.exited", { code: "?" }));
    h.wire.exited(-3);
    expect(h.app.boot.text).toBe(translate("boot.exited", { code: -3 }));
  });

  it.each(["coreUpdate", "shutdown"])("after the push %s the lost link is no failure and the core starts again 500 ms after it ended", async (push) => {
    const h = harness();
    reachable(h);
    await h.flow.boot();
    h.wire.connected({}, false);
    await settle();
    h.pushes.get(push)!(null);
    expect(h.app.expectRestart).toBe(true);
    expect(h.app.boot.text).toBe(translate(push === "coreUpdate" ? "boot.coreUpdate" : "boot.coreRestart"));
    h.wire.disconnected();
    h.wire.exited(0);
    expect(h.app.boot).toMatchObject({ failed: false, text: translate("boot.coreRestart") });
    const starts = () => h.calls.filter((c) => c === "backend_start").length;
    const before = starts();
    await h.advance(RESTART_START_MS - 1);
    expect(starts()).toBe(before);
    await h.advance(1);
    expect(starts()).toBe(before + 1);
    h.wire.connected({}, false);
    expect(h.app.expectRestart).toBe(false);
  });

  it("does not start a core 500 ms after an expected end when one connected meanwhile", async () => {
    const h = harness();
    reachable(h);
    await h.flow.boot();
    h.wire.connected({}, false);
    await settle();
    h.pushes.get("shutdown")!(null);
    h.wire.disconnected();
    h.wire.exited(0);
    const before = h.calls.filter((c) => c === "backend_start").length;
    h.wire.connected({}, false);
    await h.advance(RESTART_START_MS);
    expect(h.calls.filter((c) => c === "backend_start").length).toBe(before);
  });

  it.each([
    ["the link's loss", ["disconnected", "exited"]],
    ["the process's end", ["exited", "disconnected"]],
  ] as const)("a restart for the clients folder says so, never 'after the update', when %s comes first", async (_name, order) => {
    const h = harness();
    reachable(h, { quit: null });
    await h.flow.boot();
    h.wire.connected({}, false);
    await settle();
    h.flow.restartForFolder(null);
    for (const event of order) {
      if (event === "exited") h.wire.exited(0);
      else h.wire.disconnected();
      expect(h.app.boot).toMatchObject({ failed: false, text: translate("boot.restarting") });
    }
    // The next restart the core announces is one after an update again.
    h.wire.connected({}, false);
    await settle();
    h.pushes.get("shutdown")!(null);
    h.wire.disconnected();
    h.wire.exited(0);
    expect(h.app.boot.text).toBe(translate("boot.coreRestart"));
  });

  it.each([
    ["no core ever connects", null, RESTART_TRIES],
    ["a core connects after the third start", 3, 3],
  ])("a restart for the clients folder starts the core every 2 s while %s", async (_name, connectAfter, expected) => {
    const h = harness();
    reachable(h, { quit: null });
    await h.flow.boot();
    h.wire.connected({}, false);
    await settle();
    const action = () => {};
    h.flow.restartForFolder(action);
    expect(h.calls.at(-1)).toBe("quit");
    expect(h.app).toMatchObject({ expectRestart: true });
    expect(h.app.boot.text).toBe(translate("boot.restarting"));
    const mark = h.calls.length;
    const starts = () => h.calls.slice(mark).filter((c) => c === "backend_start").length;
    h.wire.disconnected();
    expect(h.app.boot.failed).toBe(false);
    for (let i = 0; i < 20; i++) {
      if (connectAfter !== null && starts() === connectAfter && !h.app.connected) h.wire.connected({}, false);
      await h.advance(RESTART_EVERY_MS);
    }
    expect(starts()).toBe(expected);
    expect(h.flow.takeAfterRestart()).toBe(action);
    expect(h.flow.takeAfterRestart()).toBeNull();
  });
});

it("switches the language: saved whole, and the tray told again", async () => {
  const h = harness({ settings: { locale: "ru", grid: "640" } });
  await h.flow.boot();
  const mark = h.calls.length;
  await h.flow.changeLocale("en");
  expect(getLocale()).toBe("en");
  expect(h.calls.slice(mark)).toEqual(["settings_save", "tray_labels"]);
  expect(h.params.settings_save).toEqual({ locale: "en", grid: "640" });
  expect(h.params.tray_labels).toEqual({ open: "Open HALVOREN", quit: "Quit" });
});

describe("the sign-in methods' names after a language switch", () => {
  const named = (guard: string, web: string) => ({
    methods: [
      { name: "std", visible: true, displayName: "" },
      { name: "guard", visible: true, displayName: guard },
      { name: "web", visible: true, displayName: web },
    ],
    config: {},
    offline: false,
    selected: "guard",
  });
  const RU = named("Пароль и код", "Вход в окне");
  const EN = named("Password and code", "Sign-in in a window");

  it.each([
    ["come from the core, asked again once the choice is saved", EN, true, ["Password and code", "Sign-in in a window"]],
    ["stay when the core cannot answer", new CoreError("busy"), true, ["Пароль и код", "Вход в окне"]],
    ["are not asked for while no core is connected", EN, false, ["Пароль и код", "Вход в окне"]],
  ])("%s", async (_name, again, connected, shown) => {
    const h = harness({ settings: { locale: "ru" } });
    reachable(h, { init: RU, tryAuth: new CoreError("auth.require") });
    h.running({ link: "1" });
    await h.flow.boot();
    await settle();
    expect(h.app.screen).toBe("login");
    h.app.auth.login = "Steve";
    if (!connected) h.wire.disconnected();
    h.answers.init = again;
    const mark = h.calls.length;
    await h.flow.changeLocale("en");
    expect(h.app.methods.map((m) => m.displayName)).toEqual(["", ...shown]);
    // The choice is on disk before the core reads it; the method and the sign-in under way stay.
    const asked = h.calls.slice(mark).filter((c) => c === "settings_save" || c === "init");
    expect(asked).toEqual(connected ? ["settings_save", "init"] : ["settings_save"]);
    expect(h.app.method).toBe("guard");
    expect(h.app.auth.login).toBe("Steve");
  });

  it("keeps the names of the last switch when two answers cross", async () => {
    const h = harness({ settings: { locale: "ru" } });
    reachable(h, { init: RU, tryAuth: new CoreError("auth.require") });
    h.running({ link: "1" });
    await h.flow.boot();
    await settle();
    const slow = deferred();
    h.answers.init = () => slow.promise;
    const first = h.flow.changeLocale("en");
    await settle();
    h.answers.init = RU;
    await h.flow.changeLocale("ru");
    slow.resolve(EN);
    await first;
    expect(h.app.methods.map((m) => m.displayName)).toEqual(["", "Пароль и код", "Вход в окне"]);
  });
});
