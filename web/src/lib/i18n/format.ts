// Dates, rank terms, wipe dates, sizes, speeds and remaining times as the screens show them, built
// from catalogue texts in the current locale. Functions that compare with the present take `now`
// (milliseconds since 1970) as their last parameter, the system clock when it is left out.
import { getLocale } from "./locale";
import { translate } from "./lookup";

/** Memory amounts: "МБ" and "ГБ" with a decimal comma in every locale (the design library's rule). */
export { gb as formatMemory } from "../design/format";

const MB = 1_048_576;
const DAY_MS = 86_400_000;

/** A number with one decimal: a decimal comma in Russian, a point in English. */
function decimal(value: number): string {
  const text = (Number.isFinite(value) ? value : 0).toFixed(1);
  return getLocale() === "ru" ? text.replace(".", ",") : text;
}

// A date text as the core and the servers write it: a bare day ("2024-03-05") is that day's local
// midnight; anything else is read with its first space taken for the "T" of a date and time.
function readDateText(text: string): Date | null {
  const d = new Date(text.length === 10 ? `${text}T00:00:00` : text.replace(" ", "T"));
  return Number.isNaN(d.getTime()) ? null : d;
}

function readDate(value: unknown): Date | null {
  if (value instanceof Date) return Number.isNaN(value.getTime()) ? null : value;
  if (typeof value === "number") {
    if (!Number.isFinite(value)) return null;
    return new Date(value < 1e12 ? value * 1000 : value);
  }
  return typeof value === "string" ? readDateText(value) : null;
}

/**
 * Day and month ("5 марта", "March 5"), followed by the year only when it is not the current one.
 * A number below 10^12 counts as seconds since 1970, a larger one as milliseconds. Nothing gives
 * the empty text; a value that cannot be read comes back as it is.
 */
export function formatDate(value: unknown, now: number = Date.now()): string {
  if (value === null || value === undefined || value === "") return "";
  const d = readDate(value);
  if (!d) return String(value);
  const withYear = d.getFullYear() !== new Date(now).getFullYear();
  if (getLocale() === "ru") {
    const month = translate("fmt.months").split(",")[d.getMonth()] ?? "";
    return `${d.getDate()} ${month}${withYear ? ` ${d.getFullYear()}` : ""}`;
  }
  const options: Intl.DateTimeFormatOptions = withYear
    ? { day: "numeric", month: "long", year: "numeric" }
    : { day: "numeric", month: "long" };
  return new Intl.DateTimeFormat("en", options).format(d);
}

/** How long a rank still lasts, from its end in seconds since 1970; the empty text once it ended. */
export function rankTerm(end: unknown, now: number = Date.now()): string {
  const endSec = Number(end);
  if (end === null || end === undefined || end === "" || !Number.isFinite(endSec)) return "";
  const days = (endSec * 1000 - now) / DAY_MS;
  if (days <= 0) return "";
  if (days > 1825) return translate("fmt.forever");
  if (days > 365) return translate("fmt.termYears", { n: Math.floor(days / 365) });
  if (days > 30) return translate("fmt.termMonths", { n: Math.floor(days / 30) });
  if (days > 1) return translate("fmt.termDays", { n: Math.floor(days) });
  return translate("fmt.termHours", { n: Math.max(1, Math.floor(days * 24)) });
}

export interface RankRecord {
  rank?: string | null;
  rankEnd?: number | null;
}

/** The rank with its term in parentheses when it has one: "VIP (3 мес.)". */
export function rankText(record: RankRecord | null | undefined, now: number = Date.now()): string {
  const rank = record?.rank ?? "";
  if (!rank) return "";
  const term = rankTerm(record?.rankEnd, now);
  return term ? `${rank} (${term})` : rank;
}

const RANK_CSS = /^[A-Za-z0-9#%(),.\s-]+$/;

function channel(hex: string): number {
  const c = parseInt(hex, 16) / 255;
  return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
}

/**
 * The inline style of a rank badge over the server's colour or gradient: the background as given
 * and the text colour that reads on it. Anything beyond the plain characters of colours and
 * gradients gives no style at all.
 */
export function rankStyle(css: unknown): string {
  if (typeof css !== "string" || !css.trim() || !RANK_CSS.test(css)) return "";
  const colours = css.match(/#[0-9a-fA-F]{6}/g) ?? [];
  let sum = 0;
  for (const c of colours) {
    sum += 0.2126 * channel(c.slice(1, 3)) + 0.7152 * channel(c.slice(3, 5)) + 0.0722 * channel(c.slice(5, 7));
  }
  const light = colours.length > 0 && sum / colours.length > 0.3;
  return `background:${css};color:${light ? "var(--tx-on)" : "var(--tx-strong)"}`;
}

export interface WipeText {
  text: string;
  /** The wipe comes within 30 days. */
  soon: boolean;
}

/** "вайп через 3 дн." for a wipe to come, "вайп был 5 марта" for one that is past; none when unreadable. */
export function wipeText(date: unknown, now: number = Date.now()): WipeText | null {
  if (typeof date !== "string" || !date) return null;
  const d = readDateText(date);
  if (!d) return null;
  const days = Math.ceil((d.getTime() - now) / DAY_MS);
  if (days > 0) return { text: translate("fmt.wipeIn", { n: days }), soon: days <= 30 };
  return { text: translate("fmt.wipeWas", { date: formatDate(date, now) }), soon: false };
}

/** Bytes as whole MB of 1,048,576 bytes. */
export function toMb(bytes: number): number {
  return Math.round(bytes / MB);
}

/** A size: "1,5 ГБ" from 1,000 MB on, else whole MB and at least "1 МБ". */
export function formatSize(bytes: number): string {
  const mb = (Number.isFinite(bytes) ? bytes : 0) / MB;
  if (mb >= 1000) return `${decimal(mb / 1024)} ${translate("unit.gb")}`;
  return `${Math.max(1, Math.round(mb))} ${translate("unit.mb")}`;
}

/** A download speed in MB per second with one decimal. */
export function formatSpeed(bytesPerSecond: number): string {
  return `${decimal(bytesPerSecond / MB)} ${translate("unit.mbs")}`;
}

/** The time a download still needs: seconds under a minute, else whole minutes rounded up. */
export function formatEta(bytesLeft: number, bytesPerSecond: number): string {
  if (!(bytesPerSecond > 0)) return "";
  const t = Math.ceil(Math.max(0, bytesLeft) / bytesPerSecond);
  return t < 60 ? translate("fmt.sec", { n: t }) : translate("fmt.min", { n: Math.ceil(t / 60) });
}
