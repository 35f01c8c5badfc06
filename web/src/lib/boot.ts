// The boot and connection flow: the page's start (showing the window, the saved settings, the
// shell's events), starting or joining the core, the boot screen's state, and what follows a
// connection, a lost link, an ended core process or a core restart, up to the moment the player is
// signed in or asked to sign in. Everything the flow touches comes in through `BootDeps`, so the
// tests drive it with fakes; boot-page.ts binds it to the real shell and core.
import { initialAuth, type AppState, type BootKind, type Screen } from "./app.svelte";
import type { CoreCallbacks, CoreClient, ShellProgress, ShellWarning } from "./core";
import { errorText as failureText } from "./hv";
import { errorText, switchLocale, translate } from "./i18n/messages";
import { CORE_PUSHES, type CorePush, type CoreUser, type DirsInfo, type InitAnswer } from "./protocol";
import { revealWindow } from "./reveal";
import type * as ShellApi from "./shell";
import type { CoreHello } from "./shell-internal";
import type { ToastAction, ToastKind } from "./ui/toast-timer";

/** The boot steps in their order; a shell status key found here moves the step to its index. */
export const BOOT_STEPS = [
  "boot.checkUpdate",
  "boot.findJava",
  "boot.downloadJava",
  "boot.unpackJava",
  "boot.downloadLauncher",
  "boot.startCore",
  "boot.connecting",
  "boot.servers",
] as const;
export const BOOT_N = BOOT_STEPS.length;

/** After an ended core during an expected restart, the next start waits this long. */
export const RESTART_START_MS = 500;
/** A restart the page asked for starts the core again every 2 s, 11 times at most. */
export const RESTART_EVERY_MS = 2000;
export const RESTART_TRIES = 11;
/** Lines of the core's log that go with a boot failure's report. */
export const FAIL_TAIL_LINES = 80;

export type ResumeValue = { screen: string };

type ShellPart = Pick<
  typeof ShellApi,
  | "uiResume"
  | "loadSettings"
  | "saveSettings"
  | "shellInfo"
  | "trayLabels"
  | "shellReady"
  | "coreLogTail"
  | "onDeepLink"
  | "deepLinkTake"
  | "onUiUpdate"
  | "onShellUpdate"
  | "uiState"
>;

export interface BootDeps {
  app: AppState;
  shell: ShellPart & {
    showWindow(): Promise<unknown>;
    uiLog(msg: string): void;
  };
  core: Pick<CoreClient, "coreWire" | "coreStart" | "coreRequest" | "onCoreEvent">;
  page: {
    applyLook(settings: ShellApi.LauncherSettings): void;
    record(kind: string, data: Record<string, unknown>): void;
    toast(kind: ToastKind, title: string, text?: string | null, action?: ToastAction | null, ms?: number | null): number;
    /** The signed-in steps of a player whose sign-in the core kept. */
    signedIn(user: CoreUser, interactive: boolean, screen: string): unknown;
    /** Deep links taken from the shell's queue. */
    links(list: string[]): void;
    /** A newer interface package (or, with null, a withdrawn one). */
    uiOffer(version: string | null): void;
    /** A newer shell build. */
    shellOffer(version: string | null): void;
    /** A plain copy of a store value, fit to save. */
    plain<T>(value: T): T;
    /**
     * True when the page is the window's first load. The shell reloads the page for an interface
     * switch and only then holds a resume value, so a first load shows the window without waiting
     * for `ui_resume`'s answer. False when it cannot be told.
     */
    firstLoad?(): boolean;
    /**
     * Loads the flows the first screen does not need (their push handlers and hooks); the boot
     * waits for them before it starts the core.
     */
    later?(): Promise<unknown>;
    /** Hands a core push other than "coreUpdate" and "shutdown" to its handler. */
    push(name: CorePush, d: unknown): void;
    /** The clients folder's "dirs" answer arrived; `resumed` when the core kept a sign-in. */
    dirsArrived?(dirs: DirsInfo | null, resumed: boolean): unknown;
  };
  clock: {
    /** Milliseconds since the page started. */
    now(): number;
    after(ms: number, cb: () => void): void;
    frame(cb: () => void): void;
    tick(): Promise<void>;
  };
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const text = (v: unknown) => (typeof v === "string" ? v : "");

/** The last `n` lines of a text (a final line feed makes no empty line). */
export function lastLines(all: string, n: number): string {
  const lines = all.replace(/\n$/, "").split("\n");
  return lines.slice(-n).join("\n");
}

export function createBootFlow(deps: BootDeps) {
  const { app, shell, core, page, clock } = deps;
  const log = (msg: string) => shell.uiLog(msg);

  let resumeValue: ResumeValue | null = null;
  let resumeAsked = false;
  let bootOkSent = false;
  let restartRequested = false;
  // The text an expected restart shows once the core process has ended: the player's own
  // restart (a clients folder) keeps saying so whichever of the link's loss and the process's
  // end comes first; an announced one is a restart after an update.
  let restartText = "boot.coreRestart";
  const reported = new Set<string>();
  let kept: InitAnswer | null = null;
  let resumedUser: { user: CoreUser | null } | null = null;
  // The screen the player was on before an interface switch, until the first sign-in goes back.
  let keptScreen: string | null = null;
  let afterRestart: (() => void) | null = null;
  let oldFolder: string | null = null;
  // Each connection gets a number; the steps of an older one stop at their next wait.
  let generation = 0;
  let lastHello: CoreHello | null = null;

  const live = (g: number) => g === generation && app.connected && !app.expectRestart;

  function start() {
    core.coreStart().catch((e: unknown) => log(`backend_start failed: ${failureText(e)}`));
  }

  function bootText(shown: string, failed = false, kind: BootKind | "" = "") {
    if (shown !== app.boot.text || app.screen !== "boot") log(`boot ${failed ? "failed" : "shows"}: ${shown}`);
    if (failed && !reported.has(shown)) {
      reported.add(shown);
      void reportFailure(shown, kind || "core", app.boot.step);
    }
    app.screen = "boot";
    app.boot.text = shown;
    app.boot.failed = failed;
    app.boot.kind = failed ? kind || "core" : "";
    app.boot.progress = null;
  }

  async function reportFailure(error: string, kind: string, step: number) {
    let tail = "";
    try {
      tail = lastLines(text(await shell.coreLogTail()), FAIL_TAIL_LINES);
    } catch {
      // The report goes without the log.
    }
    page.record("boot.fail", { error, kind, step, tail });
  }

  function bootStep(key: string) {
    const i = (BOOT_STEPS as readonly string[]).indexOf(key);
    if (i >= 0) app.boot.step = i;
  }

  function sendTrayLabels() {
    shell.trayLabels(translate("tray.open"), translate("tray.quit")).catch(() => {});
  }

  function serverDown(error: string, kind: BootKind) {
    bootText(translate("boot.serverDown", { error }), true, kind);
  }

  async function reportBootOk(hello: CoreHello) {
    const data: Record<string, unknown> = {
      ms: Math.round(clock.now()),
      link: app.version.link,
      core: app.version.launcher,
      ui: app.version.ui || "built-in",
      shell: app.version.shell,
      java: hello.java,
    };
    try {
      data.sys = await core.coreRequest("sysinfo");
    } catch {
      // Sent without it.
    }
    page.record("boot.ok", data);
  }

  // The steps after "init" for connection `g`. A failed request throws; the callers show it.
  async function afterInitSteps(g: number) {
    const init = kept;
    if (!init) return;
    const links = await core.coreRequest("info.links").catch(() => null);
    if (!live(g)) return;
    if (isObject(links) && app.config) {
      const names: Record<string, string> = {
        vote: "voteURL",
        cabinet: "cabinetURL",
        support: "supportURL",
        discord: "discordURL",
        register: "createAccountURL",
        forgot: "forgotPassURL",
        news: "newsURL",
      };
      for (const [name, member] of Object.entries(names)) {
        const address = links[name];
        if (typeof address === "string" && address) app.config[member] = address;
      }
    }

    const resumed = resumedUser;
    resumedUser = null;
    if (app.offline && !resumed) page.toast("info", translate("offline.title"), translate("offline.text"));

    const folder = app.launcher.updatesDir;
    if (typeof folder === "string" && folder) {
      await core.coreRequest("setUpdatesDir", { path: folder, move: false }).catch(() => null);
      if (!live(g)) return;
    }
    const dirs = await core.coreRequest("dirs").catch(() => null);
    if (!live(g)) return;
    app.dirs = dirs;
    oldFolder = text(dirs?.old) || null;
    await page.dirsArrived?.(dirs, Boolean(resumed?.user));
    if (!live(g)) return;

    const methods = app.methods;
    const name = text(init.selected) || methods.find((m) => m.visible)?.name || methods[0]?.name || "";
    app.method = name;
    if (!init.selected && name) {
      await core.coreRequest("selectAuth", { name });
      if (!live(g)) return;
    }
    app.auth = initialAuth();

    // After an interface switch the player comes back signed in on the screen they were on,
    // whatever "resume" answered: without a kept session the saved sign-in is asked for, as at a
    // normal start.
    const back = keptScreen;
    keptScreen = null;
    if (resumed?.user) {
      await page.signedIn(resumed.user, false, back ?? "home");
      return;
    }
    if (resumed && !back) {
      app.screen = "login";
      return;
    }
    let user: CoreUser;
    try {
      user = await core.coreRequest("tryAuth");
    } catch {
      // No saved sign-in (or it no longer holds): the player signs in.
      if (live(g)) app.screen = "login" satisfies Screen;
      return;
    }
    if (!live(g)) return;
    await page.signedIn(user, false, back ?? "home");
  }

  function failedWhileConnected(g: number, e: unknown) {
    if (app.expectRestart || !app.connected || g !== generation) return;
    serverDown(errorText(failureText(e instanceof Error ? e.message : e)), "down");
  }

  async function onConnected(hello: CoreHello, resumed: boolean) {
    const g = ++generation;
    lastHello = hello;
    app.connected = true;
    app.expectRestart = false;
    restartText = "boot.coreRestart";
    app.version.link = text(hello.link || hello.bridge).trim();
    app.version.launcher = text(hello.launcher);
    if (!bootOkSent) {
      bootOkSent = true;
      void reportBootOk(hello);
    }
    app.boot.step = 6;
    bootText(translate("boot.connecting"));
    try {
      let answer: { init?: InitAnswer; user?: CoreUser | null } | null = null;
      if ((resumed || resumeValue) && !resumeAsked) {
        resumeAsked = true;
        keptScreen = resumeValue && resumeValue.screen !== "login" ? resumeValue.screen : null;
        answer = await core.coreRequest("resume").catch(() => null);
        log(isObject(answer) && answer.init ? "boot: resumed on the running core" : "boot: nothing to resume, a normal start");
        if (!live(g)) return;
      }
      const fromResume = isObject(answer) && isObject(answer.init);
      const init = (fromResume ? answer!.init : await core.coreRequest("init")) as InitAnswer;
      if (!live(g)) return;
      kept = init;
      resumedUser = fromResume ? { user: answer!.user ?? null } : null;
      app.methods = Array.isArray(init.methods) ? init.methods : [];
      app.config = isObject(init.config) ? init.config : null;
      app.offline = init.offline === true;

      const defaultLocale = app.config?.defaultLocale;
      if (typeof app.launcher.locale !== "string" && typeof defaultLocale === "string" && defaultLocale) {
        await switchLocale(defaultLocale);
        if (!live(g)) return;
      }

      if (app.offline) {
        const own = isObject(app.launcher.coreWindow) ? app.launcher.coreWindow.disableOfflineMode : undefined;
        const no = typeof own === "boolean" ? own : app.config?.disableOfflineMode === true;
        serverDown("connect timed out", no ? "offlineNo" : "offline");
        return;
      }
      await afterInitSteps(g);
    } catch (e) {
      failedWhileConnected(g, e);
    }
  }

  const callbacks: CoreCallbacks = {
    connected: (hello, resumed) => void onConnected(isObject(hello) ? hello : {}, resumed),
    disconnected() {
      app.connected = false;
      if (restartRequested) {
        restartRequested = false;
        restartRetry();
      } else if (!app.expectRestart) {
        bootText(translate("boot.disconnected"), true, "core");
      }
    },
    exited(code) {
      if (app.expectRestart) {
        bootText(translate(restartText));
        clock.after(RESTART_START_MS, () => {
          if (!app.connected) start();
        });
      } else if (!app.connected) {
        bootText(translate("boot.exited", { code: code ?? "?" }), true, "core");
      }
    },
    status(key, params) {
      if (app.connected || app.expectRestart || typeof key !== "string") return;
      bootStep(key);
      bootText(translate(key, params));
    },
    progress(p: ShellProgress) {
      if (app.connected || app.screen !== "boot" || !isObject(p)) return;
      app.boot.progress = { done: Number(p.done) || 0, total: Number(p.total) || 0 };
    },
    warning(w: ShellWarning) {
      if (!isObject(w) || typeof w.key !== "string") return;
      page.toast("warn", translate(`warning.${w.key}`, w.params), translate(`warning.${w.key}.text`, w.params));
    },
    error(payload) {
      const code = failureText(payload);
      bootText(errorText(code), true, /java/i.test(code) ? "java" : "core");
    },
  };

  function restartAnnounced(key: string) {
    restartText = "boot.coreRestart";
    app.expectRestart = true;
    bootText(translate(key));
  }

  async function subscribeShellNews() {
    const takeLinks = () =>
      shell
        .deepLinkTake()
        .then((list) => {
          if (Array.isArray(list) && list.length > 0) page.links(list);
        })
        .catch(() => {});
    await shell.onDeepLink(() => void takeLinks()).catch(() => {});
    void takeLinks();
    await shell.onUiUpdate((v) => page.uiOffer(v)).catch(() => {});
    await shell.onShellUpdate((v) => page.shellOffer(v)).catch(() => {});
    shell
      .uiState()
      .then((s) => {
        if (s?.pending) page.uiOffer(s.version ?? null);
      })
      .catch(() => {});
  }

  /** The boot sequence; the root component starts it once. */
  async function boot() {
    log("boot: start");
    // Loaded while the settings come; a failure leaves the flows out, not the boot.
    const later = (page.later?.() ?? Promise.resolve()).catch((e: unknown) =>
      log(`boot: the page's flows could not be loaded: ${failureText(e instanceof Error ? e.message : e)}`),
    );
    const saved = await shell.loadSettings().catch(() => null);
    app.launcher = isObject(saved) ? saved : {};
    log("boot: settings loaded");
    await switchLocale(typeof app.launcher.locale === "string" ? app.launcher.locale : "ru");
    try {
      page.applyLook(app.launcher);
    } catch (e) {
      log(`boot: look failed: ${failureText(e instanceof Error ? e.message : e)}`);
    }
    log("boot: look applied");
    shell
      .shellInfo()
      .then((info) => {
        app.version.shell = text(info?.version);
        app.version.os = text(info?.os);
        app.version.ui = text(info?.ui);
        if (info?.updatedFrom) page.toast("ok", translate("update.done", { version: info.version }));
      })
      .catch(() => {});
    sendTrayLabels();
    await later;
    core.onCoreEvent("coreUpdate", () => restartAnnounced("boot.coreUpdate"));
    core.onCoreEvent("shutdown", () => restartAnnounced("boot.coreRestart"));
    for (const name of CORE_PUSHES) {
      if (name !== "coreUpdate" && name !== "shutdown") core.onCoreEvent(name, (d: unknown) => page.push(name, d));
    }
    await subscribeShellNews();
    bootText(translate("boot.starting"));
    log("boot: starting the core");
    try {
      await core.coreWire(callbacks);
    } catch (e) {
      // No shell to talk to, or it refused the start: a failure the player can retry.
      const t = failureText(e);
      log(`boot: the core could not be started: ${t}`);
      if (!app.connected) bootText(errorText(t), true, "core");
    }
  }

  async function loadResume(): Promise<ResumeValue | null> {
    const r = await shell.uiResume().catch(() => null);
    resumeValue = isObject(r) && typeof r.screen === "string" ? { screen: r.screen } : null;
    return resumeValue;
  }

  /** The root component's mount: the window, `shell_ready`, then the boot (not awaited). */
  async function mount() {
    await clock.tick();
    const resumed = loadResume();
    // The reveal's frame and timer run from here, while the shell answers.
    const revealed = revealWindow({
      show: () => shell.showWindow(),
      ready: () => shell.shellReady(),
      log,
      frame: clock.frame,
      after: clock.after,
      // A round trip to the shell (6 ms of the start, measured) that a first load can skip.
      wanted: page.firstLoad?.() ? Promise.resolve(true) : resumed.then((r) => r === null),
    });
    if (await resumed) {
      // The shell kept the window shown across the switch.
      log("page after an interface switch");
      shell.shellReady().catch((e: unknown) => log(`shell_ready failed: ${failureText(e)}`));
    }
    // The boot's first requests go to the shell after the window's.
    void revealed.then(boot);
  }

  function retryBoot() {
    app.boot.step = 0;
    bootText(translate("boot.starting"));
    start();
    // The shell starts nothing while a core runs; a connected core whose server was down or whose
    // requests failed goes through the connection steps again instead.
    if (app.connected && lastHello) void onConnected(lastHello, false);
  }

  function afterInit() {
    const g = generation;
    return afterInitSteps(g).catch((e: unknown) => failedWhileConnected(g, e));
  }

  function goOffline() {
    app.boot.failed = false;
    return afterInit();
  }

  function restartRetry(n = 0) {
    start();
    if (app.connected || n >= RESTART_TRIES - 1) return;
    clock.after(RESTART_EVERY_MS, () => {
      if (!app.connected) restartRetry(n + 1);
    });
  }

  function restartForFolder(action: (() => void) | null) {
    afterRestart = action;
    restartRequested = true;
    restartText = "boot.restarting";
    app.expectRestart = true;
    bootText(translate("boot.restarting"));
    core.coreRequest("quit").catch(() => {});
  }

  /** Saves the launcher settings; the promise settles once the shell has them, failed or not. */
  function persist(): Promise<void> {
    return shell.saveSettings(page.plain(app.launcher)).then(
      () => {},
      () => {},
    );
  }

  // The core names the sign-in methods in the language saved in the settings, read when it
  // answers "init". After a switch it is asked again and the names of the methods the page knows
  // are taken from its answer; the methods, the chosen one and a sign-in under way stay as they are.
  let renaming = 0;
  async function renameMethods() {
    if (!app.connected || app.expectRestart || app.methods.length === 0) return;
    const asked = ++renaming;
    const g = generation;
    const answer = await core.coreRequest("init").catch(() => null);
    if (asked !== renaming || g !== generation || !isObject(answer) || !Array.isArray(answer.methods)) return;
    const names = new Map<string, unknown>();
    for (const m of answer.methods) if (isObject(m) && typeof m.name === "string") names.set(m.name, m.displayName);
    app.methods = app.methods.map((m) => {
      const shown = names.get(m.name);
      return typeof shown === "string" && shown !== m.displayName ? { ...m, displayName: shown } : m;
    });
  }

  async function changeLocale(code: string) {
    await switchLocale(code);
    app.launcher.locale = code;
    const saved = persist();
    sendTrayLabels();
    await saved;
    await renameMethods();
  }

  return {
    mount,
    boot,
    bootText,
    bootStep,
    onConnected,
    afterInit,
    retryBoot,
    goOffline,
    restartForFolder,
    restartRetry,
    loadResume,
    persist,
    changeLocale,
    /** Whether the page was reloaded by an interface switch. */
    resumedAfterSwitch: () => resumeValue !== null,
    /** Keeps one action for 1.5 s after the profiles of the next sign-in arrived. */
    onceHome(action: () => void) {
      afterRestart = action;
    },
    /** The kept after-restart action, handed over once (the sign-in runs it). */
    takeAfterRestart() {
      const action = afterRestart;
      afterRestart = null;
      return action;
    },
    /** The old clients folder that "dirs" named at the last connection. */
    oldFolder: () => oldFolder,
  };
}

export type BootFlow = ReturnType<typeof createBootFlow>;
