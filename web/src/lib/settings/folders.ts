// The clients folder: remembering an older launcher's folder and carrying it over, asking for a
// folder before the first install, changing it (with or without moving the clients), going back to
// the default one, opening it and deleting every client in it. Everything it touches comes in
// through `FolderDeps`, so the tests drive it with fakes.
import type { AppState } from "../app.svelte";
import type { CoreClient } from "../core";
import type { DirsInfo, Profile } from "../protocol";
import type { AskAnswer, ConfirmRequest } from "../ui/confirm";
import type { ToastKind } from "../ui/toast-timer";
import { holdsClients, readPlace, type Place } from "./places";

export interface FolderDeps {
  app: AppState;
  request: CoreClient["coreRequest"];
  persist(): void;
  record(kind: string, data: Record<string, unknown>): void;
  toast(kind: ToastKind, title: string, text?: string | null, action?: null, ms?: number | null): number;
  tr(key: string, params?: Record<string, unknown>): string;
  failText(e: unknown): string;
  /** Keeps an action for after the next sign-in. */
  onceHome(action: () => void): void;
  restartForFolder(action: (() => void) | null): void;
  pickFolder(title: string): Promise<string | null>;
  /** Opens a folder in the file manager, telling the player when it cannot. */
  showFolder(path: string): Promise<void>;
  ask(request: ConfirmRequest): Promise<AskAnswer>;
  /** The one open confirmation, answered "no" (the move dialog's extra button uses it). */
  dismissConfirm(): void;
  refreshProfiles(): Promise<unknown> | unknown;
  /** Whether a game or an install runs. */
  gameBusy(): boolean;
  /** The core's backup policy, when it announced one. */
  backupPolicy(): unknown;
  /** A deleted client is forgotten: its waiting update offer and its accepted fingerprint go. */
  forgetClient(uuid: string): void;
}

/** Shown for 12 s after the next sign-in when an old launcher's folder was taken over. */
export const CARRIED_MS = 12_000;
/** The stores that deleting all clients can keep, and whether each is kept by default. */
export const KEEP_STORES: ReadonlyArray<[string, boolean]> = [
  ["screenshots", true],
  ["saves", true],
  ["resourcepacks", false],
  ["shaderpacks", false],
];

const str = (v: unknown) => (typeof v === "string" && v ? v : null);

export function createFolders(deps: FolderDeps) {
  const { app, request } = deps;
  const s = () => app.launcher;

  function save(patch: Record<string, unknown>) {
    const next = { ...app.launcher };
    for (const [k, v] of Object.entries(patch)) {
      if (v === undefined) delete next[k];
      else next[k] = v;
    }
    app.launcher = next;
    deps.persist();
  }

  const chosen = () => s().storageSet === true || Boolean(str(s().updatesDir));
  const hasHistory = () => Boolean(str(s().lastProfile)) || Object.keys((s().prints as object | undefined) ?? {}).length > 0;

  /** After every "dirs" answer: an older launcher's folder that is new to us is kept. */
  function rememberOldFolder(dirs: DirsInfo | null) {
    const old = str(dirs?.old);
    if (old && old !== s().oldDir) save({ oldDir: old });
  }

  async function check(path: string): Promise<Place | null> {
    try {
      return readPlace(await request("storage.check", { path }), "own");
    } catch {
      return null;
    }
  }

  /** At the first start of this launcher: an older launcher's clients become ours, unmoved. */
  async function carryOverOldFolder(): Promise<boolean> {
    const dirs = app.dirs;
    const old = str(dirs?.old) ?? str(s().oldDir);
    if (!old || !dirs || chosen() || hasHistory()) return false;
    const place = await check(old);
    if (!place || place.bad || place.path !== old || !holdsClients(place)) return false;
    const def = str(dirs.defaultUpdatesDir);
    if (def && holdsClients(await check(def))) return false;
    let answer: DirsInfo;
    try {
      answer = await request("setUpdatesDir", { path: old, move: false });
    } catch {
      return false;
    }
    app.dirs = answer;
    save({ updatesDir: str(answer?.updatesDir) ?? old });
    deps.record("storage.set", {
      mode: "old",
      kind: "old",
      roaming: place.roaming,
      ascii: place.ascii,
      free: place.free,
      clients: place.clients.length,
      moved: 0,
    });
    deps.onceHome(() => void deps.toast("info", deps.tr("storage.carried"), old, null, CARRIED_MS));
    return true;
  }

  function openUpdatesFolder() {
    return deps.showFolder(str(app.dirs?.updatesDir) ?? "");
  }

  /** Lets the player pick a folder and reads what the core says about it. */
  async function pickPlace(): Promise<Place | null> {
    let path: string | null;
    try {
      path = await deps.pickFolder(deps.tr("folder.pickTitle"));
    } catch {
      return null;
    }
    if (!path) return null;
    return (await check(path)) ?? { path, kind: "own", exists: true, bad: null, roaming: false, ascii: true, free: null, clients: [] };
  }

  const moveRuns = () => app.moving !== null;

  /**
   * Switches the clients folder to `path`. OK moves the clients, the dialog's second button only
   * switches, and closing the dialog any other way changes nothing.
   */
  async function moveFolder(path: string, isDefault: boolean) {
    let switchOnly = false;
    const answer = await deps.ask({
      title: deps.tr("folder.move.title"),
      text: deps.tr("folder.move.text", { path }),
      ok: deps.tr("folder.move.ok"),
      kind: "go",
      extra: {
        label: deps.tr("folder.move.no"),
        run() {
          switchOnly = true;
          deps.dismissConfirm();
        },
      },
    });
    if (!answer.yes && !switchOnly) return;
    const move = answer.yes;
    if (deps.gameBusy() || moveRuns()) return;
    if (move) app.moving = 0;
    let dirs: DirsInfo;
    try {
      dirs = await request("setUpdatesDir", { path, move, make: true });
    } catch (e) {
      deps.toast("err", deps.tr("folder.changeFailed"), deps.failText(e));
      return;
    } finally {
      app.moving = null;
    }
    app.dirs = dirs;
    const now = str(dirs?.updatesDir) ?? path;
    save({ updatesDir: isDefault ? undefined : now, storageSet: true });
    deps.toast("ok", deps.tr("folder.changed"), now);
    deps.restartForFolder(null);
  }

  async function changeUpdatesFolder() {
    const place = await pickPlace();
    if (!place) return;
    if (place.bad) {
      deps.toast("err", deps.tr("folder.changeFailed"), deps.tr(`storage.bad.${place.bad}`));
      return;
    }
    if (place.path === str(app.dirs?.updatesDir)) return;
    await moveFolder(place.path, place.path === str(app.dirs?.defaultUpdatesDir));
  }

  async function resetUpdatesFolder() {
    const def = str(app.dirs?.defaultUpdatesDir);
    if (def) await moveFolder(def, true);
  }

  /** Asks, then deletes every client, keeping what the player left checked. */
  async function deleteAllClients() {
    const path = str(app.dirs?.updatesDir) ?? "";
    const checks = [
      { id: "settings", label: deps.tr("backup.keepSettings"), hint: deps.tr("backup.keepSettingsHint"), checked: true },
      ...KEEP_STORES.map(([id, on]) => ({ id, label: deps.tr(`backup.keep.${id}`), hint: deps.tr(`backup.keep.${id}.hint`), checked: on })),
    ];
    const a = await deps.ask({
      title: deps.tr("folder.deleteAll.title"),
      text: deps.tr("folder.deleteAll.text", { path }),
      ok: deps.tr("folder.delete"),
      kind: "danger",
      checks,
    });
    if (!a.yes) return;
    const keep = KEEP_STORES.map(([id]) => id).filter((id) => a.checks[id]);
    const p: Record<string, unknown> = { keepSettings: a.checks.settings !== false, keep };
    const policy = deps.backupPolicy();
    if (policy) p.backup = policy;
    let done: { backups: unknown; shots: unknown };
    try {
      done = await request("deleteAllClients", p as never);
    } catch (e) {
      deps.toast("err", deps.tr("folder.deleteFailed"), deps.failText(e));
      return;
    }
    const kept = Boolean(done?.backups) || Boolean(done?.shots);
    deps.toast("ok", deps.tr("folder.deletedAll"), kept ? deps.tr("backup.keptAll") : null);
    deps.record("client.deleteAll", { settings: done?.backups ?? null, shots: done?.shots ?? null });
    // Each client is forgotten as a single deletion forgets it; the core's current fingerprints
    // stay, so that an install later is compared with what the server has now.
    app.profiles = app.profiles.map((p: Profile) => ({ ...p, installed: false }));
    const known = [...app.profiles.map((p: Profile) => p.uuid), ...Object.keys(app.updates), ...Object.keys((s().prints as object | undefined) ?? {})];
    for (const uuid of new Set(known)) deps.forgetClient(uuid);
    await deps.refreshProfiles();
  }

  /** The servers whose client is not marked uninstalled. */
  const installedCount = () => app.profiles.filter((p: Profile) => p.installed !== false).length;

  return {
    rememberOldFolder,
    carryOverOldFolder,
    openUpdatesFolder,
    pickPlace,
    check,
    moveFolder,
    changeUpdatesFolder,
    resetUpdatesFolder,
    deleteAllClients,
    installedCount,
    chosen,
    save,
  };
}

export type Folders = ReturnType<typeof createFolders>;
