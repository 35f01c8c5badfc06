// Uninstalling the launcher from its settings ("annihilation"): two confirmations, the second with
// a typed phrase, then the core removes what it keeps and the shell removes itself.
import type { AppState } from "../app.svelte";
import type { CoreClient } from "../core";
import type { ConfirmRequest } from "../ui/confirm";
import type { ToastKind } from "../ui/toast-timer";

export interface AnnihilateDeps {
  app: AppState;
  request: CoreClient["coreRequest"];
  confirm(r: ConfirmRequest): Promise<boolean>;
  tr(key: string, params?: Record<string, unknown>): string;
  toast(kind: ToastKind, title: string, text?: string | null): number;
  log(line: string): void;
  failText(e: unknown): string;
  bootText(text: string, failed?: boolean, kind?: "core"): void;
  /** The shell's own uninstall; it ends the application when it works. */
  shellAnnihilate(): Promise<unknown>;
  /** The busy text while a download, launch or game runs, else null. */
  busyText(): string | null;
}

export function createAnnihilate(deps: AnnihilateDeps) {
  const { app, tr } = deps;

  return async function annihilate(): Promise<void> {
    const busy = deps.busyText();
    if (busy) {
      deps.toast("warn", busy);
      return;
    }
    if (!(await deps.confirm({ title: tr("ann.title"), text: tr("ann.text"), ok: tr("ann.ok"), kind: "danger" }))) return;
    const sure = await deps.confirm({
      title: tr("ann.sureTitle"),
      text: tr("ann.sureText"),
      ok: tr("ann.go"),
      kind: "danger",
      phrase: tr("ann.phrase"),
    });
    if (!sure) return;
    deps.log("annihilation: confirmed");
    deps.bootText(tr("ann.going"));
    app.screen = "boot";
    app.expectRestart = true;
    let result: { removed: unknown; failed: unknown };
    try {
      result = await deps.request("annihilate");
    } catch (e) {
      result = { removed: null, failed: [deps.failText(e)] };
    }
    const failed = Array.isArray(result?.failed) ? result.failed.map(String) : [];
    if (failed.length > 0) deps.log(`annihilation: not removed whole: ${failed.join(", ")}`);
    try {
      await deps.shellAnnihilate();
    } catch (e) {
      app.expectRestart = false;
      deps.bootText(tr("ann.failed", { error: deps.failText(e) }), true, "core");
    }
  };
}
