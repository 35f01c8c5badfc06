// Deep links on the page: a link runs at once when the page is ready for it, else it waits (one
// at a time, the newest wins) and runs shortly after the player is in.
import type { AppState, Screen, WinKind } from "../app.svelte";
import type { Profile } from "../protocol";
import type { ConfirmRequest } from "../ui/confirm";
import type { ClientState } from "../servers/status";
import { findProfile, newsId, parseLink, settingsTab, type ParsedLink } from "./parse";

export const POLL_MS = 300;
export const RUN_DELAY_MS = 400;

export interface LinkDeps {
  app: AppState;
  every(ms: number, cb: () => void): () => void;
  after(ms: number, cb: () => void): void;
  log(line: string): void;
  toast(kind: "info" | "warn", title: string, text?: string | null): void;
  tr(key: string, params?: Record<string, unknown>): string;
  formatSize(bytes: number): string;
  go(screen: Screen): void;
  openWin(kind: WinKind, id: string): void;
  closeWin(): void;
  choose(p: Profile): void;
  clientState(p: Profile): ClientState;
  /** The text of the run that holds the launcher, or null when none does. */
  busyText(): string | null;
  confirm(request: ConfirmRequest): Promise<boolean>;
  install(p: Profile): unknown;
  play(p: Profile): unknown;
}

export function createLinks(deps: LinkDeps) {
  const { app, tr } = deps;
  let waiting: string | null = null;
  let signInShown = false;
  let stopPoll: (() => void) | null = null;
  // Bumped on sign-out so that a link already taken from the wait does not run afterwards.
  let era = 0;

  function ready(): boolean {
    return (
      app.user !== null &&
      app.connected &&
      !app.expectRestart &&
      app.screen !== "boot" &&
      app.screen !== "login" &&
      !app.intro &&
      !app.welcome &&
      !app.gateOut
    );
  }

  function handleLink(raw: string): void {
    const link = parseLink(raw);
    if (!link) {
      deps.log("link refused");
      deps.toast("warn", tr("link.bad"));
      return;
    }
    if (ready()) {
      void runLink(link);
      return;
    }
    if (link.action === "home") return;
    waiting = raw;
    signInShown = false;
    stopPoll?.();
    stopPoll = deps.every(POLL_MS, poll);
  }

  function poll(): void {
    if (waiting === null) return dropWaiting();
    if (!signInShown && app.screen === "login" && !app.user && !app.welcome) {
      signInShown = true;
      deps.toast("info", tr("link.signIn"));
    }
    if (!ready()) return;
    const link = parseLink(waiting);
    dropWaiting();
    const mine = era;
    if (link) deps.after(RUN_DELAY_MS, () => mine === era && void runLink(link));
  }

  /** Forgets the waiting link and stops its poll (sign-out). */
  function dropWaiting(): void {
    waiting = null;
    stopPoll?.();
    stopPoll = null;
  }

  function signedOut(): void {
    era += 1;
    dropWaiting();
  }

  const sizeOf = (bytes: unknown): number => (typeof bytes === "number" && bytes > 0 ? bytes : 0);
  const updateBytes = (p: Profile): number => sizeOf((app.updates[p.uuid] as { bytes?: unknown } | undefined)?.bytes);

  async function runLink(link: ParsedLink): Promise<void> {
    if (app.confirm || app.win?.kind === "upload") {
      deps.toast("warn", tr("link.busy"));
      return;
    }
    switch (link.action) {
      case "home":
      case "account":
        deps.go(link.action);
        return;
      case "settings":
        app.nav.settingsTab = settingsTab(link.arg);
        deps.go("settings");
        return;
      case "news":
        if (!newsId(link.arg)) {
          deps.toast("warn", tr("link.bad"));
          return;
        }
        deps.go("home");
        deps.openWin("news", link.arg);
        return;
    }
    const p = findProfile(app.profiles, link.arg);
    if (!p) {
      deps.toast("warn", tr("link.noServer"), link.arg.slice(0, 40));
      return;
    }
    if (app.win) deps.closeWin();
    deps.go("home");
    deps.choose(p);
    if (link.action === "open") return;
    const busy = deps.busyText();
    if (busy !== null) {
      deps.toast("warn", busy);
      return;
    }
    const name = p.name ?? p.uuid;
    const state = deps.clientState(p);
    if (link.action === "install") {
      if (state !== "none" && state !== "upd" && state !== "err") {
        deps.toast("info", tr("link.installed"), name);
        return;
      }
      const size = (state === "upd" ? updateBytes(p) : 0) || sizeOf(app.sizes[p.uuid]);
      deps.log(`link install ${p.dir ?? p.uuid} asks`);
      const yes = await deps.confirm({
        title: tr(state === "upd" ? "link.updateTitle" : "link.installTitle", { name }),
        text: size > 0 ? tr("link.sizeText", { size: deps.formatSize(size) }) : tr("link.installText"),
        ok: tr(state === "upd" ? "card.update" : "card.install"),
        kind: "go",
      });
      if (yes) await deps.install(p);
      return;
    }
    let extra = "";
    if (state === "none") {
      const size = sizeOf(app.sizes[p.uuid]);
      extra = size > 0 ? tr("link.playDl", { size: deps.formatSize(size) }) : tr("link.playDlNoSize");
    } else if (state === "upd" && updateBytes(p) > 0) {
      extra = tr("link.playUpd", { size: deps.formatSize(updateBytes(p)) });
    }
    deps.log(`link play ${p.dir ?? p.uuid} asks`);
    const yes = await deps.confirm({
      title: tr("link.playTitle", { name }),
      text: extra ? `${tr("link.playText")} ${extra}` : tr("link.playText"),
      ok: tr("card.play"),
      kind: "play",
    });
    if (yes) await deps.play(p);
  }

  return { handleLink, runLink, ready, signedOut, waitingLink: () => waiting };
}

export type Links = ReturnType<typeof createLinks>;
