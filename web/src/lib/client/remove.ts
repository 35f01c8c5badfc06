// Deleting and reinstalling one client: the checks of what to keep, the core's deletion and what
// the page forgets about the client afterwards.
import type { ConfirmCheck, ConfirmRequest, AskAnswer } from "../ui/confirm";
import type { CoreAnswer, CoreMethod, CoreParams, Profile } from "../protocol";

type Request = <M extends CoreMethod>(method: M, params: CoreParams<M>) => Promise<CoreAnswer<M>>;
type Tr = (key: string, params?: Record<string, unknown>) => string;
export type Scan = { groups?: Record<string, { files?: number; bytes?: number }> } | null;

const STORES: Array<[string, boolean]> = [
  ["screenshots", true],
  ["saves", true],
  ["resourcepacks", false],
  ["shaderpacks", false],
];

function countText(group: { files?: number; bytes?: number } | undefined, tr: Tr, formatSize: (b: number) => string): string {
  const files = group?.files ?? 0;
  if (files <= 0) return "";
  const bytes = group?.bytes ?? 0;
  // Whole KB as the game tab and the export dialog count them, so that one folder shows one size.
  const size = bytes < 1024 * 1024 ? `${Math.max(1, Math.floor(bytes / 1024))} ${tr("unit.kb")}` : formatSize(bytes);
  return tr("backup.count", { n: files, size });
}

/** The checks of a deletion's confirmation; a store is offered only when the scan found files in it. */
export function keepChecks(scan: Scan, tr: Tr, formatSize: (b: number) => string): ConfirmCheck[] {
  const groups = scan?.groups ?? {};
  const hint = (base: string, store: string) => [tr(base), countText(groups[store], tr, formatSize)].filter(Boolean).join(" · ");
  const checks: ConfirmCheck[] = [{ id: "settings", label: tr("backup.keepSettings"), hint: hint("backup.keepSettingsHint", "settings"), checked: true }];
  for (const [store, on] of STORES) {
    if (scan && !((groups[store]?.files ?? 0) > 0)) continue;
    checks.push({ id: store, label: tr(`backup.keep.${store}`), hint: hint(`backup.keep.${store}.hint`, store), checked: on });
  }
  return checks;
}

/** The stores whose check is on. */
export const keptStores = (checks: Record<string, boolean>): string[] => STORES.map(([s]) => s).filter((s) => checks[s]);

export interface RemoveDeps {
  request: Request;
  ask(r: ConfirmRequest): Promise<AskAnswer>;
  toast(kind: "ok" | "err" | "warn", title: string, text?: string | null): void;
  tr: Tr;
  formatSize(bytes: number): string;
  record(kind: string, data: Record<string, unknown>): void;
  backup(): Record<string, unknown> | null;
  /** Marks the profile not installed, forgets its fingerprint and refreshes the list. */
  forget(p: Profile): void;
  /** A run (install or game) that has not failed or crashed exists. */
  busyRun(): boolean;
  busyText(): string;
  /** Installs the client again; true when the install completed. */
  install?(p: Profile): Promise<boolean>;
  /**
   * After a completed reinstall: brings back what the deletion kept (the newest settings copy when
   * the settings were kept, then the kept stores). Lent by the backups when they are there.
   */
  restore?(p: Profile, kept: { settings: boolean; keep: string[] }): Promise<void>;
}

const message = (e: unknown): string => (e instanceof Error ? e.message : String(e));

export function createRemove(deps: RemoveDeps) {
  // The clients whose reinstall runs: their install counts as a reinstall (no first-install offers).
  const reinstalls = new Set<string>();

  const withBackup = <T extends object>(p: T) => {
    const b = deps.backup();
    return b ? { ...p, backup: b } : p;
  };

  async function scanAndAsk(p: Profile, title: string, text: string, ok: string, kind: "danger" | "warn") {
    let scan: Scan = null;
    try {
      scan = await deps.request("settings.scan", withBackup({ uuid: p.uuid }));
    } catch {
      // Without a scan every check is offered.
    }
    return deps.ask({ title: deps.tr(title), text: deps.tr(text, { name: p.name }), ok: deps.tr(ok), kind, checks: keepChecks(scan, deps.tr, deps.formatSize) });
  }

  async function remove(p: Profile, checks: Record<string, boolean>) {
    const keepSettings = checks.settings !== false;
    const keep = keptStores(checks);
    return { keepSettings, keep, answer: await deps.request("deleteClient", withBackup({ uuid: p.uuid, keepSettings, keep })) };
  }

  async function deleteClient(p: Profile): Promise<boolean> {
    const a = await scanAndAsk(p, "folder.deleteClient.title", "folder.deleteClient.text", "folder.delete", "danger");
    if (!a.yes) return false;
    try {
      const { answer } = await remove(p, a.checks);
      const kept = Boolean(answer?.backup) || Boolean(answer?.shots);
      deps.toast("ok", deps.tr("folder.deleted"), kept ? `${p.name}. ${deps.tr("backup.kept")}` : p.name);
      deps.record("client.delete", { settings: answer?.backup || 0, shots: answer?.shots || 0, name: p.name, uuid: p.uuid });
      deps.forget(p);
      return true;
    } catch (e) {
      deps.toast("err", deps.tr("folder.deleteFailed"), message(e));
      return false;
    }
  }

  async function reinstallClient(p: Profile): Promise<boolean> {
    if (deps.busyRun()) {
      deps.toast("warn", deps.busyText());
      return false;
    }
    const a = await scanAndAsk(p, "reinstall.title", "reinstall.text", "reinstall.ok", "warn");
    if (!a.yes) return false;
    let done;
    try {
      done = await remove(p, a.checks);
    } catch (e) {
      deps.toast("err", deps.tr("folder.deleteFailed"), message(e));
      return false;
    }
    deps.forget(p);
    deps.record("client.reinstall", { settings: done.keepSettings, keep: done.keep, name: p.name, uuid: p.uuid });
    reinstalls.add(p.uuid);
    let installed = false;
    try {
      installed = deps.install ? await deps.install(p) : false;
    } finally {
      reinstalls.delete(p.uuid);
    }
    if (!installed) {
      deps.toast("warn", deps.tr("reinstall.notDone"), deps.tr("reinstall.notDoneText"));
      return false;
    }
    await deps.restore?.(p, { settings: done.keepSettings, keep: done.keep }).catch(() => {});
    return true;
  }

  /** Whether this client's reinstall runs now. */
  const reinstalling = (uuid: string): boolean => reinstalls.has(uuid);

  return { deleteClient, reinstallClient, reinstalling };
}
