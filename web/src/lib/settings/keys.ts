// The launcher's own settings: every key the page keeps in "settings.json", its type and its
// default. The shell stores the object whole and never reads a key; a missing key means the
// default below.

export type AfterLaunch = "tray" | "minimize" | "close" | "keep";
export const AFTER_LAUNCH: readonly AfterLaunch[] = ["tray", "minimize", "close", "keep"];

/** The groups of system notifications that can be silenced one by one. */
export const NOTIFY_GROUPS = ["download", "update", "crash", "launcher", "notices"] as const;
export type NotifyGroup = (typeof NOTIFY_GROUPS)[number];

export interface LauncherSettings {
  locale?: "ru" | "en";
  grid?: "640" | "720";
  motion?: "reduce" | "auto";
  reveal?: "hover" | "always";
  light?: boolean;
  halo?: boolean;
  drift?: boolean;
  loop?: boolean;
  devP?: number;
  devTheme?: "none" | "winter";
  season?: boolean;
  pet?: boolean;
  petLook?: boolean;
  petCape?: boolean;
  petAt?: { x: number; y: number };
  petSeen?: number;
  afterLaunch?: AfterLaunch;
  notify?: Partial<Record<"os" | NotifyGroup, boolean>>;
  noticesSeen?: Record<string, { n: number; day: string }>;
  notified?: Record<string, string>;
  favourite?: string;
  lastProfile?: string;
  prints?: Record<string, string>;
  updatesDir?: string;
  oldDir?: string;
  storageSet?: boolean;
  coreWindow?: { disableOfflineMode?: boolean; defaultAfterLaunch?: AfterLaunch };
  coreLooks?: Record<string, unknown>;
}

export type SettingKey = keyof LauncherSettings;

/**
 * The defaults of the keys that have one. `locale` falls back to the core's `defaultLocale` while
 * none is saved, and `afterLaunch` has its own chain (`effectiveAfterLaunch`); the keys without a
 * default here are absent until something stores them.
 */
export const SETTING_DEFAULTS = {
  locale: "ru",
  grid: "640",
  motion: "auto",
  reveal: "hover",
  light: true,
  halo: true,
  drift: true,
  loop: true,
  season: true,
  pet: true,
  petLook: true,
  petCape: true,
  notify: {},
} as const satisfies Partial<LauncherSettings>;

type Raw = Record<string, unknown>;

/** The value of a boolean key: what is saved when it is a boolean, else its default. */
export function flag(s: Raw, key: "light" | "halo" | "drift" | "loop" | "season" | "pet" | "petLook" | "petCape"): boolean {
  const v = s[key];
  return typeof v === "boolean" ? v : SETTING_DEFAULTS[key];
}

/** Whether motion is reduced by the setting. */
export const motionReduced = (s: Raw) => s.motion === "reduce";

const isAfter = (v: unknown): v is AfterLaunch => typeof v === "string" && (AFTER_LAUNCH as readonly string[]).includes(v);

/**
 * The effective after-launch choice: the saved one, else the core's window default, else the core
 * config's default, else "tray". A value that is not one of the four is passed over.
 */
export function effectiveAfterLaunch(s: Raw, configDefault: unknown): AfterLaunch {
  if (isAfter(s.afterLaunch)) return s.afterLaunch;
  const cw = s.coreWindow as { defaultAfterLaunch?: unknown } | null | undefined;
  if (cw && typeof cw === "object" && isAfter(cw.defaultAfterLaunch)) return cw.defaultAfterLaunch;
  if (isAfter(configDefault)) return configDefault;
  return "tray";
}

const notifyOf = (s: Raw): Raw => (s.notify && typeof s.notify === "object" ? (s.notify as Raw) : {});

/** Whether system notifications of `group` may go out: neither all nor the group is switched off. */
export function osAllowed(s: Raw, group: NotifyGroup | "os"): boolean {
  const n = notifyOf(s);
  return n.os !== false && n[group] !== false;
}

/** The stored switch of one notification group (true unless it was turned off). */
export function notifyOn(s: Raw, group: NotifyGroup | "os"): boolean {
  return notifyOf(s)[group] !== false;
}
