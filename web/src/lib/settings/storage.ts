// The folder choice before the first install: which candidates the dialog offers, what it applies
// and how the install flow waits for it. The dialog's state lives in the store (`app.storage`) so
// that the root shows the dialog while it is set.
import type { Profile } from "../protocol";
import type { FolderDeps, Folders } from "./folders";
import { candidates, foundPlace, holdsClients, moveOffered, readChoice, readPlace, scanWanted, type ChoiceData, type Place } from "./places";

export interface StorageState {
  uuid: string;
  name: string;
  choice: ChoiceData;
  scanning: boolean;
  scanned: Place[];
  added: Place[];
  /** The path the player selected, or null for the first candidate. */
  selected: string | null;
  /** The move toggle (on by default). */
  move: boolean;
  applying: boolean;
  /** The reason the last picked folder cannot be used, or null. */
  bad: string | null;
  /** The client's size in bytes from the info bundle (0 when unknown). */
  clientSize: number;
}

export type StorageResult = { restart: boolean } | null;

/** The candidates of the dialog's state and the selected one. */
export function storageView(st: StorageState) {
  const list = candidates(st.choice, st.scanned, st.added);
  const selected = list.find((p) => p.path === st.selected) ?? list[0] ?? null;
  const found = foundPlace(list);
  return { list, selected, found, moving: moveOffered(found, selected) && st.move };
}

export function createStorage(deps: FolderDeps, folders: Folders) {
  const { app, request } = deps;
  let finish: ((r: StorageResult) => void) | null = null;

  const state = () => app.storage as unknown as StorageState | null;

  /** Opens the dialog for a server and resolves with its result once it closes. */
  function openChoice(profile: Profile, choice: ChoiceData): Promise<StorageResult> {
    const st: StorageState = {
      uuid: profile.uuid,
      name: profile.name,
      choice,
      scanning: scanWanted(choice),
      scanned: [],
      added: [],
      selected: null,
      move: true,
      applying: false,
      bad: null,
      clientSize: Number(app.sizes?.[profile.uuid]) || 0,
    };
    app.storage = st as unknown as Record<string, unknown>;
    if (st.scanning) {
      request("storage.scan")
        .then((list) => (Array.isArray(list) ? list.map((p) => readPlace(p, "found")).filter((p): p is Place => p !== null) : []))
        .catch(() => [] as Place[])
        .then((found) => {
          const now = state();
          if (!now) return;
          now.scanned = found;
          now.scanning = false;
        });
    }
    return new Promise((done) => (finish = done));
  }

  /** The dialog closed: with the result of an apply, or none. */
  function close(result: StorageResult) {
    app.storage = null;
    const f = finish;
    finish = null;
    f?.(result);
  }

  function select(path: string) {
    const st = state();
    if (st) st.selected = path;
  }

  /** "Another folder": a picked folder is added and selected, or its flaw is shown. */
  async function other() {
    const place = await folders.pickPlace();
    const st = state();
    if (!place || !st) return;
    if (place.bad) {
      st.bad = place.bad;
      return;
    }
    st.bad = null;
    if (!candidates(st.choice, st.scanned, st.added).some((p) => p.path === place.path)) st.added = [...st.added, { ...place, kind: "own" }];
    st.selected = place.path;
  }

  async function apply() {
    const st = state();
    if (!st || st.applying) return;
    const { selected, found, moving } = storageView(st);
    if (!selected) return;
    st.applying = true;
    if (moving) app.moving = 0;
    const about = { mode: "install", kind: selected.kind };
    try {
      const p: { path: string; make: true; move: boolean; from?: string } = { path: selected.path, make: true, move: moving };
      if (moving && found) p.from = found.path;
      const dirs = await request("setUpdatesDir", p);
      app.dirs = dirs;
      const now = typeof dirs?.updatesDir === "string" && dirs.updatesDir ? dirs.updatesDir : selected.path;
      folders.save({ updatesDir: now === dirs?.defaultUpdatesDir ? undefined : now, storageSet: true });
      deps.record("storage.set", {
        ...about,
        roaming: selected.roaming,
        ascii: selected.ascii,
        free: selected.free,
        clients: selected.clients.length,
        moved: moving && found ? found.clients.length : 0,
      });
      app.moving = null;
      close({ restart: dirs?.restart === true });
    } catch (e) {
      deps.record("storage.fail", { ...about, moved: moving, error: deps.failText(e) });
      deps.toast("err", deps.tr("folder.changeFailed"), deps.failText(e));
      app.moving = null;
      const now = state();
      if (now) now.applying = false;
    }
  }

  /**
   * Before the first install: answers whether the install goes on now. With a folder chosen or a
   * client installed it goes on at once; otherwise the player chooses, and a choice that restarts
   * the core calls `after` with the server once the core is back.
   */
  async function ensureFolder(profile: Profile, after: (p: Profile) => unknown): Promise<boolean> {
    if (folders.chosen() || app.profiles.some((p) => p.installed === true)) return true;
    if (state()) return false;
    const old = typeof app.launcher.oldDir === "string" && app.launcher.oldDir ? app.launcher.oldDir : null;
    let choice;
    try {
      choice = await request("storage", old ? { old } : {});
    } catch {
      return true;
    }
    const result = await openChoice(profile, readChoice(choice));
    if (!result) return false;
    if (result.restart) {
      deps.restartForFolder(() => {
        const again = app.profiles.find((p) => p.uuid === profile.uuid);
        if (again) void after(again);
      });
      return false;
    }
    await deps.refreshProfiles();
    const fresh = app.profiles.find((p) => p.uuid === profile.uuid);
    if (fresh?.installed === true) profile.installed = true;
    return true;
  }

  return { openChoice, close, select, other, apply, ensureFolder, holdsClients };
}

export type Storage = ReturnType<typeof createStorage>;
