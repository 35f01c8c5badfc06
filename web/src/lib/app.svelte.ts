// The page's one store: every screen and flow reads and writes `app` directly. The store-level
// helpers that all screens share live here too: toasts, the confirmation request, the open window
// and the transition hooks.
import type { AuthMethod, CoreConfig, CoreUser, DirsInfo, Profile } from "./protocol";
import type { LauncherSettings } from "./shell";
import { confirmations, type OpenRequest } from "./ui/confirm";
import { STICKY, type Toast, type ToastAction, type ToastKind } from "./ui/toast-timer";

export type Screen = "boot" | "login" | "home" | "account" | "settings" | "console";

/** Why the boot failed; decides the hint and the actions of the boot screen. */
export type BootKind = "java" | "core" | "offline" | "offlineNo" | "down";

export interface BootState {
  /** The text shown, already translated. */
  text: string;
  /** How many of the boot steps are done (0..BOOT_N). */
  step: number;
  failed: boolean;
  /** The failure kind; empty while not failed. */
  kind: BootKind | "";
  /** Bytes of the shell's current download, or null. */
  progress: { done: number; total: number } | null;
}

export interface AuthProgress {
  pending: number[];
  collected: Array<{ type: string; value?: string }>;
  login: string;
  device: Record<string, unknown> | null;
}

export type WinKind = "client" | "upload" | "support" | "mail" | "corelog" | "news" | "desc";

export interface OpenWin {
  kind: WinKind;
  uuid?: string | null;
  tab?: string | null;
}

export interface Versions {
  shell: string;
  link: string;
  launcher: string;
  os: string;
  ui: string;
}

export function initialAuth(): AuthProgress {
  return { pending: [0], collected: [], login: "", device: null };
}

/** The store's members with the values they have when the page loads. */
export function initialApp() {
  return {
    screen: "boot" as Screen,
    boot: { text: "", step: 0, failed: false, kind: "", progress: null } as BootState,
    connected: false,
    expectRestart: false,
    offline: false,
    config: null as CoreConfig | null,
    methods: [] as AuthMethod[],
    method: "",
    auth: initialAuth(),
    user: null as CoreUser | null,
    skin: null as string | null,
    avatar: null as string | null,
    face: null as string | null,
    cape: null as string | null,
    faceSize: 8,
    slim: false,
    skinState: "none" as "none" | "loading" | "done",
    canAdvanced: false,
    lk: null as Record<string, unknown> | null,
    mail: null as { email: string; verified: boolean; resendInSec: number } | null,
    welcome: "",
    stats: null as unknown[] | null,
    statsFailed: false,
    profiles: [] as Profile[],
    pings: {} as Record<string, unknown>,
    states: {} as Record<string, unknown>,
    /** The core's seasonal theme: undefined until announced, then its id when on, else null. */
    coreTheme: undefined as string | null | undefined,
    clientErr: {} as Record<string, string>,
    sizes: {} as Record<string, number>,
    prints: {} as Record<string, string>,
    updates: {} as Record<string, unknown>,
    notices: [] as unknown[],
    news: null as unknown[] | null,
    newsFailed: false,
    reminders: [] as unknown[],
    game: null as Record<string, unknown> | null,
    log: "",
    win: null as OpenWin | null,
    settings: null as Record<string, unknown> | null,
    dirs: null as DirsInfo | null,
    storage: null as Record<string, unknown> | null,
    moving: null as number | null,
    launcher: {} as LauncherSettings,
    upload: null as Record<string, unknown> | null,
    console: { lines: [] as string[], unlocked: false, failed: false },
    /** A settings tab another flow asked for; the settings screen opens on it once. */
    nav: { settingsTab: null as string | null },
    /** The core log window's text, loaded by `showCoreLog`. */
    coreLog: { text: "" },
    toasts: [] as Toast[],
    confirm: null as OpenRequest | null,
    menu: null as { x: number; y: number; target: Element } | null,
    version: { shell: "", link: "", launcher: "", os: "", ui: "" } as Versions,
    intro: "",
    gateOut: "",
    logoIn: true,
  };
}

export type AppState = ReturnType<typeof initialApp>;

/** A reactive store in its initial state (tests make their own). */
export function createApp(): AppState {
  const store = $state(initialApp());
  return store;
}

export const app: AppState = createApp();

/** A plain copy of a store value (no reactive proxies), fit to save or send. */
export function plain<T>(value: T): T {
  return $state.snapshot(value) as T;
}

/** At most this many toasts are shown; sticky ones are never pushed out. */
export const MAX_TOASTS = 5;

/** The list after a new toast went first: every sticky toast, and the newest others that fit. */
export function keepToasts(list: readonly Toast[]): Toast[] {
  let room = MAX_TOASTS - list.filter((t) => t.ms === STICKY).length;
  return list.filter((t) => t.ms === STICKY || room-- > 0);
}

/**
 * The toast helpers of a store. `badge` gets the number of announcement toasts left whenever one
 * of them is dropped; the announcements themselves add their ids to `announcements`.
 */
export function createToasts(store: Pick<AppState, "toasts">, badge: (count: number) => void) {
  let last = 0;
  const announcements = new Set<number>();
  function toast(kind: ToastKind, title: string, text?: string | null, action?: ToastAction | null, ms?: number | null): number {
    last += 1;
    const t: Toast = { id: last, kind, title, text: text ?? null, action: action ?? null, ms: ms ?? null };
    store.toasts = keepToasts([t, ...store.toasts]);
    return last;
  }
  function dropToast(id: number): void {
    store.toasts = store.toasts.filter((t) => t.id !== id);
    if (announcements.delete(id)) badge(announcements.size);
  }
  return { toast, dropToast, announcements };
}

let badgeSink: (count: number) => void = () => {};
/** Where the count of announcement toasts goes (the page points it at the taskbar badge). */
export function useBadge(sink: (count: number) => void): void {
  badgeSink = sink;
}

export const { toast, dropToast, announcements } = createToasts(app, (n) => badgeSink(n));

export const { confirm, ask } = confirmations({
  get: () => app.confirm,
  set: (r) => (app.confirm = r),
});

/** Transition hooks that the boot, sign-in and home screens install while they are shown. */
export interface Gate {
  kind: "boot" | "login";
  friezes: HTMLElement[];
  niche: HTMLElement | null;
  runes: HTMLElement | null;
  leave(): Promise<void>;
}

export const fx: {
  gate: Gate | null;
  toWelcome: (() => Promise<void>) | null;
  depart: (() => Promise<void>) | null;
  beforeWelcome: (() => Promise<void>) | null;
} = { gate: null, toWelcome: null, depart: null, beforeWelcome: null };
