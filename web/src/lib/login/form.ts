// The login form's pure rules: which fields a stage shows, what a submit checks and sends, how a
// failure text becomes the form's error view, the recovery code's spelling and the face's square.

/** One step of a sign-in method as the core describes it. */
export interface MethodStep {
  type: string;
  length?: number;
  url?: string;
  redirectUrl?: string;
  class?: string;
  [key: string]: unknown;
}

/** One step value sent with "auth"; "loginOnly" goes without a value. */
export interface StepValue {
  type: string;
  value?: string;
}

export type FieldError = { field: "name" | "pass" | "both" | "code"; text: string; text2?: string };
export type AlertError = { alert: "bad" | "warn"; text: string };
export type ErrorView = FieldError | AlertError;

export type Translate = (key: string) => string;

/** The digits a code step asks for: its `length`, 6 when missing or 0. */
export const codeLength = (step: MethodStep | undefined) => (step && typeof step.length === "number" && step.length > 0 ? step.length : 6);

/** The steps of `steps` named by the pending indexes (indexes without a step are skipped). */
export function pendingSteps(steps: readonly MethodStep[], pending: readonly number[]): MethodStep[] {
  return pending.map((i) => steps[i]).filter((s): s is MethodStep => s !== undefined);
}

export interface StageView {
  /** A later stage: earlier values were sent and the core asks for more. */
  later: boolean;
  name: boolean;
  pass: boolean;
  /** The code step of a later stage, if any. */
  code: MethodStep | null;
  web: MethodStep | null;
  device: MethodStep | null;
  site: boolean;
  /** The class of an "unknown" step when it is the only thing pending. */
  unknown: string | null;
}

/** What the form shows for the pending steps. */
export function stageView(steps: readonly MethodStep[], pending: readonly number[], collected: number): StageView {
  const list = pendingSteps(steps, pending);
  const has = (t: string) => list.some((s) => s.type === t);
  const later = collected > 0;
  const onlyUnknown = list.length > 0 && list.every((s) => s.type === "unknown");
  return {
    later,
    name: !later && (has("password") || has("loginOnly")),
    pass: has("password"),
    code: list.find((s) => s.type === "totp") ?? null,
    web: list.find((s) => s.type === "web") ?? null,
    device: list.find((s) => s.type === "deviceFlow") ?? null,
    site: has("site"),
    unknown: onlyUnknown ? String(list[0].class ?? "") : null,
  };
}

const RU_ROW = "йцукенгшщзфывапролдячсмить";
const EN_ROW = "qwertyuiopasdfghjklzxcvbnm";

/** The recovery field's text as typed: Latin capitals and digits, at most 8, "-" after the fourth. */
export function normaliseRecovery(typed: string): string {
  const latin = [...typed.toLowerCase()].map((c) => {
    const i = RU_ROW.indexOf(c);
    return i >= 0 ? EN_ROW[i] : c;
  });
  const kept = latin.join("").toUpperCase().replace(/[^A-Z0-9]/g, "").slice(0, 8);
  return kept.length > 4 ? `${kept.slice(0, 4)}-${kept.slice(4)}` : kept;
}

/** The recovery code to send ("ABCD-EFGH"), or null when fewer than 8 characters were given. */
export function recoveryValue(typed: string): string | null {
  const bare = normaliseRecovery(typed).replace("-", "");
  return bare.length === 8 ? `${bare.slice(0, 4)}-${bare.slice(4)}` : null;
}

export interface FormValues {
  login: string;
  password: string;
  code: string;
  recovery: string;
  recoveryMode: boolean;
}

/** The field error that keeps a submit from going out, or null when the form may be sent. */
export function checkForm(view: StageView, v: FormValues, tr: Translate): FieldError | null {
  if (v.recoveryMode) return recoveryValue(v.recovery) ? null : { field: "code", text: tr("login.recoveryEmpty") };
  if (view.code) {
    const digits = v.code.replace(/\s/g, "");
    return /^\d+$/.test(digits) && digits.length >= codeLength(view.code) ? null : { field: "code", text: tr("login.codeEmpty") };
  }
  const noName = view.name && v.login.trim() === "";
  const noPass = view.pass && v.password === "";
  if (noName && noPass) return { field: "both", text: tr("login.nameEmpty"), text2: tr("login.passEmpty") };
  if (noName) return { field: "name", text: tr("login.nameEmpty") };
  if (noPass) return { field: "pass", text: tr("login.passEmpty") };
  return null;
}

/** The step values of a submit, in the order of `pending`. */
export function stepValues(steps: readonly MethodStep[], pending: readonly number[], v: FormValues): StepValue[] {
  const out: StepValue[] = [];
  for (const step of pendingSteps(steps, pending)) {
    if (step.type === "password") out.push({ type: "password", value: v.password });
    else if (step.type === "loginOnly") out.push({ type: "loginOnly" });
    else if (step.type === "totp")
      out.push({ type: "totp", value: v.recoveryMode ? (recoveryValue(v.recovery) ?? "") : v.code.replace(/\s/g, "") });
  }
  return out;
}

/**
 * What a failed "auth" asks for next: another stage (the pending indexes) or nothing (a plain
 * failure). "auth.require2fa" asks for step 1; "auth.require.factor.1.2" for steps 1 and 2.
 */
export function nextStage(failure: string): number[] | null {
  if (failure === "auth.require2fa") return [1];
  const prefix = "auth.require.factor.";
  if (!failure.startsWith(prefix)) return null;
  return failure
    .slice(prefix.length)
    .split(".")
    .filter((part) => /^\d+$/.test(part))
    .map(Number);
}

const WARN_CODES = ["auth.trylater", "auth.message.techwork", "auth.expiretoken", "auth.invalidtoken", "hv.auth.blocked"];

/**
 * The error view of a failure text. `codeStage` is true while a second-factor code was asked for;
 * `errorText` gives the catalogue's text for a code (or the code itself).
 */
export function errorView(failure: string, codeStage: boolean, tr: Translate, errorText: (code: string) => string): ErrorView {
  const code = failure.startsWith("error.") ? failure.slice("error.".length) : failure;
  if (codeStage) {
    const bad = /totp|code|2fa|factor/i.test(code) || code === "auth.wrongpassword";
    return { field: "code", text: bad ? tr("login.badCode") : errorText(code) };
  }
  if (code === "auth.wrongpassword") return { field: "pass", text: tr("error.auth.wrongpassword") };
  if (code === "auth.usernotfound") return { field: "name", text: tr("error.auth.usernotfound") };
  if (code === "auth.userblocked") return { alert: "bad", text: tr("error.auth.userblocked") };
  if (WARN_CODES.includes(code)) return { alert: "warn", text: tr(`error.${code}`) };
  return { alert: "bad", text: errorText(code) };
}

/** The face's square in a skin picture: its side in pixels, or null when the picture is too low. */
export function faceSquare(width: number, height: number): { scale: number; size: number } | null {
  const scale = Math.max(1, Math.floor(width / 64));
  if (height < 16 * scale) return null;
  return { scale, size: 8 * scale };
}

/** A skin member as a "data:" address: Base64 PNG gets the prefix, a "data:" text stays. */
export function dataUrl(v: unknown): string | null {
  if (typeof v !== "string" || v === "") return null;
  return v.startsWith("data:") ? v : `data:image/png;base64,${v}`;
}
