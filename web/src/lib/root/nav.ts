// Moving between screens and windows: `go`, the open window, the core log window's text, and the
// intro that carries the player from the boot or sign-in screen home.
import type { AppState, OpenWin, Screen, WinKind } from "../app.svelte";
import { hooks as pageHooks } from "./registry";

/** The intro ends by itself after this long when nothing ends it sooner. */
export const INTRO_MS = 6000;

export interface NavDeps {
  app: AppState;
  hooks?: typeof pageHooks;
  /** The core's log text (the shell's tail of it). */
  coreLogTail(): Promise<string>;
  /** Sets the document's `data-intro` (null removes it). */
  setIntroAttr(from: string | null): void;
  reducedMotion(): boolean;
  /** Runs the callback after `ms`; answers the function that cancels it. */
  after(ms: number, cb: () => void): () => void;
}

export function createNav(deps: NavDeps) {
  const { app } = deps;
  const hooks = deps.hooks ?? pageHooks;
  let introTimer: (() => void) | null = null;

  /** Shows a screen: leaving the console closes it, and home refreshes the servers at once. */
  function go(screen: Screen): void {
    if (app.screen === "console" && screen !== "console") void hooks.closeConsole?.();
    app.screen = screen;
    if (screen === "home") void hooks.refreshProfiles?.(true);
  }

  async function showCoreLog(): Promise<void> {
    let text = "";
    try {
      const t = await deps.coreLogTail();
      text = typeof t === "string" ? t : "";
    } catch {
      // The window says the log is empty rather than showing a stale one.
    }
    app.coreLog = { text };
  }

  function openWin(kind: WinKind, uuid: string | null = null, tab: string | null = null): void {
    const w: OpenWin = { kind, uuid, tab };
    app.win = w;
    if (kind === "client" && uuid) void hooks.loadClientSettings?.(uuid);
    if (kind === "corelog") void showCoreLog();
  }

  function closeWin(): void {
    app.win = null;
  }

  function stopIntroTimer() {
    introTimer?.();
    introTimer = null;
  }

  /** The intro from `from` ("boot" or "login") to the target screen, then the screen itself. */
  function startIntro(from: string, target: Screen = "home"): void {
    if (target === "home" && !deps.reducedMotion()) {
      app.intro = from;
      app.gateOut = app.screen === "boot" || app.screen === "login" ? app.screen : "";
      app.logoIn = false;
      deps.setIntroAttr(from);
      stopIntroTimer();
      introTimer = deps.after(INTRO_MS, endIntro);
    }
    app.screen = target;
  }

  function endIntro(): void {
    app.intro = "";
    app.gateOut = "";
    app.welcome = "";
    app.logoIn = true;
    deps.setIntroAttr(null);
    stopIntroTimer();
  }

  // `showCoreLog` runs when the core log window opens; it is returned for the tests alone.
  return { go, openWin, closeWin, showCoreLog, startIntro, endIntro };
}

export type Nav = ReturnType<typeof createNav>;
