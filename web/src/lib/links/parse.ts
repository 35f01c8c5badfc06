// Reading "halvoren://" addresses: what a link asks for, and the names and ids it may carry.

export const LINK_ACTIONS = ["play", "install", "open", "news", "settings", "account", "home"] as const;
export type LinkAction = (typeof LINK_ACTIONS)[number];

export interface ParsedLink {
  action: LinkAction;
  arg: string;
}

const SCHEME = "halvoren://";
// After the scheme: an action of letters, an optional argument without "?" and "#", then any tail.
const FORM = /^([A-Za-z]+)(?:\/([^?#]{0,120}))?(?:[?#][\s\S]*)?$/;

/** ASCII letters in lower case, every other character as it is (as the shell compares a scheme). */
const asciiLower = (s: string): string => s.replace(/[A-Z]/g, (c) => c.toLowerCase());

/** The link's action and decoded argument, or null when it cannot be read. */
export function parseLink(raw: string): ParsedLink | null {
  const text = String(raw ?? "").trim();
  if (asciiLower(text.slice(0, SCHEME.length)) !== SCHEME) return null;
  const m = FORM.exec(text.slice(SCHEME.length));
  if (!m) return null;
  const action = m[1].toLowerCase() as LinkAction;
  if (!LINK_ACTIONS.includes(action)) return null;
  let arg: string;
  try {
    arg = decodeURIComponent((m[2] ?? "").replace(/\/+$/, ""));
  } catch {
    return null;
  }
  return { action, arg };
}

const TABS = ["general", "after", "system", "folder", "advanced"];
const TAB_ALIASES: Record<string, string> = { notify: "system", shortcuts: "system", storage: "folder", dev: "advanced" };

/** The settings tab a link names; empty for the default tab. */
export function settingsTab(arg: string): string {
  const tab = Object.hasOwn(TAB_ALIASES, arg) ? TAB_ALIASES[arg] : arg;
  return TABS.includes(tab) ? tab : "";
}

/** Whether a news id from a link is acceptable. */
export const newsId = (arg: string): boolean => /^[A-Za-z0-9_-]{1,40}$/.test(arg);

/** A name reduced to what compares: lower case, Latin and Cyrillic letters and digits only. */
// "а" to "я" and "ё" are written as escapes so that the built script stays ASCII.
export const normalise = (s: string): string => s.toLowerCase().replace(/[^a-z0-9\u0430-\u044f\u0451]/g, "");

interface Named {
  uuid: string;
  name?: string | null;
  dir?: string | null;
}

/** The profile a link's argument names: by uuid, then by name, then by folder name. */
export function findProfile<P extends Named>(profiles: readonly P[], arg: string): P | null {
  const byUuid = profiles.find((p) => typeof p.uuid === "string" && p.uuid.toLowerCase() === arg.toLowerCase());
  if (byUuid && arg !== "") return byUuid;
  const key = normalise(arg);
  if (key === "") return null;
  return (
    profiles.find((p) => normalise(String(p.name ?? "")) === key) ??
    profiles.find((p) => normalise(String(p.dir ?? "")) === key) ??
    null
  );
}
