// The game flow bound to the page's store, core and shell. The clients-folder check and the
// backups arrive from other flows through `gameHooks`; until they are there the backup calls do
// nothing. The after-launch choice is the settings' own rule over what the store holds.
import { app, toast } from "../app.svelte";
import { coreRequest } from "../core";
import { errorText } from "../i18n/messages";
import { cuePet } from "../pet/cue";
import { notifyOS } from "../notify/notify";
import { effectiveAfterLaunch, type NotifyGroup } from "../settings/keys";
import type { Profile } from "../protocol";
import { hooks, registerPush } from "../root/registry";
import { refreshHooks, acceptPrint, checkClientUpdates, choose, loadStats, refreshProfiles } from "../servers/page";
import * as shell from "../shell";
import { newUuid } from "../telemetry/crash";
import { recordEvent } from "../telemetry/queue";
import { redactText } from "../telemetry/redact";
import { tr } from "../ui/texts";
import { createGame } from "./run";

/** What later flows lend the game flow; each is optional. */
export const gameHooks: {
  /**
   * The clients folder check of the settings (may ask where clients go); false stops the run. A
   * choice that restarts the core calls `again` afterwards, the operation that asked.
   */
  ensureFolder?: (p: Profile, again: (p: Profile) => unknown) => Promise<boolean>;
  /** Whether the client is being reinstalled. */
  reinstalling?: (uuid: string) => boolean;
  backupBeforeUpdate?: (p: Profile) => Promise<void>;
  offerRestore?: (p: Profile) => void;
} = {};

export const game = createGame({
  app,
  request: (method, params) => (coreRequest as unknown as (m: string, p: unknown) => Promise<unknown>)(method, params),
  now: () => Date.now(),
  after(ms, cb) {
    const t = setTimeout(cb, ms);
    return () => clearTimeout(t);
  },
  tr,
  errorText,
  toast: (kind, title, text, action) => void toast(kind, title, text, action),
  record: (kind, data, options, blob) => recordEvent(kind, data, options, blob),
  redact: redactText,
  newUuid: () => newUuid(),
  cuePet,
  inFront: () => document.visibilityState === "visible" && document.hasFocus(),
  notify: (group, title, text, link) => void notifyOS(group as NotifyGroup, title, text, link),
  os: () => app.version.os,
  gameWindow: (pid, ms) => shell.gameWindow(pid, ms) as Promise<string>,
  gameWindowCancel: () => shell.gameWindowCancel(),
  toTray: () => shell.toTray(),
  showWindow: () => shell.showWindow(),
  minimize: () => shell.win.minimize(),
  quitApp: () => shell.quitApp(),
  winProgress: (state, value) => shell.winProgress(state, value),
  copy: (text) => navigator.clipboard.writeText(text),
  ensureFolder: (p, again) => gameHooks.ensureFolder?.(p, again) ?? Promise.resolve(true),
  reinstalling: (uuid) => gameHooks.reinstalling?.(uuid) ?? false,
  backupBeforeUpdate: (p) => gameHooks.backupBeforeUpdate?.(p) ?? Promise.resolve(),
  offerRestore: (p) => gameHooks.offerRestore?.(p),
  acceptPrint,
  checkClientUpdates: () => void checkClientUpdates(),
  refreshProfiles: (force) => void refreshProfiles(force),
  loadStats: () => void loadStats(),
  choose,
  afterChoice: () => effectiveAfterLaunch(app.launcher, app.config?.defaultAfterLaunch),
  log: (line) => void shell.uiLog(line),
  ramShown: (uuid) => (app.win?.kind === "client" && app.win.uuid === uuid ? Number(app.settings?.ramMb ?? 0) || 0 : null),
});

export const {
  install, play, cancelDownload, canCancelLaunch, armCancel, armStop, dropGame, toggleLog, copyLog, logLinesNow, busyText,
} = game;

hooks.syncTaskbar = () => game.syncTaskbar();
hooks.windowHidden = () => game.windowHidden();
refreshHooks.install = (p) => void game.install(p);
registerPush("phase", (d) => game.onPhase(d));
registerPush("stage", (d) => game.onStage(d));
registerPush("progress", (d) => game.onProgress(d));
registerPush("downloadFailed", (d) => game.onDownloadFailed(d));
registerPush("output", (d) => game.onOutput(d));
registerPush("game", (d) => game.onGame(d));
