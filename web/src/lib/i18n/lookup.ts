// Looking texts up in the catalogue and filling in their placeholders.
//
// A text is plain text with placeholders: "{name}" takes the value of the parameter `name`, and
// "{n|form|form|form}" picks a word form by the number in `n` (Russian one, few, many; English one,
// other). Parameter values go in as plain text: they are never read as placeholders themselves.
import { ru } from "./catalogue.ru";
import { DEFAULT_LOCALE, getLocale, setLocale, type Locale } from "./locale";

export type Params = Record<string, unknown>;

type Texts = Readonly<Record<string, string>>;

/**
 * The texts by locale. Russian comes with the page; another locale's texts are a module of their
 * own, loaded by `loadCatalogue` when that locale is chosen, and empty until then.
 */
export const CATALOGUE: Record<Locale, Texts> = { ru, en: {} };

const LOADERS: Partial<Record<Locale, () => Promise<Texts>>> = {
  en: () => import("./catalogue.en").then((m) => m.en),
};
const loading = new Map<Locale, Promise<void>>();

/** Loads the texts of `code` (once); a locale that is not known, or Russian, needs nothing. */
export function loadCatalogue(code: unknown): Promise<void> {
  const loc = code as Locale;
  const load = typeof code === "string" && Object.prototype.hasOwnProperty.call(LOADERS, code) ? LOADERS[loc] : undefined;
  if (!load) return Promise.resolve();
  const pending = loading.get(loc);
  if (pending) return pending;
  const p = load().then(
    (texts) => void (CATALOGUE[loc] = texts),
    (e: unknown) => {
      // A later switch tries again; meanwhile the Russian texts stand in.
      loading.delete(loc);
      throw e;
    },
  );
  loading.set(loc, p);
  return p;
}

/**
 * Switches to `code` once its texts are there, so that no text shows in Russian first; when they
 * cannot be loaded the switch still happens and the Russian texts stand in.
 */
export async function switchLocale(code: unknown): Promise<void> {
  const turn = ++switches;
  await loadCatalogue(code).catch(() => {});
  // A later switch that finished first keeps its locale.
  if (turn === switches) setLocale(code);
}
let switches = 0;

const has = (map: Readonly<Record<string, string>>, key: string) => Object.prototype.hasOwnProperty.call(map, key);

/** Whether the catalogue holds the key (in any locale; a key missing in English falls back to Russian). */
export function hasText(key: string): boolean {
  return has(CATALOGUE[DEFAULT_LOCALE], key) || has(CATALOGUE[getLocale()], key);
}

/**
 * The text of `key` in the current locale, else in Russian, else the key itself, with the
 * placeholders filled from `params`. A parameter that is missing, null or undefined leaves its
 * placeholder as written (a plural choice then takes its last form).
 */
export function translate(key: string, params?: Params): string {
  const loc = getLocale();
  const own = CATALOGUE[loc];
  const text = has(own, key) ? own[key] : has(CATALOGUE[DEFAULT_LOCALE], key) ? CATALOGUE[DEFAULT_LOCALE][key] : null;
  if (text === null) return key;
  return fill(text, params ?? {}, loc);
}

/** A failure code shown to the player: the text of "error." + code when there is one, else the code. */
export function errorText(code: string): string {
  const key = `error.${code}`;
  return hasText(key) ? translate(key) : code;
}

const TOKEN = /\{([A-Za-z0-9_]+)((?:\|[^{}|]*)*)\}/g;

function fill(text: string, params: Params, loc: Locale): string {
  return text.replace(TOKEN, (whole, name: string, choice: string) => {
    const value = params[name];
    const given = value !== undefined && value !== null;
    if (!choice) return given ? String(value) : whole;
    const forms = choice.slice(1).split("|");
    const n = given ? Number(value) : NaN;
    return Number.isFinite(n) ? plural(n, forms, loc) : forms[forms.length - 1];
  });
}

/**
 * Which word form goes with the number `n`: in Russian 0 for one (1, 21, 101), 1 for few (2-4,
 * 22-24, and fractions), 2 for many (0, 5-20, 25); in English 0 for exactly 1, else 1.
 */
export function pluralIndex(n: number, loc: Locale): number {
  if (loc === "en") return n === 1 ? 0 : 1;
  if (!Number.isInteger(n)) return 1;
  const a = Math.abs(n);
  if (a % 10 === 1 && a % 100 !== 11) return 0;
  if (a % 10 >= 2 && a % 10 <= 4 && (a % 100 < 10 || a % 100 >= 20)) return 1;
  return 2;
}

/** The form of `forms` (one, few, many in Russian; one, other in English) that goes with `n`. */
export function plural(n: number, forms: readonly string[], loc: Locale = getLocale()): string {
  return forms[Math.min(pluralIndex(n, loc), forms.length - 1)] ?? "";
}
