// The settings flows bound to the page's store, core and shell, and their places in the root: the
// settings and console screens, the core log and support windows, the folder-choice slot, the
// "console" and "progress" pushes and the console's close on leaving.
import { app, ask, plain, toast } from "../app.svelte";
import { coreRequest } from "../core";
import { translate } from "../i18n/messages";
import { hooks, page, registerPush } from "../root/registry";
import * as shell from "../shell";
import { confirm } from "../app.svelte";
import { showFolder } from "../folder-open";
import { gameHooks } from "../game/page";
import { refresh } from "../servers/page";
import { createAnnihilate } from "./annihilate";
import { createConsole } from "./console";
import { createFolders, type FolderDeps } from "./folders";
import { failText } from "./settings.svelte";
import { createStorage } from "./storage";

function record(kind: string, data: Record<string, unknown>) {
  const event = { id: crypto.randomUUID(), ts: Date.now(), kind, data: plain(data) };
  shell.telemetryAdd(event).catch(() => {});
}

/** The install, launch or game that keeps the launcher busy, as the text that says so; else null. */
function busyText(): string | null {
  const g = app.game;
  const state = g?.state;
  if (state !== "dl" && state !== "launch" && state !== "run") return null;
  const name = typeof g?.name === "string" ? g.name : "";
  return translate(state === "dl" ? "busy.download" : "busy.game", { name });
}

const deps: FolderDeps = {
  app,
  request: coreRequest,
  persist: () => page.persist(),
  record,
  toast,
  tr: translate,
  failText,
  onceHome: (action) => page.onceHome(action),
  restartForFolder: (action) => page.restartForFolder(action),
  pickFolder: shell.pickFolder,
  showFolder: (path) => showFolder(path),
  ask,
  dismissConfirm: () => app.confirm?.resolve(false, {}),
  refreshProfiles: () => hooks.refreshProfiles?.(true),
  gameBusy: () => busyText() !== null,
  backupPolicy: () => refresh.backup(),
  forgetClient: (uuid) => refresh.forgetClient(uuid),
};

export const folders = createFolders(deps);
export const storage = createStorage(deps, folders);
export const { rememberOldFolder, carryOverOldFolder, openUpdatesFolder, changeUpdatesFolder, resetUpdatesFolder, deleteAllClients, pickPlace } =
  folders;
export const { ensureFolder } = storage;

export const { openConsole, consoleExec, closeConsole, pushed: consolePushed } = createConsole({
  app,
  request: coreRequest,
  failText,
  go: (screen) => page.go(screen),
});

export const annihilate = createAnnihilate({
  app,
  request: coreRequest,
  confirm,
  tr: translate,
  toast,
  log: (line) => void shell.uiLog(line),
  failText,
  bootText: (text, failed, kind) => page.bootText(text, failed, kind),
  shellAnnihilate: shell.annihilate,
  busyText,
});

registerPush("console", consolePushed);
hooks.closeConsole = closeConsole;
// The game asks before the first install where clients go, and reads the after-launch choice here.
// (The core's "progress" push is the game flow's; it also follows a clients folder move.)
gameHooks.ensureFolder = (p, again) => ensureFolder(p, again);
hooks.dirsArrived = async (dirs, resumed) => {
  folders.rememberOldFolder(dirs);
  if (!resumed) await folders.carryOverOldFolder();
};
