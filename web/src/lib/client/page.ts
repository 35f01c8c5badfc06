// The client window's operations bound to the page's store and core, and its registration as
// the window "client".
import { app, ask, confirm, toast } from "../app.svelte";
import { formatSize } from "../i18n/format";
import { hooks } from "../root/registry";
import { refresh, request } from "../servers/page";
import { openFolder, pickOpen, pickSave, telemetryAdd } from "../shell";
import { getLocale } from "../i18n/locale";
import { tr } from "../ui/texts";
import { busyText, gameHooks, install } from "../game/page";
import { createArchive } from "./archive";
import { createBackups } from "./backups";
import { createClientOps } from "./ops";
import { createRemove } from "./remove";
import type { Profile } from "../protocol";

export const ops = createClientOps({ app, request, toast: (k, title, text) => void toast(k, title, text), tr });

/**
 * What other flows lend the client window: the install of the game lifecycle, and the restore of
 * what a reinstall kept (the backups bring it).
 */
export const clientHooks: {
  install?: (p: Profile) => Promise<boolean>;
  restore?: (p: Profile, kept: { settings: boolean; keep: string[] }) => Promise<void>;
} = { install: (p) => install(p) };

const busyRun = () => {
  const g = app.game;
  return g !== null && g.state !== "fail" && g.state !== "crash";
};

export const remove = createRemove({
  request,
  ask,
  toast: (k, title, text) => void toast(k, title, text),
  tr,
  formatSize,
  record: (kind, data) => void telemetryAdd({ id: crypto.randomUUID(), ts: Date.now(), kind, data }).catch(() => {}),
  backup: refresh.backup,
  forget(p) {
    app.profiles = app.profiles.map((x) => (x.uuid === p.uuid ? { ...x, installed: false } : x));
    refresh.forgetClient(p.uuid);
    void refresh.refreshProfiles(true);
  },
  busyRun,
  busyText: () => tr("game.busy"),
  install: (p) => clientHooks.install?.(p) ?? Promise.resolve(false),
  restore: (p, kept) => clientHooks.restore?.(p, kept) ?? Promise.resolve(),
});

// While a reinstall's install runs, the game flow lets the client through the folder gate and
// makes no first-install offer for it.
gameHooks.reinstalling = (uuid) => remove.reinstalling(uuid);

hooks.loadClientSettings = (uuid) => ops.loadClientSettings(uuid);

// The backups, transfer, export and import of the "game" tab, bound to the page.
const record = (kind: string, data: Record<string, unknown>) =>
  void telemetryAdd({ id: crypto.randomUUID(), ts: Date.now(), kind, data }).catch(() => {});
const settingsFor = (uuid: string, s: unknown) => {
  if (app.win?.kind === "client" && app.win.uuid === uuid && s && typeof s === "object") app.settings = s as Record<string, unknown>;
};
const runsHere = (uuid: string) => {
  const g = app.game;
  return g !== null && g.uuid === uuid && ["dl", "launch", "run"].includes(String(g.state));
};

export const backups = createBackups({
  request,
  confirm,
  toast: (k, title, text, action, ms) => void toast(k, title, text, action, ms),
  tr,
  locale: () => getLocale(),
  record,
  backup: refresh.backup,
  settingsFor,
  busy: runsHere,
  busyText: () => busyText(),
});

export const archive = createArchive({
  request,
  toast: (k, title, text, action, ms) => void toast(k, title, text, action, ms),
  tr,
  record,
  withBackup: backups.withBackup,
  undoAction: backups.undoAction,
  settingsFor,
  pickSave,
  pickOpen,
  openFolder,
  now: () => new Date(),
});

gameHooks.backupBeforeUpdate = (p) => backups.backupBeforeUpdate(p);
gameHooks.offerRestore = (p) => void backups.offerRestore(p);
clientHooks.restore = (p, kept) => backups.restoreKept(p, kept);
