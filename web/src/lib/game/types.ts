// The record of the one install or launch that runs, and what the game flow borrows from the page.
import type { AppState } from "../app.svelte";
import type { Profile } from "../protocol";
import type { ToastAction } from "../ui/toast-timer";

export type RunKind = "install" | "play";
export type RunState = "dl" | "launch" | "run" | "fail" | "crash";
export type LineCls = "now" | "ok" | "good" | "bad" | "hint" | "";

export interface RunLine {
  cls: LineCls;
  text: string;
}

export interface RunHint {
  id: string;
  action: string | null;
  /** Index into the kept log, -1 when the exit code decided. */
  line: number;
}

export interface GameRun {
  uuid: string;
  kind: RunKind;
  state: RunState;
  phase: string;
  stage: string;
  lines: RunLine[];
  step: number;
  failAt: number;
  total: number;
  done: number;
  speed: number;
  startedAt: number;
  endedAt: number;
  exitCode: number | null;
  logOpen: boolean;
  armed: boolean;
  hint: RunHint | null;
  failFile: string;
  session?: string;
  java?: string;
  xmx?: number;
  autoRam?: boolean;
  opening?: boolean;
  stopping?: boolean;
  crashCode?: string;
  /** The player closed the game panel of this run (back while it launches or runs). */
  panelClosed?: boolean;
}

export type WaitResult = "window" | "log" | "timeout" | "gone";
export type AfterChoice = "tray" | "minimize" | "close" | "keep";

export interface EventOptions {
  id?: string;
  client?: string | null;
  clientUuid?: string | null;
  session?: string | null;
}

export interface GameDeps {
  app: AppState;
  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  request(method: string, params: Record<string, unknown>): Promise<any>;
  /** Milliseconds since 1970. */
  now(): number;
  /** Runs `cb` after `ms`; answers the function that cancels it. */
  after(ms: number, cb: () => void): () => void;
  tr(key: string, params?: Record<string, unknown>): string;
  errorText(error: string): string;
  toast(kind: "info" | "ok" | "warn" | "err", title: string, text?: string | null, action?: ToastAction | null): void;
  record(kind: string, data: Record<string, unknown>, options?: EventOptions, blob?: string | null): string;
  redact(text: string): string;
  newUuid(): string;
  cuePet(icon: string): void;
  inFront(): boolean;
  notify(group: string, title: string, text: string, link?: string | null): void;
  os(): string;
  gameWindow(pid: number, timeoutMs: number): Promise<string>;
  gameWindowCancel(): Promise<unknown>;
  toTray(): Promise<unknown>;
  showWindow(): Promise<unknown>;
  minimize(): Promise<unknown>;
  quitApp(): Promise<unknown>;
  winProgress(state: string, value?: number | null): Promise<unknown>;
  copy(text: string): Promise<void>;
  /**
   * The clients folder check; false stops the install or launch. When the choice restarts the core
   * it answers false and calls `again` with the server once the core is back.
   */
  ensureFolder(p: Profile, again: (p: Profile) => unknown): Promise<boolean>;
  reinstalling(uuid: string): boolean;
  backupBeforeUpdate(p: Profile): Promise<void>;
  offerRestore(p: Profile): void;
  acceptPrint(uuid: string, print: string): void;
  checkClientUpdates(): void;
  refreshProfiles(force: boolean): void;
  loadStats(): void;
  choose(p: Profile): void;
  /** The player's after-launch choice, else the core's window default, else the config's. */
  afterChoice(): string | null | undefined;
  /** The memory set in the open client window of this server (MB), or null when it is not open. */
  ramShown(uuid: string): number | null;
  /** A line for the launcher's log at each turn of a run (its start, end and the way it ended). */
  log?(line: string): void;
}
