// The interface language: one current locale for the whole page. Reading it through `getLocale`
// inside a Svelte template or effect subscribes that place, so a switch redraws every shown text at
// once.
import { createSubscriber } from "svelte/reactivity";

export type Locale = "ru" | "en";

/** The locales in the order the settings screen offers them, each with its own name. */
export const LOCALES: ReadonlyArray<{ code: Locale; name: string }> = [
  { code: "ru", name: "Русский" },
  { code: "en", name: "English" },
];

export const DEFAULT_LOCALE: Locale = "ru";

export function isLocale(code: unknown): code is Locale {
  return LOCALES.some((l) => l.code === code);
}

let current: Locale = DEFAULT_LOCALE;
let redraw: (() => void) | undefined;

// Svelte calls this when the first template or effect reads the locale, and the returned function
// when the last of them is gone.
const track = createSubscriber((update) => {
  redraw = update;
  return () => {
    redraw = undefined;
  };
});

/** The current locale; reactive where Svelte tracks reads. */
export function getLocale(): Locale {
  track();
  return current;
}

/**
 * Makes `code` the current locale when it is a known one, else the default; the document's
 * language attribute follows. Saving the choice is the settings' business, not this one's.
 */
export function setLocale(code: unknown): void {
  const next = isLocale(code) ? code : DEFAULT_LOCALE;
  if (typeof document !== "undefined") document.documentElement.lang = next;
  if (next === current) return;
  current = next;
  redraw?.();
}
