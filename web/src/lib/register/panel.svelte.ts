// The registration and reset panel of the login screen: its stages, the challenge whose
// proof-of-work fields go with every registration or reset request, the core's field checks, the
// submits and the sign-in with the one-time ticket that ends both. Everything it touches comes in
// through `RegDeps`, so the tests drive it with fakes; register.svelte.ts binds it to the page.
//
// Every answer is checked against the generation it was asked under: opening, closing or
// resetting the panel makes whatever is still on its way (and the busy flag it would clear)
// harmless. Passwords and codes live only in this store's memory and go to the core alone.
import {
  bareCode,
  CHALLENGE_LIFE_MS,
  CHECK_DELAY_MS,
  checkParams,
  checkValue,
  firstBad,
  pass2Error,
  passError,
  regErrors,
  regMethod,
  RESET_RESEND_MS,
  resetNames,
  type FieldCheck,
  type RegField,
  type RegMethodInfo,
} from "./rules";

export type RegMode = "register" | "reset";
export type RegStep = "form" | "closed" | "down" | "mail" | "code";
export type RegLinks = Partial<Record<"register" | "forgot" | "rules" | "terms" | "privacy", string>>;

export interface RegPanel {
  open: boolean;
  mode: RegMode;
  login: string;
  step: RegStep;
  alert: string;
  busy: boolean;
  links: RegLinks;
  message: string;
  nick: string;
  mailTo: string;
}

type CheckedField = "nick" | "email" | "password";

export interface RegForm {
  nick: string;
  email: string;
  password: string;
  password2: string;
  agree: boolean;
  touched: Record<RegField | "agree", boolean>;
  checks: Record<CheckedField, FieldCheck | null>;
}

export interface ResetForm {
  login: string;
  loginErr: string;
  code: string;
  codeMsg: string;
  password: string;
  password2: string;
  passErr: string;
  pass2Err: string;
  touched: { password: boolean; password2: boolean };
  sentAt: number;
}

/** A field the view should focus; `seq` changes with every request. */
export interface FocusAsk {
  field: RegField | "agree" | "login" | "code" | "";
  seq: number;
}

type Answer = Record<string, unknown>;
type StepValue = { type: string; value?: string };

export interface RegDeps {
  request(method: string, params: Record<string, unknown>): Promise<unknown>;
  /** "HALVOREN " and the shell version. */
  client(): string;
  methods(): readonly RegMethodInfo[];
  currentMethod(): string;
  selectMethod(name: string): void;
  submitLogin(login: string | null, steps: StepValue[]): Promise<string | null>;
  /** The sign-in's hook run before its greeting. */
  fx: { beforeWelcome: (() => Promise<void>) | null };
  record(kind: string, data: Record<string, unknown>): void;
  translate(key: string, params?: Record<string, unknown>): string;
  errorText(code: string): string;
  toast(kind: "ok", title: string): void;
  /** Tells the login screen what to show after a sign-in that failed: the name and the warning. */
  signInFailed(nick: string, warning: string): void;
  now(): number;
  after(ms: number, cb: () => void): () => void;
}

interface Challenge {
  pow: Answer;
  at: number;
}

const isObject = (v: unknown): v is Answer => typeof v === "object" && v !== null && !Array.isArray(v);
const text = (v: unknown) => (typeof v === "string" ? v : "");
const failure = (e: unknown) => (e instanceof Error ? e.message : typeof e === "string" && e ? e : "error");
const DROPPED = Symbol("dropped");

export const initialPanel = (): RegPanel => ({
  open: false,
  mode: "register",
  login: "",
  step: "form",
  alert: "",
  busy: false,
  links: {},
  message: "",
  nick: "",
  mailTo: "",
});

export const initialForm = (): RegForm => ({
  nick: "",
  email: "",
  password: "",
  password2: "",
  agree: false,
  touched: { nick: false, email: false, password: false, password2: false, agree: false },
  checks: { nick: null, email: null, password: null },
});

export const initialReset = (login = ""): ResetForm => ({
  login,
  loginErr: "",
  code: "",
  codeMsg: "",
  password: "",
  password2: "",
  passErr: "",
  pass2Err: "",
  touched: { password: false, password2: false },
  sentAt: 0,
});

export function createRegPanel(deps: RegDeps) {
  const reg: RegPanel = $state(initialPanel());
  const form: RegForm = $state(initialForm());
  const reset: ResetForm = $state(initialReset());
  const focus: FocusAsk = $state({ field: "", seq: 0 });
  let generation = 0;
  let challenge: Challenge | null = null;
  let mailWaiter: (() => void) | null = null;
  let hook: (() => Promise<void>) | null = null;
  let cancelCheck: (() => void) | null = null;

  const ask = (field: FocusAsk["field"]) => {
    focus.field = field;
    focus.seq += 1;
  };

  function dropHook() {
    if (hook && deps.fx.beforeWelcome === hook) deps.fx.beforeWelcome = null;
    hook = null;
  }

  /** Lets a waiting greeting go on. */
  function releaseMail() {
    const go = mailWaiter;
    mailWaiter = null;
    go?.();
  }

  function clearAll(login = "") {
    cancelCheck?.();
    cancelCheck = null;
    challenge = null;
    dropHook();
    releaseMail();
    Object.assign(form, initialForm());
    Object.assign(reset, initialReset(login));
  }

  /** Whether the panel's step is one that a challenge's outcome may change (the form, or "down"). */
  const needsChallenge = () => reg.step === "form" || reg.step === "down";

  /** Asks the core for a challenge; true when one is held afterwards. */
  async function fetchChallenge(): Promise<boolean> {
    const mine = generation;
    let a: unknown;
    try {
      a = await deps.request("reg.challenge", { client: deps.client() });
    } catch (e) {
      if (mine !== generation) return false;
      // The code and e-mail steps need no challenge: a failed fetch for a later request leaves them be.
      if (!needsChallenge()) return false;
      reg.step = "down";
      reg.message = bareCode(failure(e));
      return false;
    }
    if (mine !== generation) return false;
    const answer = isObject(a) ? a : {};
    if (isObject(answer.links)) {
      for (const [k, v] of Object.entries(answer.links)) if (typeof v === "string") (reg.links as Record<string, string>)[k] = v;
    }
    const notOk = answer.ok !== true;
    const closed = (notOk && answer.code === "closed") || (isObject(answer.registration) && answer.registration.launcher === false);
    if (!needsChallenge()) {
      if (isObject(answer.pow)) challenge = { pow: { ...answer.pow }, at: deps.now() };
      return isObject(answer.pow);
    }
    if (reg.mode === "register" && closed) {
      reg.step = "closed";
      reg.message = notOk ? text(answer.message) : "";
      return false;
    }
    if (isObject(answer.pow)) {
      challenge = { pow: { ...answer.pow }, at: deps.now() };
      if (reg.step === "down") reg.step = "form";
      return true;
    }
    if (closed) {
      reg.step = "closed";
      reg.message = "";
    } else if (notOk) {
      reg.alert = text(answer.message);
    }
    return false;
  }

  /** A challenge young enough to use, fetched when needed; null when none can be had. */
  async function freshChallenge(): Promise<Challenge | null> {
    if (challenge && deps.now() - challenge.at <= CHALLENGE_LIFE_MS) return challenge;
    challenge = null;
    return (await fetchChallenge()) ? challenge : null;
  }

  /** The challenge's fields as a request carries them: its token as `powToken`, the rest as they came. */
  function powFields(c: Challenge): Answer {
    const { token, ...rest } = c.pow;
    return { ...rest, powToken: token };
  }

  /**
   * Sends a request with a challenge; a "pow_invalid" refusal gets a new challenge and one more
   * try. `consume` drops the challenge with the request (a reset), else it is kept until success.
   */
  async function withChallenge(method: string, params: Answer, consume: boolean): Promise<Answer | typeof DROPPED> {
    const mine = generation;
    const send = async (): Promise<Answer | typeof DROPPED> => {
      const c = await freshChallenge();
      if (mine !== generation) return DROPPED;
      if (!c) throw new Error(reg.message || "hv.reg.unavailable");
      if (consume) challenge = null;
      const a = await deps.request(method, { ...params, ...powFields(c) });
      if (mine !== generation) return DROPPED;
      return isObject(a) ? a : {};
    };
    const first = await send();
    if (first === DROPPED || first.ok === true || first.code !== "pow_invalid") return first;
    challenge = null;
    return send();
  }

  function open(mode: RegMode, login = "") {
    generation += 1;
    clearAll(mode === "reset" ? login.trim() : "");
    Object.assign(reg, { ...initialPanel(), open: true, mode, login: mode === "reset" ? login.trim() : "" });
    deps.record(mode === "register" ? "register" : "reset", { step: "open" });
    ask(mode === "register" ? "nick" : "login");
    void fetchChallenge();
  }

  /** Closes the panel; refused while the e-mail step runs (unless `force`). */
  function close(force = false): boolean {
    if (reg.step === "mail" && !force) return false;
    generation += 1;
    clearAll();
    Object.assign(reg, { open: false, step: "form", alert: "", busy: false, message: "" });
    return true;
  }

  /** The login screen went away: everything back to the start. */
  function resetAll() {
    generation += 1;
    clearAll();
    Object.assign(reg, initialPanel());
  }

  function retry() {
    reg.step = "form";
    reg.alert = "";
    reg.message = "";
    void fetchChallenge();
  }

  // ---- registration ----

  /** Typing in a field: the alert goes, and the core checks the fields a moment after the last key. */
  function typed(field: RegField) {
    reg.alert = "";
    if (field === "password2") return;
    cancelCheck?.();
    const mine = generation;
    cancelCheck = deps.after(CHECK_DELAY_MS, () => {
      cancelCheck = null;
      const params = checkParams(form);
      if (!params || mine !== generation) return;
      deps.request("reg.check", params).then(
        (a) => {
          if (mine !== generation || !isObject(a)) return;
          for (const f of Object.keys(params) as CheckedField[]) {
            const c = a[f];
            if (!isObject(c)) continue;
            form.checks[f] = {
              value: checkValue(f, params[f] ?? ""),
              check: { ok: c.ok === true, code: text(c.code), message: text(c.message) },
            };
          }
        },
        () => {},
      );
    });
  }

  function touch(field: RegField | "agree") {
    form.touched[field] = true;
  }

  async function submitRegister(): Promise<void> {
    if (reg.busy || reg.step !== "form" || reg.mode !== "register") return;
    for (const f of Object.keys(form.touched) as (RegField | "agree")[]) form.touched[f] = true;
    const errors = regErrors(form);
    const bad = firstBad(errors);
    if (bad) {
      ask(bad);
      return;
    }
    if (errors.agree) return;
    const mine = generation;
    reg.busy = true;
    reg.alert = "";
    const nick = form.nick;
    try {
      const a = await withChallenge(
        "reg.submit",
        { client: deps.client(), nick, email: form.email.trim(), password: form.password, agree: form.agree },
        false,
      );
      if (a === DROPPED) return;
      if (a.ok === true) {
        deps.record("register", { step: "done" });
        reg.nick = isObject(a.user) && typeof a.user.nick === "string" && a.user.nick ? a.user.nick : nick;
        reg.mailTo = isObject(a.email) ? text(a.email.to) : "";
        challenge = null;
        await signInAfter(text(a.ticket), "register", mine);
        return;
      }
      const code = text(a.code);
      deps.record("register", { step: "refused", code });
      if (code === "closed") {
        reg.step = "closed";
        reg.message = text(a.message);
      } else {
        if (code === "pow_invalid") {
          challenge = null;
          void fetchChallenge();
        }
        refusal(a);
      }
    } catch (e) {
      if (mine === generation) reg.alert = failure(e);
    }
    if (mine === generation) reg.busy = false;
  }

  /** A refused registration: the field it names shows it, else the alert does. */
  function refusal(a: Answer) {
    const field = text(a.field);
    const shown = text(a.message) || deps.errorText(text(a.code) || "error");
    if (field === "agree") {
      form.agree = false;
    } else if (field === "nick" || field === "email" || field === "password") {
      form.checks[field] = { value: checkValue(field, form[field]), check: { ok: false, code: text(a.code), message: shown } };
      ask(field);
    } else {
      reg.alert = text(a.message) || text(a.code);
    }
  }

  /** Signs in with a registration or reset ticket; after a registration the e-mail step comes before the greeting. */
  async function signInAfter(ticket: string, mode: RegMode, mine: number) {
    const method = regMethod(deps.methods());
    if (method && method.name !== deps.currentMethod()) deps.selectMethod(method.name);
    if (mode === "register") {
      const step = () => {
        dropHook();
        if (mine !== generation) return Promise.resolve();
        reg.busy = false;
        reg.step = "mail";
        return new Promise<void>((done) => (mailWaiter = done));
      };
      hook = step;
      deps.fx.beforeWelcome = step;
    }
    const nick = reg.nick;
    const failed = await deps.submitLogin(nick, [{ type: "reg", value: ticket }]);
    if (failed === null) return;
    dropHook();
    if (mine !== generation) return;
    if (mode === "register") deps.record("register", { step: "signin-failed", error: failed });
    close(true);
    const bare = bareCode(failed);
    let warning = deps.translate(mode === "register" ? "reg.signinAfter" : "reset.signinAfter", { nick });
    if (bare !== "hv.auth.reg.expired") warning += ` (${deps.errorText(bare)})`;
    deps.signInFailed(nick, warning);
  }

  /** The e-mail step is left (confirmed or put off): the greeting goes on. */
  function mailLeft() {
    releaseMail();
  }

  // ---- reset ----

  async function startReset(): Promise<void> {
    if (reg.busy || reg.mode !== "reset" || reg.step !== "form") return;
    const login = reset.login.trim();
    if (!login) {
      reset.loginErr = deps.translate("reset.whoEmpty");
      ask("login");
      return;
    }
    reset.loginErr = "";
    const mine = generation;
    reg.busy = true;
    reg.alert = "";
    const a = await sendCode(login, mine);
    if (a === DROPPED) return;
    if (a && a.ok === true) {
      deps.record("reset", { step: "sent" });
      reg.step = "code";
      reg.login = login;
      reg.message = text(a.message);
      reset.sentAt = deps.now();
      ask("code");
    } else if (a) {
      deps.record("reset", { step: "refused", code: text(a.code) });
      if (text(a.field) === "login") reset.loginErr = text(a.message) || deps.errorText(text(a.code) || "error");
      else reg.alert = text(a.message) || text(a.code);
    }
    reg.busy = false;
  }

  /** Sends "reset.start" for a login; a failure goes to the alert (null). A new challenge is fetched afterwards in every case. */
  async function sendCode(login: string, mine: number): Promise<Answer | null | typeof DROPPED> {
    let a: Answer | null | typeof DROPPED;
    try {
      a = await withChallenge("reset.start", { client: deps.client(), login }, true);
    } catch (e) {
      if (mine !== generation) return DROPPED;
      reg.alert = failure(e);
      a = null;
    }
    if (mine === generation && reg.step !== "down" && reg.step !== "closed") {
      challenge = null;
      void fetchChallenge();
    }
    return a;
  }

  function resetErrors() {
    const names = resetNames(reg.login);
    return {
      password: passError(reset.password, names.nick, names.mail),
      password2: pass2Error(reset.password, reset.password2),
    };
  }

  async function confirmReset(): Promise<void> {
    if (reg.busy || reg.mode !== "reset" || reg.step !== "code") return;
    reset.touched.password = true;
    reset.touched.password2 = true;
    const codeOk = /^\d{6}$/.test(reset.code);
    if (!codeOk) reset.codeMsg = deps.translate("mail.codeEmpty");
    const errs = resetErrors();
    if (errs.password || errs.password2) {
      ask("password");
      return;
    }
    if (!codeOk) {
      ask("code");
      return;
    }
    const mine = generation;
    reg.busy = true;
    reg.alert = "";
    reset.passErr = "";
    let a: unknown;
    try {
      a = await deps.request("reset.confirm", { client: deps.client(), login: reg.login, code: reset.code, password: reset.password });
    } catch (e) {
      if (mine !== generation) return;
      reg.alert = failure(e);
      reg.busy = false;
      return;
    }
    if (mine !== generation) return;
    const answer = isObject(a) ? a : {};
    if (answer.ok === true) {
      deps.record("reset", { step: "done" });
      reg.nick = isObject(answer.user) && typeof answer.user.nick === "string" && answer.user.nick ? answer.user.nick : reg.login;
      reset.password = "";
      reset.password2 = "";
      await signInAfter(text(answer.ticket), "reset", mine);
      return;
    }
    const field = text(answer.field);
    const shown = text(answer.message) || deps.errorText(text(answer.code) || "error");
    if (field === "password") {
      reset.passErr = shown;
      ask("password");
    } else if (field === "code") {
      reset.codeMsg = shown;
      if (answer.code !== "format") reset.code = "";
      ask("code");
    } else {
      reg.alert = text(answer.message) || text(answer.code);
    }
    reg.busy = false;
  }

  /** Seconds until a reset code may be asked again. */
  const resendIn = () => Math.max(0, (reset.sentAt + RESET_RESEND_MS - deps.now()) / 1000);

  async function resendReset(): Promise<void> {
    if (reg.busy || reg.step !== "code" || resendIn() > 0) return;
    reset.code = "";
    reset.codeMsg = "";
    const mine = generation;
    reg.busy = true;
    reg.alert = "";
    const a = await sendCode(reg.login, mine);
    if (a === DROPPED) return;
    if (a && a.ok === true) {
      reset.sentAt = deps.now();
      deps.toast("ok", deps.translate("mail.resent"));
      ask("code");
    } else if (a) {
      reg.alert = text(a.message) || text(a.code);
    }
    reg.busy = false;
  }

  return {
    reg,
    form,
    reset,
    focus,
    open,
    close,
    resetAll,
    retry,
    typed,
    touch,
    submitRegister,
    mailLeft,
    startReset,
    confirmReset,
    resendIn,
    resendReset,
    resetErrors,
    /** For tests: the challenge held now. */
    heldChallenge: () => challenge,
  };
}

export type RegPanelFlow = ReturnType<typeof createRegPanel>;
