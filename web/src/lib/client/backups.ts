// The copies of a client's settings and the stores of its folders that the core keeps: listing
// them, restoring them (the core makes a safety copy first and answers an undo id), offering them
// back after a fresh install, and the backup before an update. Every file operation is the core's;
// this module chooses, confirms and tells the player what happened.
import type { ConfirmRequest } from "../ui/confirm";
import type { ToastAction } from "../ui/toast-timer";
import type { CoreAnswer, CoreMethod, CoreParams, Profile } from "../protocol";

export type Request = <M extends CoreMethod>(method: M, params: CoreParams<M>) => Promise<CoreAnswer<M>>;
export type Tr = (key: string, params?: Record<string, unknown>) => string;

export const STORES = ["screenshots", "saves", "resourcepacks", "shaderpacks"] as const;
export type StoreName = (typeof STORES)[number];

export interface CopyFile {
  path: string;
  size: number;
  now: boolean;
}
export interface Copy {
  id: string;
  created: unknown;
  reason: string;
  files: CopyFile[];
  optionals: string[];
}
export interface Store {
  files: number;
  bytes: number;
  items: number;
  path: string;
}
export interface BackupData {
  copies: Copy[];
  stores: Record<string, unknown>;
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const num = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);
export const message = (e: unknown): string => (e instanceof Error ? e.message : String(e));

function copyOf(v: unknown): Copy | null {
  if (!isObject(v) || (typeof v.id !== "string" && typeof v.id !== "number")) return null;
  const files = (Array.isArray(v.files) ? v.files : []).filter(isObject).map((f) => ({ path: String(f.path ?? ""), size: num(f.size), now: f.now === true }));
  const optionals = Array.isArray(v.optionals) ? v.optionals.filter((o): o is string => typeof o === "string") : [];
  return { id: String(v.id), created: v.created, reason: typeof v.reason === "string" ? v.reason : "", files, optionals };
}

/** The answer of "backup.list": a plain list is the copies alone; anything else unusable is empty. */
export function backupData(answer: unknown): BackupData {
  if (Array.isArray(answer)) return { copies: answer.map(copyOf).filter((c): c is Copy => c !== null), stores: {} };
  if (!isObject(answer)) return { copies: [], stores: {} };
  const copies = Array.isArray(answer.copies) ? answer.copies.map(copyOf).filter((c): c is Copy => c !== null) : [];
  return { copies, stores: isObject(answer.stores) ? answer.stores : {} };
}

/** One store of the data; a missing one counts as all zero with an empty path. */
export function storeOf(data: BackupData, store: string): Store {
  const s = data.stores[store];
  if (!isObject(s)) return { files: 0, bytes: 0, items: 0, path: "" };
  return { files: num(s.files), bytes: num(s.bytes), items: num(s.items), path: typeof s.path === "string" ? s.path : "" };
}

/** The stores that hold files, in their fixed order. */
export const fullStores = (data: BackupData): StoreName[] => STORES.filter((s) => storeOf(data, s).files > 0);

/** A copy's date: day, month, year, hour and minute in the page's language. */
export function whenOf(date: unknown, locale: string): string {
  const d = date instanceof Date ? date : new Date(typeof date === "number" || typeof date === "string" ? date : NaN);
  if (Number.isNaN(d.getTime())) return "?";
  return d.toLocaleString(locale === "en" ? "en-GB" : "ru-RU", { day: "2-digit", month: "2-digit", year: "numeric", hour: "2-digit", minute: "2-digit" });
}

/** Sizes in the game tab: bytes below 1 KB, whole KB below 1 MB, else MB with one decimal. */
export function sizeText(bytes: number, tr: Tr): string {
  if (bytes < 1024) return `${Math.max(0, Math.round(bytes))} ${tr("unit.b")}`;
  if (bytes < 1024 * 1024) return `${Math.floor(bytes / 1024)} ${tr("unit.kb")}`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} ${tr("unit.mb")}`;
}

/** A safety copy is one the launcher made before its own operation. */
export const isSafety = (c: Copy): boolean => c.reason.startsWith("before");

/** The reason's text when the catalogue has one, else the reason itself. */
export function reasonText(reason: string, tr: Tr): string {
  const key = `backup.reason.${reason}`;
  const t = tr(key);
  return t === key ? reason : t;
}

/** The line under a copy: its file count, "with mods" when it has them, and its reason. */
export function copyHint(c: Copy, tr: Tr): string {
  return [tr("backup.files", { n: c.files.length }), c.optionals.length > 0 ? tr("backup.withMods") : "", reasonText(c.reason, tr)].filter(Boolean).join(", ");
}

export interface BackupDeps {
  request: Request;
  confirm(r: ConfirmRequest): Promise<boolean>;
  toast(kind: "ok" | "err" | "warn" | "info", title: string, text?: string | null, action?: ToastAction | null, ms?: number | null): void;
  tr: Tr;
  locale(): string;
  record(kind: string, data: Record<string, unknown>): void;
  /** The core's backup policy, when one arrived. */
  backup(): Record<string, unknown> | null;
  /** Applies settings answered for this client when its window shows it. */
  settingsFor(uuid: string, settings: unknown): void;
  /** This client's install or game runs. */
  busy(uuid: string): boolean;
  busyText(): string | null;
}

export function createBackups(deps: BackupDeps) {
  const { tr } = deps;
  const withBackup = <T extends object>(p: T): T => {
    const b = deps.backup();
    return b ? { ...p, backup: b } : p;
  };

  async function listBackups(uuid: string): Promise<BackupData> {
    try {
      return backupData(await deps.request("backup.list", { uuid }));
    } catch {
      return { copies: [], stores: {} };
    }
  }

  async function setMods(uuid: string, names: string[]) {
    try {
      deps.settingsFor(uuid, await deps.request("optionals.set", { uuid, enabled: names }));
    } catch {
      // The files are back; the mod choice stays as it was.
    }
  }

  function undoAction(p: Profile, undo: unknown): ToastAction | null {
    if (typeof undo !== "string" && typeof undo !== "number") return null;
    return { label: tr("backup.undo"), run: () => void undoRestore(p, String(undo)) };
  }

  async function restoreBackup(p: Profile, copy: Copy, files: string[] | null = null, silent = false, withMods = true): Promise<boolean> {
    const n = files ? files.length : copy.files.length;
    if (!silent) {
      const yes = await deps.confirm({
        title: tr("backup.confirm.title"),
        text: tr("backup.confirm.text", { name: p.name, when: whenOf(copy.created, deps.locale()), n }),
        ok: tr("backup.restore"),
        kind: "go",
      });
      if (!yes) return false;
    }
    try {
      const answer = await deps.request("backup.restore", withBackup({ uuid: p.uuid, id: copy.id, ...(files ? { files } : {}) }));
      if (withMods && copy.optionals.length > 0) await setMods(p.uuid, copy.optionals);
      const restored = num(answer?.restored);
      deps.toast("ok", tr("backup.restored", { n: restored }), p.name, undoAction(p, answer?.undo), 12_000);
      deps.record("backup.restore", { files: restored, partial: files !== null, reason: copy.reason });
      return true;
    } catch (e) {
      deps.toast("err", tr("backup.failed"), message(e));
      return false;
    }
  }

  async function undoRestore(p: Profile, undo: string): Promise<void> {
    try {
      const answer = await deps.request("backup.restore", withBackup({ uuid: p.uuid, id: undo }));
      deps.toast("ok", tr("backup.undone", { n: num(answer?.restored) }), p.name);
    } catch (e) {
      deps.toast("err", tr("backup.failed"), message(e));
    }
  }

  async function restoreStore(p: Profile, store: string, silent = false): Promise<boolean> {
    try {
      const n = await deps.request("backup.store", { uuid: p.uuid, kind: store });
      if (!silent) deps.toast("ok", tr(`backup.back.${store}`, { n: num(n) }), p.name);
      return true;
    } catch (e) {
      deps.toast("err", tr("backup.failed"), message(e));
      return false;
    }
  }

  async function restoreShots(p: Profile): Promise<void> {
    try {
      const n = await deps.request("backup.shots", { uuid: p.uuid });
      deps.toast("ok", tr("backup.shotsBack", { n: num(n) }), p.name);
    } catch (e) {
      deps.toast("err", tr("backup.failed"), message(e));
    }
  }

  /** A copy of the settings before an update; a failure never stops the update, but the player hears of it. */
  async function backupBeforeUpdate(p: Profile): Promise<void> {
    try {
      await deps.request("backup.make", withBackup({ uuid: p.uuid, reason: "update" as const }));
    } catch (e) {
      deps.toast("warn", `${tr("backup.copy")}: ${tr("backup.reason.update")}`, `${p.name}: ${message(e)}`);
    }
  }

  /** After a first install: offers the newest kept copy and the stores that hold files. */
  async function offerRestore(p: Profile): Promise<void> {
    const data = await listBackups(p.uuid);
    const copy = data.copies.find((c) => !isSafety(c)) ?? null;
    const stores = fullStores(data);
    if (!copy && stores.length === 0) return;
    const when = copy ? whenOf(copy.created, deps.locale()) : "";
    const what = stores.map((s) => tr(`backup.store.${s}`).toLowerCase()).join(", ");
    const text = copy && stores.length > 0 ? tr("backup.offerBoth2", { when, what }) : copy ? tr("backup.offerSettings", { when }) : tr("backup.offerStores", { what });
    const run = async () => {
      if (deps.busy(p.uuid)) {
        deps.toast("warn", deps.busyText() ?? tr("client.busy"));
        return;
      }
      if (copy) await restoreBackup(p, copy, null, true);
      for (const s of stores) await restoreStore(p, s, copy !== null);
    };
    deps.toast("info", tr("backup.offerTitle", { name: p.name }), text, { label: tr("backup.offerOk"), kind: "go", run: () => void run() }, 30_000);
  }

  /** After a reinstall: the newest kept copy (when the settings were kept) and the kept stores, unasked. */
  async function restoreKept(p: Profile, kept: { settings: boolean; keep: string[] }): Promise<void> {
    const data = await listBackups(p.uuid);
    const copy = kept.settings ? data.copies.find((c) => !isSafety(c)) : undefined;
    if (copy) await restoreBackup(p, copy, null, true, true);
    for (const s of kept.keep) if (storeOf(data, s).files > 0) await restoreStore(p, s, true);
  }

  return { listBackups, restoreBackup, undoRestore, restoreStore, restoreShots, backupBeforeUpdate, offerRestore, restoreKept, withBackup, undoAction };
}

export type Backups = ReturnType<typeof createBackups>;
