// The look settings on the document: grid, motion, reveal, the forced pixel, the backdrop's light
// and the seasonal theme.
import type { LauncherSettings } from "../shell";
import { fit, forceP, forcedP } from "./pixel";
import { validForced } from "./grid";
import { chooseTheme, themeState } from "./theme";
import { onMotionChange, reduce } from "./motion";

/** The backdrop's side of the look (installed by the backdrop). */
export interface BackdropLook {
  backdrop(kind: string): void;
  setLight(live: boolean, halo: boolean): void;
}

let backdropLook: BackdropLook | null = null;
export function useBackdropLook(b: BackdropLook | null): void {
  backdropLook = b;
}

/** The light settings last applied, kept so that a change of the motion preference can follow. */
let lightLook: { light: boolean; halo: boolean } | null = null;
let motionWatched = false;

function setBackdropLight() {
  if (lightLook) backdropLook?.setLight(lightLook.light && !reduce.matches, lightLook.halo);
}

/** The system's reduced-motion preference can change while the page runs: the light follows it. */
function watchMotion() {
  if (motionWatched || typeof window === "undefined") return;
  motionWatched = true;
  onMotionChange(setBackdropLight);
}

/**
 * Where the core's theme lives: `coreTheme` is undefined until the core announced one, then its id
 * when on, else null. The page points this at its store, so the store and the theme choice read
 * one value.
 */
export interface CoreThemeHolder {
  coreTheme: string | null | undefined;
}

let coreHolder: CoreThemeHolder = { coreTheme: undefined };
export function useCoreThemeHolder(holder: CoreThemeHolder): void {
  coreHolder = holder;
}

/** The core's theme from its info bundle: its id when on, else null. */
export function setCoreTheme(theme: string | null): void {
  coreHolder.coreTheme = theme;
}

function queryTheme(): string | null {
  try {
    return new URLSearchParams(window.location.search).get("theme");
  } catch {
    return null;
  }
}

function setData(name: string, value: string | null) {
  const root = document.documentElement;
  if (value === null) {
    if (root.hasAttribute(name)) root.removeAttribute(name);
  } else if (root.getAttribute(name) !== value) root.setAttribute(name, value);
}

const str = (v: unknown) => (typeof v === "string" && v ? v : null);

/** Writes the look settings onto the document. */
export function applyLook(s: LauncherSettings): void {
  setData("data-grid", str(s.grid) ?? "640");
  setData("data-motion", s.motion === "reduce" ? "reduce" : "auto");
  setData("data-reveal", str(s.reveal) ?? "hover");
  const wanted = validForced(s.devP);
  if (wanted !== forcedP()) forceP(wanted ?? 0);
  fit();
  // The theme first: the backdrop reads its colours from it when it draws.
  applyTheme(
    chooseTheme({
      query: queryTheme(),
      devTheme: str(s.devTheme),
      coreAnnounced: coreHolder.coreTheme !== undefined,
      coreTheme: coreHolder.coreTheme ?? null,
      season: s.season !== false,
    }),
  );
  lightLook = { light: s.light !== false, halo: s.halo !== false };
  setBackdropLight();
  watchMotion();
  backdropLook?.backdrop("shadows");
}

/** Shows a theme (or none) and tells the theme's watchers when it changed. */
export function applyTheme(id: string | null): void {
  setData("data-scheme", "dark");
  setData("data-theme", id);
  themeState.set(id);
}

export interface LookSettings {
  get(): LauncherSettings;
  save(s: LauncherSettings): unknown;
}

let settingsSource: LookSettings | null = null;

/** Where `changeLook` reads and saves the settings. */
export function bindLookSettings(source: LookSettings): void {
  settingsSource = source;
}

/** The settings with a patch merged in (every other setting kept), applied and saved. */
export function patchLook(source: LookSettings | null, patch: LauncherSettings, apply: (s: LauncherSettings) => void): LauncherSettings {
  const next = { ...(source?.get() ?? {}), ...patch };
  apply(next);
  source?.save(next);
  return next;
}

/** Merges a patch into the settings, applies and saves them; answers the new settings. */
export function changeLook(patch: LauncherSettings): LauncherSettings {
  return patchLook(settingsSource, patch, applyLook);
}
