import { describe, expect, it } from "vitest";
import { createRegPanel, type RegDeps } from "./panel.svelte";
import {
  checkParams,
  clientName,
  codeOutcome,
  fieldMessage,
  firstBad,
  mailError,
  nickError,
  passError,
  regErrors,
  regMethod,
  resendOutcome,
  resetNames,
  waitText,
} from "./rules";

const tr = (key: string) => `<${key}>`;
const errorText = (code: string) => `[${code}]`;
const flush = async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve();
};

describe("field rules", () => {
  it.each([
    ["", "reg.nickEmpty"],
    ["ab", "reg.nickShort"],
    ["ab_", null],
    ["a-b", "reg.nickChars"],
    ["Мирон", "reg.nickChars"],
    ["a".repeat(16), null],
    ["a".repeat(17), "reg.nickLong"],
  ])("nickname %j -> %s", (nick, want) => expect(nickError(nick)).toBe(want));

  it.each([
    ["", "reg.mailEmpty"],
    ["   ", "reg.mailEmpty"],
    ["  mira@halvoren.example ", null],
    ["mira@host", "reg.mailBad"],
    ["mira@host.c", "reg.mailBad"],
    ["mi ra@host.com", "reg.mailBad"],
    ["mira@@host.com", "reg.mailBad"],
    [`${"a".repeat(65)}@host.com`, "reg.mailBad"],
    [`a@${"b".repeat(196)}.com`, "reg.mailBad"],
    [`${"a".repeat(64)}@host.com`, null],
  ])("e-mail %j -> %s", (mail, want) => expect(mailError(mail)).toBe(want));

  it.each([
    ["", "Mira", "mira@x.com", "reg.passEmpty"],
    ["short", "Mira", "", "reg.passShort"],
    ["x".repeat(129), "Mira", "", "reg.passLong"],
    ["my-MIRA-pass", "mira", "", "reg.passNick"],
    ["xx-ab-xxxx", "ab", "", null],
    ["has-alex-in", "zed", "Alex@host.com", "reg.passMail"],
    // A part before "@" of 3 characters does not count.
    ["has-bob-in-it", "zed", "bob@host.com", null],
    ["good-password", "mira", "mira@host.com", null],
  ])("password %j (nick %j, e-mail %j) -> %s", (pass, nick, mail, want) => expect(passError(pass, nick, mail)).toBe(want));

  it("checks the form in its order and stops at a missing agreement", () => {
    const e = regErrors({ nick: "a-b", email: "x", password: "short", password2: "other", agree: false });
    expect(firstBad(e)).toBe("nick");
    expect(e).toMatchObject({ email: "reg.mailBad", password: "reg.passShort", password2: "reg.pass2Bad", agree: "reg.agreeNeed" });
    const ok = regErrors({ nick: "mira", email: "m@h.io", password: "long-enough", password2: "long-enough", agree: false });
    expect(firstBad(ok)).toBeNull();
    expect(ok.agree).toBe("reg.agreeNeed");
  });

  it("applies a reset's name rules to the login it was asked for", () => {
    expect(resetNames("mira")).toEqual({ nick: "mira", mail: "" });
    expect(resetNames(" mira@host.io ")).toEqual({ nick: "", mail: "mira@host.io" });
  });

  it("shows a field's error only once touched, then the core's word for the current value, then the hint", () => {
    const refused = { value: "taken", check: { ok: false, code: "taken", message: "" } };
    expect(fieldMessage("nick", "ab", "reg.nickShort", false, null, tr, errorText)).toEqual({ kind: "hint", text: "<reg.nickHint>" });
    expect(fieldMessage("nick", "ab", "reg.nickShort", true, null, tr, errorText)).toEqual({ kind: "err", text: "<reg.nickShort>" });
    expect(fieldMessage("nick", "taken", null, true, refused, tr, errorText)).toEqual({ kind: "err", text: "[taken]" });
    // A check made for an older value says nothing of the new one.
    expect(fieldMessage("nick", "taken2", null, true, refused, tr, errorText)).toEqual({ kind: "hint", text: "<reg.nickHint>" });
    const free = { value: "mira", check: { ok: true, code: "", message: "" } };
    expect(fieldMessage("nick", "mira", null, true, free, tr, errorText)).toEqual({ kind: "ok", text: "<reg.nickFree>" });
    expect(fieldMessage("password2", "", "reg.pass2Empty", false, null, tr, errorText)).toBeNull();
  });

  it("sends to the core only the fields that pass their own rules", () => {
    expect(checkParams({ nick: "a-b", email: "bad", password: "", password2: "", agree: false })).toBeNull();
    expect(checkParams({ nick: "mira", email: " m@h.io ", password: "short", password2: "", agree: false })).toEqual({ nick: "mira", email: "m@h.io" });
    expect(checkParams({ nick: "x", email: "", password: "long-enough", password2: "", agree: false })).toEqual({ password: "long-enough" });
  });

  it("names the client and the registration method", () => {
    expect(clientName("0.5.4.24")).toBe("HALVOREN 0.5.4.24");
    expect(clientName("")).toBe("HALVOREN");
    const m = (name: string, features: string[], steps: string[], visible = true) => ({ name, visible, features, steps: steps.map((type) => ({ type })) });
    expect(regMethod([m("a", [], ["password"]), m("b", ["hvregister"], ["web"]), m("c", ["hvregister"], ["password"])])?.name).toBe("c");
    expect(regMethod([m("b", ["hvregister"], ["web"]), m("h", ["hvregister"], ["password"], false)])?.name).toBe("b");
    expect(regMethod([m("a", [], ["password"])])).toBeNull();
  });

  it("reads the e-mail code's and the resend's answers", () => {
    expect(codeOutcome({ ok: true, value: { rewards: 2 } }, tr)).toEqual({ done: true, rewards: 2 });
    expect(codeOutcome({ ok: false, code: "already" }, tr)).toEqual({ done: true, rewards: 0 });
    expect(codeOutcome({ ok: false, code: "wrong" }, tr)).toEqual({ done: false, message: "<mail.wrong>", clear: true });
    expect(codeOutcome({ ok: false, code: "expired", error: "gone" }, tr)).toEqual({ done: false, message: "gone", clear: false });
    expect(codeOutcome({ ok: false, code: "too_many", message: "wait" }, tr)).toEqual({ done: false, message: "wait", clear: true });
    expect(resendOutcome({ ok: true, value: { to: "a@b.io" } }, tr)).toEqual({ sent: true, to: "a@b.io", wait: 60 });
    expect(resendOutcome({ ok: false, code: "already" }, tr)).toEqual({ done: true });
    expect(resendOutcome({ ok: false, code: "slow", retryAfterSec: 42 }, tr)).toEqual({ sent: false, wait: 42, message: "<mail.failed>" });
    expect(waitText(59.2)).toBe("1:00");
    expect(waitText(7)).toBe("0:07");
  });
});

type Reply = unknown | { fail: string } | { hold: Promise<unknown> };

/** The panel on a fake clock with scripted core answers per method; `sent` lists the requests. */
function harness(opts: { methods?: RegDeps["methods"]; signIn?: Array<string | null> } = {}) {
  let now = 1_000_000;
  const timers: Array<{ at: number; cb: () => void; live: boolean }> = [];
  const answers: Record<string, Reply[]> = {};
  const sent: Array<{ m: string; p: Record<string, unknown> }> = [];
  const records: Array<Record<string, unknown>> = [];
  const logins: Array<{ login: string | null; steps: unknown }> = [];
  const selected: string[] = [];
  const failedNotes: Array<{ nick: string; warning: string }> = [];
  const fx: RegDeps["fx"] = { beforeWelcome: null };
  const signIns = [...(opts.signIn ?? [null])];
  const flow = createRegPanel({
    request(m, p) {
      sent.push({ m, p });
      const r = answers[m]?.length ? (answers[m].length > 1 ? answers[m].shift() : answers[m][0]) : { fail: "no answer" };
      if (r && typeof r === "object" && "fail" in r) return Promise.reject(new Error((r as { fail: string }).fail));
      if (r && typeof r === "object" && "hold" in r) return (r as { hold: Promise<unknown> }).hold;
      return Promise.resolve(r);
    },
    client: () => "HALVOREN 0.5.4.24",
    methods:
      opts.methods ??
      (() => [
        { name: "site", visible: true, features: [], steps: [{ type: "site" }] },
        { name: "std", visible: true, features: ["hvregister"], steps: [{ type: "password" }] },
      ]),
    currentMethod: () => "site",
    selectMethod: (n) => void selected.push(n),
    submitLogin: async (login, steps) => {
      logins.push({ login, steps });
      return signIns.shift() ?? null;
    },
    fx,
    record: (kind, data) => void records.push({ kind, ...data }),
    translate: (key, params) => (params ? `<${key} ${JSON.stringify(params)}>` : `<${key}>`),
    errorText,
    toast: () => {},
    signInFailed: (nick, warning) => void failedNotes.push({ nick, warning }),
    now: () => now,
    after(ms, cb) {
      const t = { at: now + ms, cb, live: true };
      timers.push(t);
      return () => (t.live = false);
    },
  });
  const script = (m: string, ...r: Reply[]) => (answers[m] = r);
  const advance = async (ms: number) => {
    now += ms;
    for (const t of timers.filter((x) => x.live && x.at <= now)) {
      t.live = false;
      t.cb();
    }
    await flush();
  };
  const of = (m: string) => sent.filter((s) => s.m === m).map((s) => s.p);
  return { flow, script, sent, of, records, logins, selected, failedNotes, fx, advance, setNow: (ms: number) => (now = ms) };
}

const POW = (token: string) => ({ ok: true, pow: { token, salt: "s4lt", bits: 18, algo: "sha256" }, links: { rules: "https://h.example/rules" } });
const fill = (form: ReturnType<typeof harness>["flow"]["form"]) =>
  Object.assign(form, { nick: "Mira_7", email: "mira@halvoren.example", password: "long-enough-1", password2: "long-enough-1", agree: true });

describe("registration", () => {
  it("opens on a challenge, sends the challenge's fields untouched and signs in with the ticket after the e-mail step", async () => {
    const h = harness();
    h.script("reg.challenge", POW("t1"));
    h.script("reg.submit", { ok: true, user: { nick: "Mira_7" }, email: { to: "mira@halvoren.example" }, ticket: "tk-1" });
    h.flow.open("register");
    await flush();
    expect(h.of("reg.challenge")).toEqual([{ client: "HALVOREN 0.5.4.24" }]);
    expect(h.flow.reg).toMatchObject({ open: true, mode: "register", step: "form", links: { rules: "https://h.example/rules" } });

    fill(h.flow.form);
    await h.flow.submitRegister();
    expect(h.of("reg.submit")).toEqual([
      {
        client: "HALVOREN 0.5.4.24",
        nick: "Mira_7",
        email: "mira@halvoren.example",
        password: "long-enough-1",
        agree: true,
        powToken: "t1",
        salt: "s4lt",
        bits: 18,
        algo: "sha256",
      },
    ]);
    expect(h.selected).toEqual(["std"]);
    expect(h.logins).toEqual([{ login: "Mira_7", steps: [{ type: "reg", value: "tk-1" }] }]);
    expect(h.flow.reg).toMatchObject({ nick: "Mira_7", mailTo: "mira@halvoren.example", busy: true });

    // The sign-in runs its hook before the greeting: the greeting waits in the e-mail step.
    const hook = h.fx.beforeWelcome;
    expect(hook).not.toBeNull();
    let greeted = false;
    void hook!().then(() => (greeted = true));
    await flush();
    expect(h.flow.reg).toMatchObject({ step: "mail", busy: false });
    expect(h.flow.close()).toBe(false);
    expect(greeted).toBe(false);
    h.flow.mailLeft();
    await flush();
    expect(greeted).toBe(true);
    expect(h.fx.beforeWelcome).toBeNull();
    expect(h.records).toEqual([
      { kind: "register", step: "open" },
      { kind: "register", step: "done" },
    ]);
    expect(JSON.stringify(h.records)).not.toContain("long-enough");
  });

  it("stops at the first bad field and at a missing agreement without a request", async () => {
    const h = harness();
    h.script("reg.challenge", POW("t1"));
    h.flow.open("register");
    await flush();
    Object.assign(h.flow.form, { nick: "mira", email: "bad", password: "long-enough-1", password2: "x", agree: true });
    await h.flow.submitRegister();
    expect(h.flow.focus.field).toBe("email");
    expect(h.flow.form.touched).toEqual({ nick: true, email: true, password: true, password2: true, agree: true });
    fill(h.flow.form);
    h.flow.form.agree = false;
    await h.flow.submitRegister();
    expect(h.of("reg.submit")).toEqual([]);
  });

  it("replaces a challenge older than 9 minutes and retries a pow_invalid refusal once", async () => {
    const h = harness();
    h.script("reg.challenge", POW("t1"), POW("t2"), POW("t3"), POW("t4"));
    h.script(
      "reg.submit",
      { ok: false, code: "pow_invalid" },
      { ok: false, code: "pow_invalid", message: "Try again" },
    );
    h.flow.open("register");
    await flush();
    fill(h.flow.form);
    await h.advance(540_001);
    await h.flow.submitRegister();
    await flush();
    expect(h.of("reg.submit").map((p) => p.powToken)).toEqual(["t2", "t3"]);
    // The second refusal is shown, and a new challenge is fetched behind it.
    expect(h.flow.reg.alert).toBe("Try again");
    expect(h.of("reg.challenge")).toHaveLength(4);
    expect(h.flow.heldChallenge()?.pow.token).toBe("t4");
    expect(h.records.at(-1)).toEqual({ kind: "register", step: "refused", code: "pow_invalid" });
  });

  it("puts a refusal under its field, unchecks the agreement, and shows a closed registration", async () => {
    const h = harness();
    h.script("reg.challenge", POW("t1"));
    h.script(
      "reg.submit",
      { ok: false, code: "taken", field: "nick", message: "Ник занят" },
      { ok: false, code: "agree", field: "agree" },
      { ok: false, code: "closed", message: "Closed for the night" },
    );
    h.flow.open("register");
    await flush();
    fill(h.flow.form);
    await h.flow.submitRegister();
    expect(h.flow.form.checks.nick).toEqual({ value: "Mira_7", check: { ok: false, code: "taken", message: "Ник занят" } });
    expect(h.flow.focus.field).toBe("nick");
    expect(fieldMessage("nick", h.flow.form.nick, null, true, h.flow.form.checks.nick, tr, errorText)?.text).toBe("Ник занят");
    await h.flow.submitRegister();
    expect(h.flow.form.agree).toBe(false);
    h.flow.form.agree = true;
    await h.flow.submitRegister();
    expect(h.flow.reg).toMatchObject({ step: "closed", message: "Closed for the night", busy: false });
  });

  it("turns a closed or unreachable challenge into its step, and retry back into the form", async () => {
    const closed = harness();
    closed.script("reg.challenge", { ok: true, registration: { launcher: false }, pow: { token: "x", salt: "s", bits: 1 } });
    closed.flow.open("register");
    await flush();
    expect(closed.flow.reg).toMatchObject({ step: "closed", message: "" });

    const down = harness();
    down.script("reg.challenge", { fail: "error.disconnected" }, POW("t1"));
    down.flow.open("register");
    await flush();
    expect(down.flow.reg).toMatchObject({ step: "down", message: "disconnected" });
    down.flow.retry();
    await flush();
    expect(down.flow.reg.step).toBe("form");
    expect(down.flow.heldChallenge()?.pow.token).toBe("t1");
  });

  it("drops a late answer after the panel closed, and its busy flag with it", async () => {
    const h = harness();
    let settle!: (v: unknown) => void;
    h.script("reg.challenge", POW("t1"));
    h.script("reg.submit", { hold: new Promise((r) => (settle = r)) });
    h.flow.open("register");
    await flush();
    fill(h.flow.form);
    const run = h.flow.submitRegister();
    await flush();
    expect(h.flow.reg.busy).toBe(true);
    expect(h.flow.close()).toBe(true);
    settle({ ok: true, ticket: "late", user: { nick: "Mira_7" } });
    await run;
    expect(h.logins).toEqual([]);
    expect(h.flow.reg).toMatchObject({ open: false, busy: false, step: "form" });
    expect(h.flow.form.password).toBe("");
  });

  it("debounces the field checks and keeps each result for the value it was made for", async () => {
    const h = harness();
    h.script("reg.challenge", POW("t1"));
    h.script("reg.check", { nick: { ok: true }, email: { ok: false, code: "used", message: "Почта занята" } });
    h.flow.open("register");
    await flush();
    h.flow.form.nick = "mir";
    h.flow.typed("nick");
    await h.advance(200);
    h.flow.form.nick = "mira";
    h.flow.form.email = "m@h.io";
    h.flow.typed("email");
    await h.advance(449);
    expect(h.of("reg.check")).toEqual([]);
    await h.advance(1);
    expect(h.of("reg.check")).toEqual([{ nick: "mira", email: "m@h.io" }]);
    expect(h.flow.form.checks.nick?.value).toBe("mira");
    expect(h.flow.form.checks.email?.check.message).toBe("Почта занята");
    h.flow.typed("password2");
    await h.advance(1000);
    expect(h.of("reg.check")).toHaveLength(1);
  });

  it("leaves the account and tells the login screen when the sign-in after it fails", async () => {
    const h = harness({ signIn: ["auth.trylater"] });
    h.script("reg.challenge", POW("t1"));
    h.script("reg.submit", { ok: true, user: { nick: "Mira_7" }, ticket: "tk" });
    h.flow.open("register");
    await flush();
    fill(h.flow.form);
    await h.flow.submitRegister();
    expect(h.flow.reg.open).toBe(false);
    expect(h.fx.beforeWelcome).toBeNull();
    expect(h.failedNotes).toEqual([{ nick: "Mira_7", warning: '<reg.signinAfter {"nick":"Mira_7"}> ([auth.trylater])' }]);
    expect(h.records.at(-1)).toEqual({ kind: "register", step: "signin-failed", error: "auth.trylater" });

    const expired = harness({ signIn: ["hv.auth.reg.expired"] });
    expired.script("reg.challenge", POW("t1"));
    expired.script("reg.submit", { ok: true, user: { nick: "Mira_7" }, ticket: "tk" });
    expired.flow.open("register");
    await flush();
    fill(expired.flow.form);
    await expired.flow.submitRegister();
    expect(expired.failedNotes[0].warning).toBe('<reg.signinAfter {"nick":"Mira_7"}>');
  });
});

describe("password reset", () => {
  async function codeStep() {
    const h = harness();
    h.script("reg.challenge", POW("t1"), POW("t2"), POW("t3"), POW("t4"));
    h.script("reset.start", { ok: true, message: "Code sent" });
    h.flow.open("reset", "  mira  ");
    await flush();
    expect(h.flow.reset.login).toBe("mira");
    await h.flow.startReset();
    await flush();
    return h;
  }

  it("asks for a login, sends the code with a consumed challenge and fetches the next one", async () => {
    const empty = harness();
    empty.script("reg.challenge", POW("t1"));
    empty.flow.open("reset");
    await flush();
    await empty.flow.startReset();
    expect(empty.flow.reset.loginErr).toBe("<reset.whoEmpty>");
    expect(empty.of("reset.start")).toEqual([]);

    const h = await codeStep();
    expect(h.of("reset.start")).toEqual([{ client: "HALVOREN 0.5.4.24", login: "mira", powToken: "t1", salt: "s4lt", bits: 18, algo: "sha256" }]);
    expect(h.flow.reg).toMatchObject({ step: "code", login: "mira", message: "Code sent", busy: false });
    expect(h.flow.heldChallenge()?.pow.token).toBe("t2");
    expect(h.records.map((r) => r.step)).toEqual(["open", "sent"]);
  });

  it("keeps the code step when the challenge for the next request comes back failed or closed later", async () => {
    const outcomes: Array<(release: { ok(v: unknown): void; no(e: Error): void }) => void> = [
      (r) => r.no(new Error("core is not connected")),
      (r) => r.ok({ ok: false, code: "closed", message: "No" }),
    ];
    for (const outcome of outcomes) {
      const h = harness();
      let release!: { ok(v: unknown): void; no(e: Error): void };
      const hold = new Promise((ok, no) => (release = { ok, no }));
      h.script("reg.challenge", POW("t1"), { hold });
      h.script("reset.start", { ok: true, message: "Code sent" });
      h.flow.open("reset", "mira");
      await flush();
      await h.flow.startReset();
      expect(h.flow.reg.step).toBe("code");
      outcome(release);
      await flush();
      expect(h.of("reg.challenge")).toHaveLength(2);
      expect(h.flow.reg).toMatchObject({ step: "code", message: "Code sent", alert: "" });
    }
  });

  it("checks the code and the new password before sending, and keeps a code refused for its format", async () => {
    const h = await codeStep();
    h.script(
      "reset.confirm",
      { ok: false, field: "code", code: "format", message: "Bad format" },
      { ok: false, field: "code", code: "wrong", message: "Wrong" },
      { ok: true, user: { nick: "Mira" }, ticket: "rt" },
    );
    Object.assign(h.flow.reset, { code: "12345", password: "new-password-1", password2: "new-password-1" });
    await h.flow.confirmReset();
    expect(h.flow.reset.codeMsg).toBe("<mail.codeEmpty>");
    expect(h.of("reset.confirm")).toEqual([]);

    Object.assign(h.flow.reset, { code: "123456", password: "my-mira-pass" });
    await h.flow.confirmReset();
    expect(h.flow.focus.field).toBe("password");
    expect(h.flow.resetErrors().password).toBe("reg.passNick");
    expect(h.of("reset.confirm")).toEqual([]);

    Object.assign(h.flow.reset, { password: "new-password-1" });
    await h.flow.confirmReset();
    expect(h.flow.reset).toMatchObject({ code: "123456", codeMsg: "Bad format" });
    await h.flow.confirmReset();
    expect(h.flow.reset).toMatchObject({ code: "", codeMsg: "Wrong" });
    h.flow.reset.code = "654321";
    await h.flow.confirmReset();
    expect(h.of("reset.confirm").at(-1)).toEqual({ client: "HALVOREN 0.5.4.24", login: "mira", code: "654321", password: "new-password-1" });
    expect(h.logins).toEqual([{ login: "Mira", steps: [{ type: "reg", value: "rt" }] }]);
    expect(h.fx.beforeWelcome).toBeNull();
    expect(h.records.at(-1)).toEqual({ kind: "reset", step: "done" });
  });

  it("resends only after a minute, and only a sent code restarts the wait", async () => {
    const h = await codeStep();
    h.flow.reset.code = "111";
    await h.flow.resendReset();
    expect(h.of("reset.start")).toHaveLength(1);
    await h.advance(60_000);
    h.script("reset.start", { ok: false, code: "slow", message: "Not so fast" });
    await h.flow.resendReset();
    expect(h.of("reset.start")).toHaveLength(2);
    expect(h.flow.reset.code).toBe("");
    expect(h.flow.reg.alert).toBe("Not so fast");
    expect(h.flow.resendIn()).toBe(0);
    h.script("reset.start", { ok: true });
    await h.flow.resendReset();
    expect(h.of("reset.start").at(-1)).toMatchObject({ login: "mira" });
    expect(h.flow.resendIn()).toBe(60);
  });

  it("shows a login refusal under the field and a closed reset as its step", async () => {
    const h = harness();
    h.script("reg.challenge", POW("t1"));
    h.script("reset.start", { ok: false, field: "login", code: "unknown" });
    h.flow.open("reset", "ghost");
    await flush();
    await h.flow.startReset();
    expect(h.flow.reset.loginErr).toBe("[unknown]");
    expect(h.records.at(-1)).toEqual({ kind: "reset", step: "refused", code: "unknown" });

    const closed = harness();
    closed.script("reg.challenge", { ok: false, code: "closed", message: "No" });
    closed.flow.open("reset");
    await flush();
    expect(closed.flow.reg).toMatchObject({ step: "closed", message: "" });
  });
});
