// The decisions of the home screen's foot: the reminder pages in their order, the news per page
// and the server a news item speaks of. No DOM here, so that they run in tests as they are.
import type { Gift } from "../gifts/gifts.svelte";
import type { Profile } from "../protocol";

export const REMINDER_PERIOD_MS = 7_000;
export const NEWS_PERIOD_MS = 9_000;
/** A news item's width and the gap between items, in design pixels. */
export const NEWS_ITEM_W = 150;
export const NEWS_GAP = 15;

export type ReminderKind = "vote" | "warn" | "alert" | "info" | "event" | "gift";

/** Button kinds by page kind. */
export const BUTTON_KIND: Record<ReminderKind, string> = {
  vote: "gold",
  warn: "gold",
  alert: "danger",
  info: "go",
  event: "play",
  gift: "gold",
};

/** One page of the reminders carousel. */
export interface ReminderPage {
  kind: ReminderKind;
  title: string;
  text: string;
  /** The gift when the page is one; its button is the gift's own. */
  gift?: Gift;
  /** The picture's address, when there is one. */
  image?: string;
  /** The button's label (translated already); "rem.more" when the page names none. */
  button: string;
  /** Where the button leads: a built-in action or an address opened in the browser. */
  action?: "mail";
  url?: string;
  /** A stable key for the rune drawn in place of a picture. */
  seed: string;
}

export interface ReminderFacts {
  gifts: readonly Gift[];
  /** Gift pictures loaded so far, by the gift's picture address; empty while loading or failed. */
  images: Readonly<Record<string, string>>;
  mail: { verified: boolean } | null;
  online: boolean;
  config: Readonly<Record<string, unknown>> | null;
  /** Every server with the wipe text of its statistics, when it has one. */
  wipes: ReadonlyArray<{ name: string; wipe: { text: string; soon: boolean } | null }>;
  reminders: readonly unknown[];
  tr: (key: string, params?: Record<string, unknown>) => string;
}

const KINDS = new Set<string>(["vote", "warn", "alert", "info", "event", "gift"]);
const str = (v: unknown): string => (typeof v === "string" ? v : "");
const webAddress = (v: unknown): string | undefined => {
  const s = str(v).trim();
  return /^https?:\/\//i.test(s) ? s : undefined;
};

/** The reminder pages in their order: gifts, e-mail, vote, wipes, then the core's own. */
export function reminderPages(f: ReminderFacts): ReminderPage[] {
  const pages: ReminderPage[] = [];
  for (const g of f.gifts) {
    const kind: ReminderKind = g.kind === "vote" || g.kind === "info" || g.kind === "event" ? g.kind : "gift";
    // Pictures are loaded into "data:" addresses; until then (or after a failure) the rune shows.
    const image = (g.image && f.images[g.image]) || undefined;
    pages.push({
      kind,
      title: str(g.title),
      text: [str(g.text), str(g.gives)].filter((t) => t).join(" — "),
      gift: g,
      image,
      button: str(g.button),
      seed: `gift:${g.id}`,
    });
  }
  if (f.mail && !f.mail.verified && f.online) {
    pages.push({
      kind: "info",
      title: f.tr("rem.mail"),
      text: f.tr("rem.mailText"),
      button: f.tr("rem.mailBtn"),
      action: "mail",
      seed: "rem:mail",
    });
  }
  const vote = webAddress(f.config?.voteURL) ?? webAddress(f.config?.cabinetURL);
  if (vote && f.online) {
    pages.push({
      kind: "vote",
      title: f.tr("rem.vote"),
      text: f.tr("rem.voteText"),
      button: f.tr("rem.voteBtn"),
      url: vote,
      seed: "rem:vote",
    });
  }
  for (const s of f.wipes) {
    if (!s.wipe?.soon) continue;
    pages.push({
      kind: "event",
      // The leading word "вайп" is matched in escapes so that the built script stays ASCII.
      title: f.tr("rem.wipe", { name: s.name, when: s.wipe.text.replace(/^\u0432\u0430\u0439\u043f\s+/i, "") }),
      text: f.tr("rem.wipeText"),
      button: f.tr("rem.more"),
      seed: `wipe:${s.name}`,
    });
  }
  f.reminders.forEach((r, i) => {
    if (!r || typeof r !== "object") return;
    const o = r as Record<string, unknown>;
    const kind = KINDS.has(str(o.kind)) ? (str(o.kind) as ReminderKind) : "info";
    pages.push({
      kind,
      title: str(o.title),
      text: str(o.text),
      button: str(o.button) || f.tr("rem.more"),
      url: webAddress(o.url),
      seed: `core:${str(o.id) || i}`,
    });
  });
  return pages;
}

/** How many news items fit a strip of this width in design pixels (at least one). */
export function newsPerPage(width: number): number {
  return Math.max(1, Math.floor((width + NEWS_GAP) / (NEWS_ITEM_W + NEWS_GAP)));
}

/** The list cut into pages of n items. */
export function inPages<T>(items: readonly T[], n: number): T[][] {
  const size = Math.max(1, Math.floor(n));
  const out: T[][] = [];
  for (let i = 0; i < items.length; i += size) out.push(items.slice(i, i + size));
  return out;
}

/** The server a news item names by uuid, or by name in any case; null when none matches. */
export function newsServer(server: unknown, profiles: readonly Profile[]): Profile | null {
  if (typeof server !== "string" || !server.trim()) return null;
  const key = server.trim();
  const low = key.toLowerCase();
  return profiles.find((p) => p.uuid === key) ?? profiles.find((p) => (p.name ?? "").toLowerCase() === low) ?? null;
}

/** One news item as the page reads it. */
export interface NewsItem {
  id: string | number;
  title: string;
  text: string;
  date: string;
  url?: string;
  server?: string;
}

/** The news items the page can show: objects with an id, their texts as strings. */
export function newsItems(list: readonly unknown[]): NewsItem[] {
  const out: NewsItem[] = [];
  for (const n of list) {
    if (!n || typeof n !== "object") continue;
    const o = n as Record<string, unknown>;
    if (typeof o.id !== "string" && typeof o.id !== "number") continue;
    out.push({
      id: o.id,
      title: str(o.title),
      text: str(o.text),
      date: str(o.date) || (typeof o.date === "number" ? String(o.date) : ""),
      url: webAddress(o.url),
      server: str(o.server) || undefined,
    });
  }
  return out;
}

/** A description cut into paragraphs at blank lines; carriage returns dropped, empty ones left out. */
export function paragraphs(text: unknown): string[] {
  return str(text)
    .replace(/\r/g, "")
    .split(/\n[ \t]*\n/)
    .map((p) => p.trim())
    .filter((p) => p);
}

/** One block of a full news item: a list item, a heading or a paragraph. */
export interface Run {
  t: string;
  href?: string;
  b?: boolean;
  i?: boolean;
  u?: boolean;
}
export type Block = { k: "li" | "h" | "p"; runs: Run[] };
/** Blocks as drawn: consecutive list items gathered into one list. */
export type Shown = { k: "h" | "p"; runs: Run[] } | { k: "ul"; items: Run[][] };

/** The blocks of an "info.full" answer, read defensively. */
export function readBlocks(answer: unknown): Block[] {
  const raw = answer && typeof answer === "object" ? (answer as Record<string, unknown>).blocks ?? answer : answer;
  if (!Array.isArray(raw)) return [];
  return raw
    .filter((b): b is Record<string, unknown> => !!b && typeof b === "object")
    .map((b) => ({
      k: b.k === "li" ? "li" : b.k === "h" ? "h" : "p",
      runs: (Array.isArray(b.runs) ? b.runs : [])
        .filter((r): r is Record<string, unknown> => !!r && typeof r === "object")
        .map((r) => ({ t: str(r.t), href: webAddress(r.href), b: r.b === true, i: r.i === true, u: r.u === true })),
    }));
}

/** Consecutive list items become one list. */
export function groupBlocks(blocks: readonly Block[]): Shown[] {
  const out: Shown[] = [];
  for (const b of blocks) {
    const last = out[out.length - 1];
    if (b.k === "li") {
      if (last && last.k === "ul") last.items.push(b.runs);
      else out.push({ k: "ul", items: [b.runs] });
    } else out.push({ k: b.k, runs: b.runs });
  }
  return out;
}
