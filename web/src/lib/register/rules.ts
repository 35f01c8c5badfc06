// The pure rules of registration, password reset and e-mail confirmation: the field checks in
// their order, which message a field shows, the registration method, the name the page gives
// itself to the core, the answers of the e-mail code and the countdown's text.

export const NICK_MAX = 16;
export const MAIL_MAX = 200;
export const PASS_MAX = 128;
export const LOGIN_MAX = 200;
/** A challenge older than this is fetched again before it is used. */
export const CHALLENGE_LIFE_MS = 540_000;
/** Typing pauses this long before the fields are checked with the core. */
export const CHECK_DELAY_MS = 450;
/** A reset code may be asked again this long after the last one. */
export const RESET_RESEND_MS = 60_000;
/** The e-mail code's wait when the core names none. */
export const MAIL_RESEND_S = 60;

export type RegField = "nick" | "email" | "password" | "password2";
export const FIELDS: readonly RegField[] = ["nick", "email", "password", "password2"];

/** The client identification sent with the account requests. */
export const clientName = (version: string) => `HALVOREN ${version ?? ""}`.trim();

const MAIL_SHAPE = /^[^\s@]{1,64}@[^\s@]{1,190}\.[^\s@]{2,}$/;

export function nickError(nick: string): string | null {
  if (nick === "") return "reg.nickEmpty";
  if (nick.length < 3) return "reg.nickShort";
  if (nick.length > NICK_MAX) return "reg.nickLong";
  if (!/^[A-Za-z0-9_]+$/.test(nick)) return "reg.nickChars";
  return null;
}

export function mailError(email: string): string | null {
  const m = email.trim();
  if (m === "") return "reg.mailEmpty";
  if (m.length > MAIL_MAX || !MAIL_SHAPE.test(m)) return "reg.mailBad";
  return null;
}

/**
 * A password's error. `nick` is the name the password must not contain (the rule applies from 3
 * characters) and `mail` an e-mail address or its part before "@" (the rule applies from 4).
 */
export function passError(password: string, nick: string, mail: string): string | null {
  if (password === "") return "reg.passEmpty";
  if (password.length < 8) return "reg.passShort";
  if (password.length > PASS_MAX) return "reg.passLong";
  const lower = password.toLowerCase();
  if (nick.length >= 3 && lower.includes(nick.toLowerCase())) return "reg.passNick";
  const local = mail.trim().split("@")[0].toLowerCase();
  if (local.length >= 4 && lower.includes(local)) return "reg.passMail";
  return null;
}

export function pass2Error(password: string, password2: string): string | null {
  if (password2 === "") return "reg.pass2Empty";
  return password2 === password ? null : "reg.pass2Bad";
}

/** The names a reset's new password must not contain: from the login text it was asked for. */
export function resetNames(login: string): { nick: string; mail: string } {
  const l = login.trim();
  return l.includes("@") ? { nick: "", mail: l } : { nick: l, mail: "" };
}

export interface RegValues {
  nick: string;
  email: string;
  password: string;
  password2: string;
  agree: boolean;
}

export type RegErrors = Record<RegField, string | null> & { agree: string | null };

export function regErrors(f: RegValues): RegErrors {
  return {
    nick: nickError(f.nick),
    email: mailError(f.email),
    password: passError(f.password, f.nick, f.email),
    password2: pass2Error(f.password, f.password2),
    agree: f.agree ? null : "reg.agreeNeed",
  };
}

/** The first field with an error, in the form's order. */
export const firstBad = (e: RegErrors): RegField | null => FIELDS.find((f) => e[f] !== null) ?? null;

/** What the core said of one field, and the value it said it of. */
export interface FieldCheck {
  value: string;
  check: { ok: boolean; code: string; message: string };
}

export type FieldMessage = { kind: "err" | "ok" | "hint"; text: string } | null;

const HINTS: Partial<Record<RegField, string>> = { nick: "reg.nickHint", email: "reg.mailHint", password: "reg.passHint" };

/**
 * The line under a field: its own error once it was touched, else the core's refusal of the
 * value it holds now, else "free" for a nickname the core accepted, else its hint.
 */
export function fieldMessage(
  field: RegField,
  value: string,
  error: string | null,
  touched: boolean,
  check: FieldCheck | null,
  tr: (key: string) => string,
  errorText: (code: string) => string,
): FieldMessage {
  if (error && touched) return { kind: "err", text: tr(error) };
  const current = check && check.value === checkValue(field, value) ? check.check : null;
  if (current && !current.ok) return { kind: "err", text: current.message || errorText(current.code || "error") };
  if (current && current.ok && field === "nick") return { kind: "ok", text: tr("reg.nickFree") };
  const hint = HINTS[field];
  return hint ? { kind: "hint", text: tr(hint) } : null;
}

/** The value a field's check is made for (the e-mail without its blanks at the ends). */
export const checkValue = (field: RegField, value: string) => (field === "email" ? value.trim() : value);

/** The "reg.check" parameters for the fields that pass their own rules; null when none does. */
export function checkParams(f: RegValues): Partial<Record<"nick" | "email" | "password", string>> | null {
  const out: Partial<Record<"nick" | "email" | "password", string>> = {};
  if (!nickError(f.nick)) out.nick = f.nick;
  if (!mailError(f.email)) out.email = f.email.trim();
  if (f.password !== "" && !passError(f.password, f.nick, f.email)) out.password = f.password;
  return Object.keys(out).length ? out : null;
}

/** A method as the init answer lists it, with what this flow reads of it. */
export interface RegMethodInfo {
  name: string;
  visible: boolean;
  features?: unknown;
  steps?: unknown;
}

const hasFeature = (m: RegMethodInfo) => Array.isArray(m.features) && m.features.includes("hvregister");
const hasPassword = (m: RegMethodInfo) =>
  Array.isArray(m.steps) && m.steps.some((s) => typeof s === "object" && s !== null && (s as { type?: unknown }).type === "password");

/** The method registration signs in with: the first visible "hvregister" one with a password step, else the first. */
export function regMethod<M extends RegMethodInfo>(methods: readonly M[]): M | null {
  const offered = methods.filter((m) => m.visible && hasFeature(m));
  return offered.find(hasPassword) ?? offered[0] ?? null;
}

/** Minutes and two-digit seconds, for the resend countdown. */
export function waitText(seconds: number): string {
  const s = Math.max(0, Math.ceil(seconds));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, "0")}`;
}

/** The failure text without a leading "error.". */
export const bareCode = (text: string) => (text.startsWith("error.") ? text.slice(6) : text);

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const text = (v: unknown) => (typeof v === "string" ? v : "");

export type CodeOutcome = { done: true; rewards: number } | { done: false; message: string; clear: boolean };

/** What an answer of "lk.emailCode" means: confirmed (also when it already was) or a message. */
export function codeOutcome(answer: unknown, tr: (key: string) => string): CodeOutcome {
  const a = isObject(answer) ? answer : {};
  if (a.ok === true || a.code === "already") {
    const rewards = isObject(a.value) && typeof a.value.rewards === "number" ? a.value.rewards : 0;
    return { done: true, rewards };
  }
  const code = text(a.code);
  const message = text(a.message) || text(a.error) || tr(code === "wrong" ? "mail.wrong" : "mail.failed");
  return { done: false, message, clear: ["too_many", "no_code", "wrong"].includes(code) };
}

export type ResendOutcome =
  | { sent: true; to: string | null; wait: number }
  | { done: true }
  | { sent: false; wait: number | null; message: string };

/** What an answer of "lk.emailResend" means. */
export function resendOutcome(answer: unknown, tr: (key: string) => string): ResendOutcome {
  const a = isObject(answer) ? answer : {};
  if (a.ok === true) {
    const v = isObject(a.value) ? a.value : {};
    const to = typeof v.to === "string" && v.to ? v.to : null;
    return { sent: true, to, wait: typeof v.resendInSec === "number" ? v.resendInSec : MAIL_RESEND_S };
  }
  if (a.code === "already") return { done: true };
  return {
    sent: false,
    wait: typeof a.retryAfterSec === "number" ? a.retryAfterSec : null,
    message: text(a.message) || text(a.error) || tr("mail.failed"),
  };
}

/** The e-mail state of "lk.email": null without a text `email`. */
export function mailState(answer: unknown): { email: string; verified: boolean; resendInSec: number } | null {
  if (!isObject(answer) || typeof answer.email !== "string") return null;
  return {
    email: answer.email,
    verified: answer.verified === true,
    resendInSec: typeof answer.resendInSec === "number" ? answer.resendInSec : 0,
  };
}
