// The background refresh bound to the page's store, core and shell. The sign-in flow calls
// `tickStart` when a player is signed in and `tickStop` on sign-out.
import { app, dropToast, toast } from "../app.svelte";
import { coreRequest } from "../core";
import { formatSize } from "../i18n/format";
import { hooks, page, registerPush } from "../root/registry";
import { uiLog } from "../shell";
import { notifyOS } from "../notify/notify";
import { tr } from "../ui/texts";
import type { CoreAnswer, CoreMethod, CoreParams, Profile } from "../protocol";
import { createRefresh, type RefreshDeps } from "./refresh";
import { signedInWork } from "../login/login.svelte";
import { telemetryTick } from "../telemetry/queue";

type Lent = "install" | "telemetry" | "checkLauncherUpdate" | "scheduleNotices" | "clearNotices" | "showHeld";
/** What later flows lend the refresh: the install, telemetry uploads, the launcher check, notices. */
export const refreshHooks: Partial<Pick<RefreshDeps, Lent>> = {};

/** A core request with its parameters always given. */
export const request = <M extends CoreMethod>(m: M, p: CoreParams<M>): Promise<CoreAnswer<M>> =>
  (coreRequest as unknown as (m: M, p: CoreParams<M>) => Promise<CoreAnswer<M>>)(m, p);

export const refresh = createRefresh({
  app,
  request,
  now: () => performance.now(),
  every(ms, cb) {
    const t = setInterval(cb, ms);
    return () => clearInterval(t);
  },
  after: (ms, cb) => void setTimeout(cb, ms),
  onFocus(cb) {
    window.addEventListener("focus", cb);
    document.addEventListener("visibilitychange", cb);
    return () => {
      window.removeEventListener("focus", cb);
      document.removeEventListener("visibilitychange", cb);
    };
  },
  visible: () => document.visibilityState === "visible",
  focused: () => document.hasFocus(),
  log: (line) => void uiLog(line),
  toast: (kind, title, text, action, ms) => toast(kind, title, text, action, ms),
  dropToast,
  tr,
  formatSize,
  persist: () => page.persist(),
  closeWin: () => page.closeWin(),
  notify: (title, body, link) => void notifyOS("update", title, body, link),
  applyTheme: (theme) => page.coreThemeAnnounced(theme),
  install: (p: Profile) => refreshHooks.install?.(p),
  telemetry: () => refreshHooks.telemetry?.(),
  checkLauncherUpdate: () => refreshHooks.checkLauncherUpdate?.(),
  scheduleNotices: () => refreshHooks.scheduleNotices?.(),
  clearNotices: () => refreshHooks.clearNotices?.(),
  showHeld: () => refreshHooks.showHeld?.(),
});

export const {
  tickStart,
  tickStop,
  refreshProfiles,
  loadStats,
  loadInfo,
  pingAll,
  checkClientUpdates,
  acceptPrint,
  forgetClient,
  choose,
  favourite,
  toggleFavourite,
} = refresh;

hooks.refreshProfiles = (force) => refreshProfiles(force);
registerPush("profiles", (d) => refresh.profilesPushed(d));
registerPush("prints", (d) => refresh.printsPushed(d));

// The signed-in steps start the server states, statistics and the info bundle, then the tick that
// keeps them current and carries the telemetry uploads; the sign-out stops it.
signedInWork.push({
  start() {
    // Pings and server states first, so the cards show who is online at once, not after the
    // tick's first half minute.
    void pingAll();
    void loadStats();
    void loadInfo();
    tickStart();
  },
  stop: () => tickStop(),
});
refreshHooks.telemetry = telemetryTick;
