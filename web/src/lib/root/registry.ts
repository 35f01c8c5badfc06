// The one place where the page's later screens, windows and flows plug into the root: the
// components the root mounts in its slots, the handlers of the core's pushes, and the few hooks
// the root's own policies call (profile refresh on focus, the sign-out question on Escape, ...);
// and where they find the boot's and the root's operations and one another's. The flows import
// this module, the store and the core client below them, never boot-page.ts or root/page.ts
// above them, so that the page's modules load in one direction.
// The screens, windows and slots register their loaders before the root mounts (views.ts, which
// main.ts imports first); the flows behind them register their pushes and hooks when they
// load, after the window is shown (later.ts), and the boot waits for them before it starts the
// core. Until one registers, its slot stays empty, its hook does nothing and its push is received
// and dropped.
import type { Component } from "svelte";
import type { WinKind } from "../app.svelte";
import type { BootFlow } from "../boot";
import type { CorePush, CorePushes, DirsInfo } from "../protocol";
import type { createNav } from "./nav";

/** A component loaded on demand, so that the first screen does not carry it. */
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export type Loader = () => Promise<{ default: Component<any> }>;

/** The screens drawn in the root's screen container. */
export type MainScreen = "home" | "account" | "settings" | "console";
export const MAIN_SCREENS: readonly MainScreen[] = ["home", "account", "settings", "console"];

/** The single slots of the composition. */
export type Slot = "login" | "pet" | "storage" | "game";

const screens = new Map<MainScreen, Loader>();
const windows = new Map<WinKind, Loader>();
const slots = new Map<Slot, Loader>();

export function registerScreen(name: MainScreen, load: Loader): void {
  screens.set(name, load);
}
export function registerWindow(kind: WinKind, load: Loader): void {
  windows.set(kind, load);
}
export function registerSlot(slot: Slot, load: Loader): void {
  slots.set(slot, load);
}

export const screenLoader = (name: string): Loader | null => screens.get(name as MainScreen) ?? null;
export const windowLoader = (kind: string): Loader | null => windows.get(kind as WinKind) ?? null;
export const slotLoader = (slot: Slot): Loader | null => slots.get(slot) ?? null;

/** The pushes the boot flow handles itself; every other one is routed through this registry. */
export const BOOT_PUSHES = ["coreUpdate", "shutdown"] as const satisfies readonly CorePush[];
export type RoutedPush = Exclude<CorePush, (typeof BOOT_PUSHES)[number]>;

type PushHandler<E extends CorePush> = (d: CorePushes[E]) => void;
const handlers = new Map<RoutedPush, PushHandler<RoutedPush>>();

/** Sets the handler of a push (one per push; a later one replaces it). */
export function registerPush<E extends RoutedPush>(name: E, handler: PushHandler<E>): void {
  handlers.set(name, handler as PushHandler<RoutedPush>);
}

/** Hands a push to its handler; a push without one is dropped. */
export function routePush(name: RoutedPush, d: unknown): void {
  handlers.get(name)?.(d as never);
}

/** What later flows lend the root. Each is optional: the root does nothing where one is missing. */
export const hooks: {
  /** Refreshes the server list (forced, or at most every 15 s). */
  refreshProfiles?: (force: boolean) => unknown;
  /** Closes the core console when the console screen is left. */
  closeConsole?: () => unknown;
  /** Asks whether to sign out (Escape on the home screen). */
  askSignOut?: () => unknown;
  /** Loads the settings of the client whose window opens. */
  loadClientSettings?: (uuid: string) => unknown;
  /** Told that the top bar's close sent the window to the tray while a game runs. */
  windowHidden?: () => unknown;
  /** Keeps the taskbar progress in step with the running install or launch. */
  syncTaskbar?: () => unknown;
  /** The clients folder's "dirs" answer arrived at a connection (`resumed`: a kept sign-in). */
  dirsArrived?: (dirs: DirsInfo | null, resumed: boolean) => unknown;
  /** Sends a sign-in to the core (the sign-in flow's `submitLogin`, for the site sign-in). */
  submitLogin?: (login: string | null, steps: { type: string; value: string }[]) => Promise<string | null>;
} = {};

/**
 * The deep links and update offers that came before the flow that handles them loaded
 * (links/page.ts takes them over when it loads), and where they go once it has.
 */
export const held = {
  links: [] as string[],
  uiVersion: null as string | null,
  uiPending: false,
  shellVersion: null as string | null,
};
export const offerHooks: {
  links?: (list: string[]) => void;
  uiOffer?: (version: string | null) => void;
  shellOffer?: (version: string | null) => void;
} = {};

type Nav = ReturnType<typeof createNav>;

/** The boot's and the root's operations that the later flows use. */
export type PageOps = Pick<BootFlow, "persist" | "onceHome" | "restartForFolder" | "bootText" | "takeAfterRestart"> &
  Pick<Nav, "go" | "openWin" | "closeWin" | "startIntro"> & {
    /** The core announced its theme (its id when on, else null). */
    coreThemeAnnounced(theme: string | null): void;
  };

/**
 * The boot's and the root's operations, lent by boot-page.ts and root/page.ts when they load.
 * Both load with the first screen, before any later flow (later.ts), so a flow calls these
 * without a check.
 */
export const page = {} as PageOps;

export function lendPage(ops: Partial<PageOps>): void {
  Object.assign(page, ops);
}
