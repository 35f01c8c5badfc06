import { describe, expect, it } from "vitest";
import { checkForm, errorView, faceSquare, nextStage, normaliseRecovery, recoveryValue, stageView, stepValues, type MethodStep } from "./form";

const tr = (key: string) => `[${key}]`;
const err = (code: string) => `<${code}>`;

describe("the error view of a failure", () => {
  it.each([
    // [failure, code stage, view]
    ["auth.wrongpassword", false, { field: "pass", text: "[error.auth.wrongpassword]" }],
    ["error.auth.wrongpassword", false, { field: "pass", text: "[error.auth.wrongpassword]" }],
    ["auth.usernotfound", false, { field: "name", text: "[error.auth.usernotfound]" }],
    ["auth.userblocked", false, { alert: "bad", text: "[error.auth.userblocked]" }],
    ["auth.trylater", false, { alert: "warn", text: "[error.auth.trylater]" }],
    ["auth.message.techwork", false, { alert: "warn", text: "[error.auth.message.techwork]" }],
    ["auth.expiretoken", false, { alert: "warn", text: "[error.auth.expiretoken]" }],
    ["auth.invalidtoken", false, { alert: "warn", text: "[error.auth.invalidtoken]" }],
    ["hv.auth.blocked", false, { alert: "warn", text: "[error.hv.auth.blocked]" }],
    ["disconnected", false, { alert: "bad", text: "<disconnected>" }],
    // A second-factor stage: anything about the code, and the wrong password, is a bad code.
    ["hv.auth.bad2fa", true, { field: "code", text: "[login.badCode]" }],
    ["auth.TOTP.mismatch", true, { field: "code", text: "[login.badCode]" }],
    ["error.auth.Factor", true, { field: "code", text: "[login.badCode]" }],
    ["auth.wrongpassword", true, { field: "code", text: "[login.badCode]" }],
    ["auth.trylater", true, { field: "code", text: "<auth.trylater>" }],
  ])("%s (code stage %s)", (failure, codeStage, view) => {
    expect(errorView(failure, codeStage, tr, err)).toEqual(view);
  });
});

describe("the stage a failure asks for", () => {
  it.each([
    ["auth.require2fa", [1]],
    ["auth.require.factor.1.x.2", [1, 2]],
    ["auth.require.factor.3", [3]],
    ["auth.require.factor..2.", [2]],
    ["auth.wrongpassword", null],
    ["auth.require", null],
  ])("%s", (failure, next) => {
    expect(nextStage(failure)).toEqual(next);
  });
});

describe("the recovery code", () => {
  it.each([
    ["фисв-1234", "ABCD-1234", "ABCD-1234"],
    ["abcd1234", "ABCD-1234", "ABCD-1234"],
    ["ab cd 12 34 56", "ABCD-1234", "ABCD-1234"],
    ["abc", "ABC", null],
    ["abcd", "ABCD", null],
    ["abcde", "ABCD-E", null],
    ["йцук-енгш", "QWER-TYUI", "QWER-TYUI"],
    ["!!--", "", null],
  ])("%s shows %s", (typed, shown, sent) => {
    expect(normaliseRecovery(typed)).toBe(shown);
    expect(recoveryValue(typed)).toBe(sent);
  });
});

const PASSWORD_AND_CODE: MethodStep[] = [{ type: "password" }, { type: "totp", length: 6 }];
const values = (v: Partial<{ login: string; password: string; code: string; recovery: string; recoveryMode: boolean }>) => ({
  login: "",
  password: "",
  code: "",
  recovery: "",
  recoveryMode: false,
  ...v,
});

describe("the form's stages", () => {
  it("shows login and password first, then the code without the login", () => {
    expect(stageView(PASSWORD_AND_CODE, [0], 0)).toMatchObject({ later: false, name: true, pass: true, code: null });
    expect(stageView(PASSWORD_AND_CODE, [1], 1)).toMatchObject({ later: true, name: false, pass: false, code: { type: "totp" } });
    expect(stageView([{ type: "loginOnly" }], [0], 0)).toMatchObject({ name: true, pass: false });
    expect(stageView([{ type: "unknown", class: "Captcha" }], [0], 0).unknown).toBe("Captcha");
    expect(stageView([{ type: "site" }], [0], 0)).toMatchObject({ site: true, name: false, pass: false });
  });

  it.each([
    ["both empty", [0], 0, values({}), { field: "both", text: "[login.nameEmpty]", text2: "[login.passEmpty]" }],
    ["no login", [0], 0, values({ password: "x" }), { field: "name", text: "[login.nameEmpty]" }],
    ["a blank login", [0], 0, values({ login: "  ", password: "x" }), { field: "name", text: "[login.nameEmpty]" }],
    ["no password", [0], 0, values({ login: "demo" }), { field: "pass", text: "[login.passEmpty]" }],
    ["complete", [0], 0, values({ login: "demo", password: "demo" }), null],
    ["five digits", [1], 1, values({ code: "12345" }), { field: "code", text: "[login.codeEmpty]" }],
    ["six digits", [1], 1, values({ code: "123456" }), null],
    ["a short recovery code", [1], 1, values({ recoveryMode: true, recovery: "abc" }), { field: "code", text: "[login.recoveryEmpty]" }],
    ["a recovery code", [1], 1, values({ recoveryMode: true, recovery: "ABCD-1234" }), null],
  ] as const)("checks %s", (_name, pending, collected, v, bad) => {
    expect(checkForm(stageView(PASSWORD_AND_CODE, pending, collected), v, tr)).toEqual(bad);
  });

  it("a code step of length 0 asks for six digits", () => {
    const steps: MethodStep[] = [{ type: "password" }, { type: "totp", length: 0 }];
    const view = stageView(steps, [1], 1);
    expect(checkForm(view, values({ code: "12345" }), tr)).not.toBeNull();
    expect(checkForm(view, values({ code: "123456" }), tr)).toBeNull();
  });

  it("sends the step values in the order of the pending steps", () => {
    const steps: MethodStep[] = [{ type: "loginOnly" }, { type: "password" }, { type: "totp" }];
    const v = values({ login: "demo", password: "pw", code: "123456" });
    expect(stepValues(steps, [2, 0, 1], v)).toEqual([
      { type: "totp", value: "123456" },
      { type: "loginOnly" },
      { type: "password", value: "pw" },
    ]);
    expect(stepValues(steps, [2], { ...v, recoveryMode: true, recovery: "фисв1234" })).toEqual([{ type: "totp", value: "ABCD-1234" }]);
  });
});

describe("the face's square", () => {
  it.each([
    [64, 64, { scale: 1, size: 8 }],
    [64, 32, { scale: 1, size: 8 }],
    [128, 64, { scale: 2, size: 16 }],
    [127, 64, { scale: 1, size: 8 }],
    [64, 8, null],
    [128, 31, null],
    [16, 16, { scale: 1, size: 8 }],
  ])("%ix%i", (w, h, square) => {
    expect(faceSquare(w, h)).toEqual(square);
  });
});
