// The two offers the shell makes to the page: a newer interface package, switched in while the
// launcher is idle (only while the window is hidden until the player agrees), and a newer
// launcher build or core, installed by a restart the player asks for.
import type { AppState } from "../app.svelte";
import type { ResumeInfo } from "../shell";
import type { ToastAction } from "../ui/toast-timer";

export const TRY_EVERY_MS = 5000;
export const OFFER_TOAST_MS = 30_000;

type Toast = (kind: "info" | "warn", title: string, text?: string | null, action?: ToastAction | null, ms?: number | null) => unknown;

export interface SwitchDeps {
  app: AppState;
  /** Whether a flow outside the store holds the page (the web sign-in window is open). */
  held?(): boolean;
  every(ms: number, cb: () => void): () => void;
  uiApply(onlyHidden: boolean, resume: ResumeInfo): Promise<string>;
  log(line: string): void;
  toast: Toast;
  tr(key: string): string;
}

const IDLE_SCREENS = ["home", "account", "settings", "login"];

export function createUiSwitch(deps: SwitchDeps) {
  const { app, tr } = deps;
  let offered = "";
  let announced = "";
  let consent = false;
  let trying = false;
  let stop: (() => void) | null = null;

  function idle(): boolean {
    return (
      app.connected &&
      !app.expectRestart &&
      !app.welcome &&
      app.game === null &&
      app.win === null &&
      app.confirm === null &&
      app.menu === null &&
      !app.storage &&
      app.moving === null &&
      IDLE_SCREENS.includes(app.screen) &&
      !deps.held?.()
    );
  }

  function halt(): void {
    stop?.();
    stop = null;
  }

  /** A newer package (null: the built-in interface) is ready to switch to. */
  function offer(version: string | null): void {
    offered = version ?? "built-in";
    if (!stop) stop = deps.every(TRY_EVERY_MS, () => void attempt());
    void attempt();
  }

  async function attempt(): Promise<void> {
    if (trying || !offered || !idle()) return;
    trying = true;
    const version = offered;
    const answer = await deps.uiApply(!consent, { screen: app.screen }).catch(() => "none");
    trying = false;
    if (answer === "applied") {
      // The shell reloads the page now: nothing more to try.
      offered = "";
      halt();
    } else if (answer === "visible") {
      if (announced === version) return;
      announced = version;
      deps.log(`interface ${version} offered`);
      deps.toast("info", tr("ui.ready"), tr("ui.readyText"), { label: tr("ui.apply"), kind: "go", run: agree }, OFFER_TOAST_MS);
    } else {
      offered = "";
      halt();
    }
  }

  /** The player pressed "apply": switch now when the launcher is free, else at the next free moment. */
  function agree(): void {
    consent = true;
    if (idle()) void attempt();
    else deps.toast("info", tr("ui.applyLater"));
  }

  return { offer, attempt, agree, idle, offered: () => offered };
}

export interface LauncherDeps {
  shellPending(): Promise<string | null>;
  coreCheck(): Promise<unknown>;
  log(line: string): void;
  toast: Toast;
  tr(key: string): string;
  inFront(): boolean;
  notifyOS(title: string, body: string, link: string): unknown;
  /** Keeps the toast for the next focus; `dropped` is told when it is forgotten unseen. */
  holdBack(show: () => void, dropped: () => void): void;
  /** Whether a download, a launch or a game holds the launcher. */
  busy(): boolean;
  appRestart(): Promise<unknown>;
}

export function createLauncherOffer(deps: LauncherDeps) {
  const { tr } = deps;
  let last: string | null = null;

  /** Offers a shell version, or "core" for a newer core; the same value twice is offered once. */
  function offer(value: string | null): void {
    if (!value || value === last) return;
    last = value;
    deps.log(`launcher update ready (${value})`);
    const title = tr("notify.launcherTitle");
    const text = tr("notify.launcherText");
    const show = () =>
      void deps.toast("info", title, text, { label: tr("notify.restart"), kind: "go", run: restartForUpdate }, OFFER_TOAST_MS);
    if (deps.inFront()) {
      show();
      return;
    }
    void deps.notifyOS(title, text, "halvoren://home");
    // A held-back toast that sign-out drops unseen was never offered: the next check offers it again.
    deps.holdBack(show, () => {
      if (last === value) last = null;
    });
  }

  async function checkLauncherUpdate(): Promise<void> {
    const version = await deps.shellPending().catch(() => null);
    if (typeof version === "string" && version) return offer(version);
    const core = await deps.coreCheck().catch(() => false);
    if (core === true) offer("core");
  }

  function restartForUpdate(): void {
    if (deps.busy()) {
      deps.toast("warn", tr("notify.restartBusy"));
      return;
    }
    void deps.appRestart().catch(() => {});
  }

  // `restartForUpdate` runs from the offer's toast; it is returned for the tests alone.
  return { offer, checkLauncherUpdate, restartForUpdate };
}
