// The message catalogue: every text the page shows, in Russian and English, looked up by key.
// The shell and the core send keys and codes, never finished texts; they become texts here, and so
// do the dates, terms, sizes, speeds and remaining times that the screens show.
export { DEFAULT_LOCALE, LOCALES, getLocale, isLocale, setLocale, type Locale } from "./locale";
export { CATALOGUE, errorText, hasText, loadCatalogue, plural, pluralIndex, switchLocale, translate, type Params } from "./lookup";
export {
  formatDate,
  formatEta,
  formatMemory,
  formatSize,
  formatSpeed,
  rankStyle,
  rankTerm,
  rankText,
  toMb,
  wipeText,
  type RankRecord,
  type WipeText,
} from "./format";
