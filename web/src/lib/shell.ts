// The page's one wrapper layer over the shell's commands and events: one function per command.
// Each returns the command's promise, which rejects with the shell's error text (a string).
// core_send, core_hello and backend_start belong to the core client, and the emblem commands to
// the emblem service: those live in shell-internal.ts.
import { call, hv, type HvWindow, type Unlisten } from "./hv";

/** The page's saved settings object; its keys and defaults belong to the settings screen. */
export type LauncherSettings = Record<string, unknown>;

export interface ShellInfo {
  version: string;
  dataDir: string;
  os: string;
  updatedFrom: string | null;
  ui: string | null;
}

export interface UiState {
  serving: string | null;
  pending: boolean;
  version: string | null;
}

/** What the page keeps across an interface switch. */
export interface ResumeInfo {
  screen?: string;
  [key: string]: unknown;
}

export interface ShortcutsState {
  desktop: boolean;
  menu: boolean;
  os: string;
}

export interface TelemetryBatch {
  blob: { id: string; [key: string]: unknown } | null;
  events: Array<Record<string, unknown>>;
  install: string;
  shell: string;
}

export type ShortcutKind = "desktop" | "menu" | string;
export type WinProgressState = "normal" | "indeterminate" | "paused" | "error" | "none" | string;
export type GameWindowResult = "found" | "timeout" | "cancelled" | "unsupported";

export const loadSettings = () => call<LauncherSettings>("settings_load");
export const saveSettings = (value: LauncherSettings) => call<null>("settings_save", { value });
export const openFolder = (path: string) => call<null>("open_folder", { path });
export const openUrl = (url: string) => call<null>("open_url", { url });
export const pickFolder = (title: string) => call<string | null>("pick_folder", { title });
export const pickSave = (title: string, name: string, ext: string) =>
  call<string | null>("pick_save", { title, name, ext });
export const pickOpen = (title: string, ext: string) => call<string | null>("pick_open", { title, ext });
export const pickPng = (title: string) => call<string | null>("pick_png", { title });
export const toTray = () => call<null>("window_to_tray");
export const showWindow = () => call<null>("window_show");
export const quitApp = () => call<null>("app_quit");
export const trayLabels = (open: string, quit: string) => call<null>("tray_labels", { open, quit });
export const shellInfo = () => call<ShellInfo>("shell_info");
export const uiState = () => call<UiState>("ui_state");
export const uiApply = (onlyHidden: boolean, resume: ResumeInfo | null) =>
  call<"applied" | "visible" | "none">("ui_apply", { onlyHidden, resume });
export const uiResume = () => call<ResumeInfo | null>("ui_resume");
export const shellReady = () => call<null>("shell_ready");
export const shortcutsState = () => call<ShortcutsState>("shortcuts_state");
export const shortcutCreate = (kind: ShortcutKind) => call<null>("shortcut_create", { kind });
export const shortcutRemove = (kind: ShortcutKind) => call<null>("shortcut_remove", { kind });

/** Writes one line to the shell log; never rejects. */
export const uiLog = (msg: string): Promise<void> =>
  call("ui_log", { msg }).then(
    () => undefined,
    () => undefined,
  );

export const coreLogTail = () => call<string>("backend_log_tail");
export const webAuth = (url: string, redirect: string, title: string) =>
  call<string | null>("web_auth", { url, redirect, title });
/** Closes the web sign-in window when one is open; its web_auth then answers null. */
export const webAuthCancel = () => call<null>("web_auth_cancel");
export const osNotify = (title: string, body: string, link?: string | null) =>
  call<null>("os_notify", { title, body, link: link ?? null });
export const winProgress = (state: WinProgressState, value?: number | null) =>
  call<null>("win_progress", { state, value: value === undefined || value === null ? null : Math.round(value) });
export const appRestart = () => call<never>("app_restart");
export const shellPending = () => call<string | null>("shell_pending");
export const deepLinkTake = () => call<string[]>("deep_link_take");
export const gameWindow = (pid: number, timeoutMs: number) =>
  call<GameWindowResult>("game_window", { pid, timeoutMs });
export const gameWindowCancel = () => call<null>("game_window_cancel");
export const setBadge = (count: number) => call<null>("set_badge", { count });
export const requestAttention = () => call<null>("request_attention");
export const annihilate = () => call<never>("annihilate");
export const telemetryAdd = (event: Record<string, unknown>, blob?: string | null) =>
  call<null>("telemetry_add", { event, blob: blob ?? null });
export const telemetryTake = (maxBytes?: number) =>
  call<TelemetryBatch>("telemetry_take", maxBytes === undefined ? {} : { maxBytes });
export const telemetryAck = (ids: string[], blob?: string | null) =>
  call<null>("telemetry_ack", { ids, blob: blob ?? null });

interface VersionNotice {
  version: string | null;
}

/** A newer (or withdrawn: null) interface package; resolves to the unsubscribe function. */
export const onUiUpdate = (cb: (version: string | null) => void): Promise<Unlisten> =>
  hv().listen<VersionNotice>("ui-update", (e) => cb(e.payload?.version ?? null));

/** A newer shell build is offered; resolves to the unsubscribe function. */
export const onShellUpdate = (cb: (version: string | null) => void): Promise<Unlisten> =>
  hv().listen<VersionNotice>("shell-update", (e) => cb(e.payload?.version ?? null));

/** Deep links are waiting in the shell's queue (take them with `deepLinkTake`). */
export const onDeepLink = (cb: () => void): Promise<Unlisten> => hv().listen("deep-link", () => cb());

let currentWindow: HvWindow | null = null;
function current(): HvWindow {
  if (!currentWindow) currentWindow = hv().window;
  return currentWindow;
}

let askingMaximized: Promise<boolean> | null = null;

/** The page's own window, taken on first use and kept. */
export const win: HvWindow = {
  show: () => current().show(),
  minimize: () => current().minimize(),
  toggleMaximize: () => current().toggleMaximize(),
  startDragging: () => current().startDragging(),
  // The root and the top bar ask at the same moments (their mount, every resize): a question
  // asked while another is on its way shares its answer, so that the shell is asked once.
  isMaximized: () => (askingMaximized ??= current().isMaximized().finally(() => (askingMaximized = null))),
  onMoved: (cb) => current().onMoved(cb),
  onDragDropEvent: (cb) => current().onDragDropEvent(cb),
};
