// The gifts' pure decisions: the countdown to a cooldown's end by the cabinet's clock, what a
// gift's button shows, and what the answer to a claim changes. The clock is always passed in.
import type { Gift } from "./gifts.svelte";

type Translate = (key: string, params?: Record<string, unknown>) => string;

const MINUTE = 60_000;

/** A time the cabinet sent (date text or milliseconds since the epoch), or null when unreadable. */
export function parseTime(value: unknown): number | null {
  if (typeof value === "number") return Number.isFinite(value) ? value : null;
  if (typeof value !== "string" || value === "") return null;
  const t = Date.parse(value);
  return Number.isNaN(t) ? null : t;
}

/** The countdown to `nextAt` as a catalogue key and its number; null without a readable time. */
export function countdown(nextAt: unknown, now: number, skew: number): { key: string; n?: number } | null {
  const at = parseTime(nextAt);
  if (at === null) return null;
  const left = at - (now + skew);
  if (left <= 0) return { key: "gift.soon" };
  const minutes = Math.ceil(left / MINUTE);
  if (minutes < 60) return { key: "gift.inM", n: minutes };
  const hours = Math.ceil(minutes / 60);
  if (hours < 48) return { key: "gift.inH", n: hours };
  return { key: "gift.inD", n: Math.ceil(hours / 24) };
}

/** The countdown's text, or "" without a time. */
export function countdownLabel(nextAt: unknown, now: number, skew: number, tr: Translate): string {
  const c = countdown(nextAt, now, skew);
  if (!c) return "";
  return c.n === undefined ? tr(c.key) : tr(c.key, { n: c.n });
}

/** Whether a cooldown's end has come by the cabinet's time. */
export function cooldownOver(g: Gift, now: number, skew: number): boolean {
  if (g.state !== "cooldown") return false;
  const at = parseTime(g.nextAt);
  return at !== null && at <= now + skew;
}

export interface ButtonView {
  label: string;
  kind: string;
  disabled: boolean;
  /** A check mark before the label (a claimed gift). */
  check: boolean;
  /** Pressing it opens the e-mail window instead of claiming. */
  mail: boolean;
}

/** What a gift's button shows, by the gift's state. */
export function buttonView(g: Gift, now: number, skew: number, tr: Translate): ButtonView {
  const view = { kind: "plain", disabled: true, check: false, mail: false };
  switch (g.state) {
    case "available":
      return { ...view, label: g.button || tr("gift.take"), kind: "gold", disabled: false };
    case "claimed":
      return { ...view, label: tr("gift.taken"), check: true };
    case "cooldown":
      // Without a readable end the cooldown cannot be counted down; it reads as unavailable.
      return { ...view, label: countdownLabel(g.nextAt, now, skew, tr) || tr("gift.closed") };
    default:
      if (g.why === "email") return { ...view, label: tr("gift.mail"), kind: "go", disabled: false, mail: true };
      return { ...view, label: tr("gift.closed") };
  }
}

/** The parts of a claim's answer the page reads. */
export interface ClaimAnswer {
  ok?: unknown;
  value?: unknown;
  code?: unknown;
  message?: unknown;
  state?: unknown;
  nextAt?: unknown;
}

export interface ClaimOutcome {
  /** Members written into the gift. */
  change: Partial<Pick<Gift, "state" | "nextAt" | "why" | "message">>;
  telemetry: Record<string, unknown>;
  toast: { kind: "ok" | "warn"; title: string; text: string | null } | null;
  /** The e-mail window opens. */
  mail: boolean;
}

const text = (v: unknown): string => (typeof v === "string" ? v : "");
const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
/** Refusals that lock the gift with the cabinet's message. */
const LOCKING = ["rules", "sold_out", "ended"];
/** Refusals that need no word: the gift was taken already or waits out its cooldown. */
const QUIET = ["claimed", "cooldown"];

/** What the answer to a claim of `g` changes; `answer` null when the request itself failed. */
export function claimOutcome(g: Pick<Gift, "id" | "title">, answer: ClaimAnswer | null, tr: Translate): ClaimOutcome {
  const title = g.title || tr("gift.title");
  if (!isObject(answer)) {
    return { change: {}, telemetry: {}, toast: { kind: "warn", title, text: tr("gift.failed") }, mail: false };
  }
  const ok = answer.ok === true;
  const source: Record<string, unknown> = ok ? (isObject(answer.value) ? answer.value : {}) : answer;
  const change: ClaimOutcome["change"] = {};
  if (typeof source.state === "string" && source.state) change.state = source.state;
  if (typeof source.nextAt === "string" || typeof source.nextAt === "number") change.nextAt = source.nextAt as string;
  if (ok) {
    const given = Array.isArray(source.given) ? source.given.filter((x): x is string => typeof x === "string" && x !== "") : [];
    return {
      change,
      telemetry: { step: "claimed", id: g.id },
      toast: { kind: "ok", title: text(source.message) || tr("gift.done"), text: given.length ? given.join(", ") : null },
      mail: false,
    };
  }
  const code = text(answer.code);
  const message = text(answer.message);
  const out: ClaimOutcome = { change, telemetry: { step: "refused", id: g.id, code }, toast: null, mail: false };
  if (code === "email") {
    change.state = "locked";
    change.why = "email";
    out.mail = true;
  }
  if (!QUIET.includes(code)) out.toast = { kind: "warn", title, text: message || tr("gift.failed") };
  if (message && LOCKING.includes(code)) {
    change.state = "locked";
    change.why = code;
    change.message = message;
  }
  return out;
}
