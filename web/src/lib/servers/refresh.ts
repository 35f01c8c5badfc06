// Keeping the server list current while a player is signed in: profiles, pings, the servers'
// states, statistics, the core's info bundle and the client fingerprints, driven by a five-second
// tick and a catch-up when the window gets the focus. Everything runs on the page's one thread;
// each flow checks the guard again after every wait.
import type { AppState } from "../app.svelte";
import type { CoreAnswer, CoreMethod, CoreParams, InfoAll, PingAnswer, Profile } from "../protocol";
import type { ToastAction } from "../ui/toast-timer";
import { servers } from "./status";

type Request = <M extends CoreMethod>(method: M, params: CoreParams<M>) => Promise<CoreAnswer<M>>;

export const TICK_MS = 5000;
export const PROFILES_EVERY_MS = 15_000;
export const PING_EVERY_MS = 30_000;
export const INFO_EVERY_MS = 600_000;
export const LAUNCHER_EVERY_MS = 1_800_000;
export const FOCUS_PING_MS = 10_000;
export const FOCUS_INFO_MS = 180_000;
export const RETRY_MS = 4000;
export const UPDATE_TOAST_MS = 20_000;
const AFTER_LAUNCH = ["tray", "minimize", "close", "keep"];
/** The info bundle's page links and the config members they set. */
const LINK_MEMBERS: Record<string, string> = {
  vote: "voteURL",
  cabinet: "cabinetURL",
  support: "supportURL",
  discord: "discordURL",
  register: "createAccountURL",
  forgot: "forgotPassURL",
  news: "newsURL",
};

export interface UpdateWaiting {
  print: string;
  bytes: number;
  files: number;
  approx: boolean;
}

export interface RefreshDeps {
  app: AppState;
  request: Request;
  /** Milliseconds of a monotonic clock. */
  now(): number;
  /** Runs `cb` every `ms`; answers the function that stops it. */
  every(ms: number, cb: () => void): () => void;
  after(ms: number, cb: () => void): void;
  /** Calls `cb` on every window focus and page visibility change; answers the unsubscribe. */
  onFocus(cb: () => void): () => void;
  visible(): boolean;
  focused(): boolean;
  log(line: string): void;
  toast(kind: "info" | "warn", title: string, text?: string | null, action?: ToastAction | null, ms?: number | null): number;
  dropToast(id: number): void;
  tr(key: string, params?: Record<string, unknown>): string;
  formatSize(bytes: number): string;
  /** Saves the launcher settings whole. */
  persist(): void;
  closeWin(): void;
  notify(title: string, body: string, link: string): void;
  /** Hooks of later flows, each optional. */
  install?(p: Profile): void;
  telemetry?(): void;
  checkLauncherUpdate?(): void;
  applyTheme?(theme: string | null): void;
  scheduleNotices?(): void;
  clearNotices?(): void;
  showHeld?(): void;
}

const same = (a: unknown, b: unknown): boolean => JSON.stringify(a ?? {}) === JSON.stringify(b ?? {});
const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const message = (e: unknown): string => (e instanceof Error ? e.message : String(e));
const players = (p: PingAnswer): string => (Array.isArray(p.players) ? p.players.join(",") : "");

export function createRefresh(deps: RefreshDeps) {
  const { app } = deps;
  const fails = new Map<string, number>();
  const failedPrints = new Map<string, string>();
  const updateToasts = new Map<string, number>();
  let pollStates = false;
  let lastProfiles = -Infinity;
  let lastPing = 0;
  let lastInfo = 0;
  let lastLauncher = 0;
  let detecting = false;
  let backup: Record<string, unknown> | null = null;
  let stopTimer: (() => void) | null = null;
  let stopFocus: (() => void) | null = null;

  /** Signed in, online, connected, and no core restart on its way. */
  const ready = () => app.user !== null && !app.offline && app.connected && !app.expectRestart;
  const settingsMap = (key: string): Record<string, string> => {
    const v = app.launcher[key];
    return isObject(v) ? (v as Record<string, string>) : {};
  };
  /** The open client window holds optional-mod changes the core has not saved yet. */
  const modsPending = () => app.win?.kind === "client" && Boolean(app.settings?.optionalsChanged);

  async function ping(p: Profile): Promise<void> {
    const uuid = p.uuid;
    try {
      const answer = await deps.request("ping", { uuid });
      fails.set(uuid, 0);
      const old = app.pings[uuid] as PingAnswer | "off" | undefined;
      const unchanged = isObject(old) && old.online === answer.online && old.max === answer.max && players(old as PingAnswer) === players(answer);
      if (!unchanged) app.pings[uuid] = answer;
    } catch {
      const n = (fails.get(uuid) ?? 0) + 1;
      fails.set(uuid, n);
      const old = app.pings[uuid];
      if (old === undefined || old === "off" || n >= 2) app.pings[uuid] = "off";
    }
  }

  async function pingAll(): Promise<void> {
    lastPing = deps.now();
    await Promise.all(app.profiles.filter((p) => p.address).map((p) => ping(p)));
    if (!pollStates) return;
    try {
      const states = await deps.request("info.states", {});
      if (isObject(states) && !same(states, app.states)) app.states = states;
    } catch {
      // The last states stay.
    }
  }

  async function refreshProfiles(force = false): Promise<boolean> {
    if (!app.user || !app.connected || app.game || modsPending()) return false;
    const t = deps.now();
    if (!force && t - lastProfiles < PROFILES_EVERY_MS) return false;
    lastProfiles = t;
    let list: Profile[];
    try {
      list = await deps.request("profiles", {});
    } catch {
      return false;
    }
    if (!Array.isArray(list)) return false;
    const before = new Map(app.profiles.map((p) => [p.uuid, p]));
    const now = new Set(list.map((p) => p.uuid));
    app.profiles = list;
    for (const p of list) if (!before.has(p.uuid) && p.address) void ping(p);
    for (const [uuid, p] of before) {
      if (now.has(uuid)) continue;
      deps.toast("warn", deps.tr("server.gone"), p.name);
      if (app.win?.kind === "client" && app.win.uuid === uuid) deps.closeWin();
      if (app.launcher.favourite === uuid) {
        delete app.launcher.favourite;
        deps.persist();
      }
    }
    return true;
  }

  async function loadStats(retry = true): Promise<void> {
    app.statsFailed = false;
    try {
      app.stats = await deps.request("stats", {});
    } catch {
      if (retry && app.user) deps.after(RETRY_MS, () => void loadStats(false));
      else {
        app.stats = null;
        app.statsFailed = true;
      }
    }
  }

  /** Applies the bundle's page links to the config (only known keys with an address). */
  function applyLinks(links: unknown) {
    if (!isObject(links) || !app.config) return;
    for (const [key, member] of Object.entries(LINK_MEMBERS)) {
      const address = links[key];
      if (typeof address === "string" && address) app.config[member] = address;
    }
  }

  /** Saves a launcher setting when its new value differs (missing counts as empty). */
  function keep(key: string, value: unknown) {
    if (same(app.launcher[key], value)) return;
    app.launcher[key] = value;
    deps.persist();
  }

  function applyRest(b: Partial<InfoAll>) {
    if (isObject(b.backup)) backup = b.backup;
    if (isObject(b.window)) {
      const w: Record<string, unknown> = {};
      if (typeof b.window.disableOfflineMode === "boolean") w.disableOfflineMode = b.window.disableOfflineMode;
      if (typeof b.window.defaultAfterLaunch === "string" && AFTER_LAUNCH.includes(b.window.defaultAfterLaunch)) {
        w.defaultAfterLaunch = b.window.defaultAfterLaunch;
      }
      keep("coreWindow", w);
    }
    if (isObject(b.looks)) keep("coreLooks", b.looks);
    pollStates = Object.hasOwn(b, "states") && b.states !== undefined;
    const states = isObject(b.states) ? b.states : {};
    if (!same(states, app.states)) app.states = states;
    const theme = isObject(b.theme) && b.theme.on && typeof b.theme.attr === "string" ? b.theme.attr : null;
    if (theme !== app.coreTheme) {
      app.coreTheme = theme;
      deps.applyTheme?.(theme);
    }
    if (isObject(b.prints) && !same(b.prints, app.prints)) app.prints = b.prints as Record<string, string>;
    app.notices = Array.isArray(b.notices) ? b.notices : [];
    deps.scheduleNotices?.();
    deps.after(RETRY_MS, () => void checkClientUpdates());
  }

  async function loadInfo(retry = true): Promise<void> {
    app.newsFailed = false;
    app.news = null;
    lastInfo = deps.now();
    let b: InfoAll;
    try {
      b = await deps.request("info.all", {});
    } catch {
      if (retry && app.user) deps.after(RETRY_MS, () => void loadInfo(false));
      else app.newsFailed = true;
      return;
    }
    if (Array.isArray(b.news)) app.news = b.news;
    else app.newsFailed = true;
    app.reminders = Array.isArray(b.reminders) ? b.reminders : [];
    app.sizes = isObject(b.sizes) ? b.sizes : {};
    applyLinks(b.links);
    applyRest(b);
  }

  async function watchPrints(): Promise<void> {
    if (!app.user || app.offline) return;
    try {
      const prints = await deps.request("prints.watch", {});
      if (isObject(prints) && !same(prints, app.prints)) {
        app.prints = prints;
        deps.after(500, () => void checkClientUpdates());
      }
    } catch {
      // Asked again on the next refresh.
    }
  }

  async function backgroundRefresh(): Promise<void> {
    lastInfo = deps.now();
    try {
      const b = await deps.request("info.all", {});
      if (Array.isArray(b.news) && !same(b.news, app.news)) {
        app.news = b.news;
        app.newsFailed = false;
      }
      if (Array.isArray(b.reminders) && !same(b.reminders, app.reminders)) app.reminders = b.reminders;
      if (isObject(b.sizes) && !same(b.sizes, app.sizes)) app.sizes = b.sizes;
      applyLinks(b.links);
      applyRest(b);
    } catch {
      // Background work fails silently; the next round tries again.
    }
    try {
      const stats = await deps.request("stats", {});
      if (!same(stats, app.stats)) {
        app.stats = stats;
        app.statsFailed = false;
      }
    } catch {
      // As above.
    }
    await watchPrints();
  }

  function dropUpdate(uuid: string) {
    if (uuid in app.updates) delete app.updates[uuid];
    const id = updateToasts.get(uuid);
    if (id !== undefined) {
      updateToasts.delete(uuid);
      deps.dropToast(id);
    }
  }

  /** The client's fingerprint counts as seen: no update waits for it any more. */
  function acceptPrint(uuid: string, print: string): void {
    dropUpdate(uuid);
    const prints = settingsMap("prints");
    if (prints[uuid] === print) return;
    app.launcher.prints = { ...prints, [uuid]: print };
    deps.persist();
  }

  /** A deleted client: its waiting update and its accepted fingerprint are gone. */
  function forgetClient(uuid: string): void {
    dropUpdate(uuid);
    const prints = { ...settingsMap("prints") };
    delete prints[uuid];
    app.launcher.prints = prints;
    deps.persist();
  }

  function offerUpdate(p: Profile, u: UpdateWaiting) {
    const notified = settingsMap("notified");
    if (notified[p.uuid] === u.print) return;
    app.launcher.notified = { ...notified, [p.uuid]: u.print };
    deps.persist();
    const text = u.bytes > 0 ? deps.tr("notify.updText", { size: (u.approx ? "≈" : "") + deps.formatSize(u.bytes) }) : deps.tr("notify.updTextNoSize");
    const title = deps.tr("notify.updTitle", { name: p.name });
    if (deps.visible() && deps.focused()) {
      const action: ToastAction = { label: deps.tr("card.update"), kind: "go", run: () => deps.install?.(p) };
      updateToasts.set(p.uuid, deps.toast("info", title, text, action, UPDATE_TOAST_MS));
    } else {
      deps.notify(title, text, `halvoren://open/${p.uuid}`);
    }
  }

  async function checkClientUpdates(): Promise<void> {
    if (detecting || !ready() || app.game) return;
    detecting = true;
    try {
      for (const p of servers(app)) {
        if (!ready() || app.game) break;
        const uuid = p.uuid;
        if (p.installed === false) {
          dropUpdate(uuid);
          continue;
        }
        const current = app.prints[uuid];
        if (!current) continue;
        const accepted = settingsMap("prints")[uuid];
        if (current === accepted) {
          dropUpdate(uuid);
          continue;
        }
        if (accepted === undefined) {
          acceptPrint(uuid, current);
          continue;
        }
        const waiting = app.updates[uuid] as UpdateWaiting | undefined;
        if (waiting?.print === current || failedPrints.get(uuid) === current) continue;
        let answer;
        try {
          answer = await deps.request("update.check", { uuid });
        } catch (e) {
          const text = message(e);
          if (text === "busy") break;
          failedPrints.set(uuid, current);
          deps.log(`update check of ${p.name} failed: ${text}`);
          continue;
        }
        if (answer.installed === false) {
          app.profiles = app.profiles.map((x) => (x.uuid === uuid ? { ...x, installed: false } : x));
          dropUpdate(uuid);
          continue;
        }
        if (!answer.files) {
          acceptPrint(uuid, current);
          continue;
        }
        const u: UpdateWaiting = { print: current, bytes: answer.bytes || 0, files: answer.files, approx: Boolean(answer.approx) };
        app.updates[uuid] = u;
        offerUpdate(p, u);
      }
    } finally {
      detecting = false;
    }
  }

  function tick(): void {
    if (!ready()) return;
    deps.telemetry?.();
    const t = deps.now();
    if (deps.visible() && t - lastPing >= PING_EVERY_MS) void pingAll();
    if (t - lastInfo >= INFO_EVERY_MS) void backgroundRefresh();
    if (t - lastLauncher >= LAUNCHER_EVERY_MS) {
      lastLauncher = t;
      deps.checkLauncherUpdate?.();
    }
  }

  function focusCatchUp(): void {
    if (!deps.visible() || !deps.focused()) return;
    deps.showHeld?.();
    if (!ready()) return;
    const t = deps.now();
    if (t - lastPing > FOCUS_PING_MS) void pingAll();
    if (t - lastInfo > FOCUS_INFO_MS) void backgroundRefresh();
  }

  /** Starts the background work of a signed-in player (called once the sign-in completes). */
  function tickStart(): void {
    tickStop(false);
    const t = deps.now();
    lastPing = t;
    lastInfo = t;
    // The first launcher check comes a minute after the start.
    lastLauncher = t - (LAUNCHER_EVERY_MS - 60_000);
    stopTimer = deps.every(TICK_MS, tick);
    stopFocus = deps.onFocus(focusCatchUp);
  }

  /** Stops it again (sign-out): also clears the notices scheduled and held back. */
  function tickStop(clear = true): void {
    stopTimer?.();
    stopFocus?.();
    stopTimer = stopFocus = null;
    if (clear) deps.clearNotices?.();
  }

  /** The server the player looks at; remembered unless a run other than a download is on. */
  function choose(p: Profile): void {
    const g = app.game;
    if (g && !(g.kind === "install" && g.state === "dl")) return;
    keep("lastProfile", p.uuid);
  }

  const launching = () => app.game !== null && (app.game.state === "launch" || app.game.state === "run");

  function favourite(): Profile | null {
    return app.profiles.find((p) => p.uuid === app.launcher.favourite) ?? null;
  }

  /** Makes the server the favourite, or clears it when it already was; not while a game runs. */
  function toggleFavourite(p: Profile): void {
    if (launching()) return;
    if (app.launcher.favourite === p.uuid) delete app.launcher.favourite;
    else app.launcher.favourite = p.uuid;
    deps.persist();
  }

  /** The "profiles" push: taken while signed in and no run exists. */
  function profilesPushed(list: Profile[]): void {
    if (app.user && !app.game && Array.isArray(list)) app.profiles = list;
  }

  /** The "prints" push: the core's fingerprints changed. */
  function printsPushed(prints: Record<string, string>): void {
    if (!app.user) return;
    deps.log("resync: new fingerprints from the LaunchServer");
    void refreshProfiles(true);
    if (isObject(prints) && !same(prints, app.prints)) {
      app.prints = prints;
      deps.after(500, () => void checkClientUpdates());
    }
  }

  return {
    refreshProfiles,
    ping,
    pingAll,
    loadStats,
    loadInfo,
    backgroundRefresh,
    watchPrints,
    checkClientUpdates,
    acceptPrint,
    forgetClient,
    tick,
    focusCatchUp,
    tickStart,
    tickStop,
    profilesPushed,
    printsPushed,
    choose,
    favourite,
    toggleFavourite,
    /** The backup policy of the last info bundle, for client deletions and restores. */
    backup: () => backup,
  };
}

export type Refresh = ReturnType<typeof createRefresh>;
