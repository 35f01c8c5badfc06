// Moving a client's settings: from another installed client, out to a zip archive, and in from
// one. The core reads and writes the files; the page picks the groups, names the archive and
// shows what an archive holds before anything is written.
import type { ToastAction } from "../ui/toast-timer";
import type { Profile } from "../protocol";
import { message, sizeText, whenOf, type Request, type Tr } from "./backups";

export const TRANSFER_GROUPS = ["binds", "mouse", "video", "sound", "chat", "lang", "mods"] as const;
export const EXPORT_GROUPS = ["game", "video", "maps", "recipes", "extra", "screenshots", "saves", "resourcepacks", "shaderpacks"] as const;
/** Exported unless the player unchecks them. */
export const EXPORT_ON = ["game", "video", "maps", "recipes", "extra"];
/** What an archive of another game version may bring. */
export const CROSS_VERSION = ["game", "screenshots", "resourcepacks", "shaderpacks"];

export type Groups = Record<string, { files: number; bytes: number }>;

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const num = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);

/** The `groups` member of a scan or an archive's info. */
export function groupsOf(answer: unknown): Groups {
  const g = isObject(answer) && isObject(answer.groups) ? answer.groups : {};
  const out: Groups = {};
  for (const [k, v] of Object.entries(g)) if (isObject(v)) out[k] = { files: num(v.files), bytes: num(v.bytes) };
  return out;
}

/** The clients settings can come from: other installed servers, the same game version first. */
export function transferSources(profiles: Profile[], to: Profile): Profile[] {
  const others = profiles.filter((p) => p.uuid !== to.uuid && p.installed !== false);
  return [...others.filter((p) => p.version === to.version), ...others.filter((p) => p.version !== to.version)];
}

/** The archive's proposed name: the server's name made safe for a file, the word, the UTC date. */
export function exportName(serverName: string, word: string, now: Date): string {
  const base = serverName.replace(/[\\/:*?"<>|]+/g, " ").trim() || "client";
  return `${base} ${word} ${now.toISOString().slice(0, 10)}.zip`;
}

export interface ImportInfo {
  version: string | null;
  client: string | null;
  clientUuid: string | null;
  created: unknown;
  optionals: string[];
  groups: Groups;
}

export function importInfo(answer: unknown): ImportInfo {
  const a = isObject(answer) ? answer : {};
  const text = (v: unknown) => (typeof v === "string" && v !== "" ? v : null);
  return {
    version: text(a.version),
    client: text(a.client),
    clientUuid: text(a.clientUuid),
    created: a.created,
    optionals: Array.isArray(a.optionals) ? a.optionals.filter((o): o is string => typeof o === "string") : [],
    groups: groupsOf(a),
  };
}

/** The import dialog's groups: those the archive holds, and whether each may be taken. */
export function importChoices(info: ImportInfo, to: Profile): Array<{ group: string; allowed: boolean }> {
  const other = info.version !== null && info.version !== to.version;
  return EXPORT_GROUPS.filter((g) => (info.groups[g]?.files ?? 0) > 0).map((g) => ({ group: g, allowed: !other || CROSS_VERSION.includes(g) }));
}

/** The line about the archive: its file, client, version and date ("?" for what it lacks). */
export function importFromText(path: string, info: ImportInfo, tr: Tr, locale: string): string {
  const file = path.split(/[\\/]/).pop() || "?";
  const when = info.created === undefined || info.created === null ? "?" : whenOf(info.created, locale);
  return tr("import.from", { file, client: info.client ?? "?", version: info.version ?? "?", when });
}

export interface ArchiveDeps {
  request: Request;
  toast(kind: "ok" | "err", title: string, text?: string | null, action?: ToastAction | null, ms?: number | null): void;
  tr: Tr;
  record(kind: string, data: Record<string, unknown>): void;
  withBackup<T extends object>(p: T): T;
  undoAction(p: Profile, undo: unknown): ToastAction | null;
  settingsFor(uuid: string, settings: unknown): void;
  pickSave(title: string, name: string, ext: string): Promise<string | null>;
  pickOpen(title: string, ext: string): Promise<string | null>;
  openFolder(path: string): Promise<unknown>;
  now(): Date;
}

const count = (v: unknown): number => (Array.isArray(v) ? v.length : num(v));

export function createArchive(deps: ArchiveDeps) {
  const { tr } = deps;

  /** The catalogue's text for a failure code ("transfer.err." + code, or an "import." key), else the failure itself. */
  function failText(e: unknown): string {
    const m = message(e);
    for (const key of [`transfer.err.${m}`, m.startsWith("import.") ? m : null]) {
      if (key && tr(key) !== key) return tr(key);
    }
    return m;
  }

  /** Settings from another client; the dialog stays open on a failure (false). */
  async function transferSettings(to: Profile, from: Profile, groups: string[]): Promise<boolean> {
    try {
      const a = await deps.request("settings.transfer", deps.withBackup({ uuid: to.uuid, from: from.uuid, groups }));
      const n = num(a?.changed) + num(a?.files);
      deps.toast("ok", tr("transfer.done", { n }), tr("transfer.doneText", { from: from.name, to: to.name }), deps.undoAction(to, a?.undo), 12_000);
      deps.record("settings.transfer", { groups, changed: num(a?.changed), files: num(a?.files), same: num(a?.same), skipped: count(a?.skipped) });
      return true;
    } catch (e) {
      deps.toast("err", tr("transfer.failed"), failText(e));
      return false;
    }
  }

  /** Asks where the archive goes and has the core write it; false when nothing was written. */
  async function exportSettings(p: Profile, groups: string[]): Promise<boolean> {
    let path: string | null = null;
    try {
      path = await deps.pickSave(tr("export.saveTitle"), exportName(p.name ?? "", tr("export.fileWord"), deps.now()), "zip");
    } catch {
      return false;
    }
    if (!path) return false;
    try {
      const a = await deps.request("settings.export", { uuid: p.uuid, groups, path });
      const at = typeof a?.path === "string" ? a.path : path;
      const folder = at.replace(/[\\/][^\\/]*$/, "") || at;
      deps.toast("ok", tr("export.done", { n: num(a?.files), size: sizeText(num(a?.bytes), tr) }), at, { label: tr("export.show"), run: () => void deps.openFolder(folder).catch(() => {}) }, 12_000);
      deps.record("settings.export", { groups, files: num(a?.files), bytes: num(a?.bytes) });
      return true;
    } catch (e) {
      deps.toast("err", tr("export.failed"), message(e));
      return false;
    }
  }

  /** Asks for an archive and reads what it holds; nothing is written yet. */
  async function pickImport(): Promise<{ path: string; info: ImportInfo } | null> {
    let path: string | null = null;
    try {
      path = await deps.pickOpen(tr("import.pickTitle"), "zip");
    } catch {
      return null;
    }
    if (!path) return null;
    try {
      return { path, info: importInfo(await deps.request("settings.importInfo", { path })) };
    } catch (e) {
      deps.toast("err", tr("import.failed"), failText(e));
      return null;
    }
  }

  async function importSettings(p: Profile, path: string, groups: string[]): Promise<boolean> {
    try {
      const a = await deps.request("settings.import", deps.withBackup({ uuid: p.uuid, path, groups }));
      const mods = Array.isArray(a?.optionals) ? a.optionals.filter((o): o is string => typeof o === "string") : null;
      if (mods) {
        try {
          deps.settingsFor(p.uuid, await deps.request("optionals.set", { uuid: p.uuid, enabled: mods }));
        } catch {
          // The files are in; the mod choice stays as it was.
        }
      }
      deps.toast("ok", tr("import.done", { n: num(a?.files) + num(a?.changed) }), p.name, deps.undoAction(p, a?.undo), 12_000);
      deps.record("settings.import", { groups, files: num(a?.files), changed: num(a?.changed), same: num(a?.same), skipped: count(a?.skipped) });
      return true;
    } catch (e) {
      deps.toast("err", tr("import.failed"), failText(e));
      return false;
    }
  }

  return { transferSettings, exportSettings, pickImport, importSettings };
}
