// Counts of the catalogue against the product's reference texts: how many keys each locale holds,
// how many of its texts are reference texts and how many were written for the launcher itself.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import type { Locale } from "./locale";

export interface GivenText {
  key: string;
  locale: Locale;
  text: string;
}

export interface LocaleStats {
  locale: Locale;
  keys: number;
  given: number;
  written: number;
}

const reference = (name: string) => fileURLToPath(new URL(`./reference/${name}`, import.meta.url));

/** The reference texts: the texts the product fixes for some keys, in one or both locales. */
export function loadGivenTexts(): GivenText[] {
  return JSON.parse(readFileSync(reference("given-texts.json"), "utf8")) as GivenText[];
}

/** The reference key list, group by group, as the product defines it. */
export function loadKeyList(): { total: number; groups: Array<{ group: string; count: number; names: string[] }> } {
  return JSON.parse(readFileSync(reference("keys.json"), "utf8"));
}

export function catalogueStats(
  catalogue: Readonly<Record<Locale, Readonly<Record<string, string>>>>,
  given: readonly GivenText[],
): LocaleStats[] {
  return (Object.keys(catalogue) as Locale[]).map((loc) => {
    const texts = catalogue[loc];
    const keys = Object.keys(texts).length;
    const fixed = new Set(given.filter((g) => g.locale === loc && g.key in texts).map((g) => g.key));
    return { locale: loc, keys, given: fixed.size, written: keys - fixed.size };
  });
}
