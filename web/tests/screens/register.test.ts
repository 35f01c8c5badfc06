// Registration, password reset and e-mail confirmation in the built page with the mocked shell:
// the form's checks, the challenge's fields on the wire, the e-mail step before the greeting, the
// reset's code step, the closed and unreachable views, and the e-mail window from the home
// screen's reminder. Each view is saved as a screenshot under HV_SHOTS.
import { writeFile } from "node:fs/promises";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { translate } from "../../src/lib/i18n/messages";
import type { InitAnswer } from "../../src/lib/protocol";
import { atRest, openPage, type Recorded, type Scenario } from "./support/browser";
import { slow } from "./support/slowdown";
import { SHOTS, useBuiltPage } from "./support/test-page";

const t = useBuiltPage();

const PASSWORD = { name: "std", visible: true, displayName: "", features: ["hvregister"], steps: [{ type: "password" }] };
const POW = { ok: true, pow: { token: "tok-1", salt: "s4lt", bits: 16 }, registration: { launcher: true }, links: { rules: "https://h.example/rules" } };
const SECRET = "granite-tower-9";

function core(extra: Scenario["core"] = {}): Scenario["core"] {
  const init: InitAnswer = { methods: [PASSWORD], config: { createAccountURL: "https://h.example/register" }, offline: false, selected: "std" };
  return {
    sysinfo: { ok: {} },
    resume: { ok: {} },
    init: { ok: init },
    "info.links": { ok: {} },
    dirs: { ok: { updatesDir: "/c", defaultUpdatesDir: "/c", old: null, free: 1 } },
    tryAuth: { err: "auth.require" },
    perm: { ok: false },
    profiles: { ok: [] },
    skin: { err: "error" },
    logout: { ok: null },
    "reg.challenge": { ok: POW },
    "reg.check": { ok: {} },
    ...extra,
  };
}

const SHELL = { shell_info: { ok: { version: "0.5.4.24", os: "linux", ui: null, updatedFrom: null } } };
const screens = (r: Recorded) => r.logs.filter((l) => l.startsWith("screen "));
const sentOf = (r: Recorded, m: string) => r.sent.filter((s) => s.m === m).map((s) => s.p as Record<string, unknown>);
const shot = async (page: Page, name: string) => writeFile(join(SHOTS, `register-${name}.png`), await page.screenshot());
const panel = (page: Page) => page.getByTestId("reg-panel");
async function openLogin(page: Page) {
  await page.goto(t.served.url);
  await page.locator("section.login form").first().waitFor({ timeout: slow(10_000) });
}

/** Types digits into the focused code field one by one. */
async function typeCode(page: Page, digits: string) {
  await page.keyboard.type(digits, { delay: 20 });
}

/** Everything the page handed to the shell log, the telemetry spool and the settings, and its local storage. */
async function outbound(page: Page, r: Recorded): Promise<string> {
  const calls = r.calls.filter((c) => ["ui_log", "telemetry_add", "settings_save"].includes(c.cmd));
  const storage = await page.evaluate(() => JSON.stringify(Object.entries(localStorage)));
  return JSON.stringify(calls) + storage;
}

describe("registration", () => {
  it("checks the form, sends the challenge, and waits in the e-mail step before the greeting", async () => {
    const { page, problems, recorded } = await openPage(t.context, {
      hello: { link: "1.4" },
      commands: SHELL,
      core: core({
        "reg.check": { ok: { nick: { ok: true } } },
        "reg.submit": { ok: { ok: true, user: { nick: "Rook_42" }, email: { to: "rook@halvoren.example" }, ticket: "tk-1" } },
        auth: { ok: { username: "Rook_42" } },
        "lk.email": { ok: { email: "rook@halvoren.example", verified: false, resendInSec: 60 } },
        "lk.emailCode": [{ ok: { ok: false, code: "wrong" } }, { ok: { ok: true, value: { rewards: 1 } } }],
      }),
    });
    await openLogin(page);
    await page.getByRole("link", { name: translate("login.register") }).click();
    await expect.poll(() => panel(page).getAttribute("data-mode")).toBe("register");
    await expect.poll(() => page.locator("h2").textContent()).toBe(translate("reg.title"));
    const nick = page.getByLabel(translate("reg.nick"));
    await expect.poll(() => nick.evaluate((el) => el === document.activeElement)).toBe(true);
    await shot(page, "form");

    // An empty submit marks every field; a seventeenth character cannot be typed.
    await page.getByRole("button", { name: translate("reg.submit") }).click();
    await expect.poll(() => page.locator("[data-testid=reg-form] [aria-invalid=true]").count()).toBe(4);
    await expect.poll(() => page.getByText(translate("reg.agreeNeed")).count()).toBe(1);
    await shot(page, "empty");
    await nick.pressSequentially("a-b");
    await expect.poll(() => page.getByText(translate("reg.nickChars")).count()).toBe(1);
    await nick.fill("");
    await nick.pressSequentially("Rook_42_and_more_x");
    expect(await nick.inputValue()).toBe("Rook_42_and_more");
    await nick.fill("Rook_42");
    await expect.poll(() => page.getByText(translate("reg.nickFree")).count(), { timeout: slow(3000) }).toBe(1);
    await page.getByLabel(translate("reg.mail")).fill("rook@halvoren.example");
    await page.locator("input[name=password]").fill(SECRET);
    await page.locator("input[name=password2]").fill(SECRET);
    await page.locator("input[name=agree]").check();
    await page.locator("input[name=password2]").press("Enter");

    // The e-mail step comes before the greeting; a wrong code says so, the right one goes on.
    await expect.poll(() => panel(page).getAttribute("data-step"), { timeout: slow(5000) }).toBe("mail");
    await expect.poll(() => page.getByText("rook@halvoren.example").count()).toBe(1);
    await atRest(page, "section.login .panel");
    await shot(page, "mail");
    await typeCode(page, "000000");
    await expect.poll(() => page.getByText(translate("mail.wrong")).count()).toBe(1);
    await shot(page, "mail-wrong");
    await typeCode(page, "123456");
    await expect.poll(() => page.locator("section.login").getAttribute("data-view"), { timeout: slow(5000) }).toBe("welcome");
    await expect.poll(async () => screens(await recorded()), { timeout: slow(10_000) }).toContain("screen home");

    const r = await recorded();
    expect(sentOf(r, "reg.challenge")[0]).toEqual({ client: "HALVOREN 0.5.4.24" });
    expect(sentOf(r, "reg.submit")).toEqual([
      { client: "HALVOREN 0.5.4.24", nick: "Rook_42", email: "rook@halvoren.example", password: SECRET, agree: true, powToken: "tok-1", salt: "s4lt", bits: 16 },
    ]);
    expect(sentOf(r, "auth")).toEqual([{ login: "Rook_42", steps: [{ type: "reg", value: "tk-1" }] }]);
    expect(sentOf(r, "lk.emailCode")).toEqual([{ code: "000000" }, { code: "123456" }]);
    const out = await outbound(page, r);
    expect(out).not.toContain(SECRET);
    expect(out).not.toContain("123456");
    expect(problems).toEqual([]);
    await page.close();
  });

  it("checks a bad e-mail itself (no browser bubble) and puts a refusal without a field above the submit button", async () => {
    const { page, problems, recorded } = await openPage(t.context, {
      hello: { link: "1.4" },
      commands: SHELL,
      core: core({ "reg.submit": { ok: { ok: false, code: "busy", message: "Try again in a minute" } } }),
    });
    await openLogin(page);
    await page.getByRole("link", { name: translate("login.register") }).click();
    await expect.poll(() => panel(page).getAttribute("data-mode")).toBe("register");
    const mail = page.getByLabel(translate("reg.mail"));
    const nick = page.getByLabel(translate("reg.nick"));
    await page.locator("input[name=password]").fill(SECRET);
    await page.locator("input[name=password2]").fill(SECRET);
    await page.locator("input[name=agree]").check();
    const submit = page.getByRole("button", { name: translate("reg.submit") });
    for (const bad of ["rook", "rook@", "ro ok@h.io"]) {
      // The nickname is left empty: the page's own check marks it first and focuses it, where the
      // browser's check would stop the submit at the e-mail before the page saw it.
      await mail.fill(bad);
      await submit.click();
      await expect.poll(() => nick.getAttribute("aria-invalid")).toBe("true");
      await expect.poll(() => nick.evaluate((el) => el === document.activeElement)).toBe(true);
      await expect.poll(() => page.getByText(translate("reg.mailBad")).count()).toBe(1);
      await nick.evaluate((el) => el.blur());
    }
    await nick.fill("Rook_42");
    expect(sentOf(await recorded(), "reg.submit")).toEqual([]);
    await mail.fill("rook@halvoren.example");
    await submit.click();
    const alert = page.getByTestId("reg-alert");
    await expect.poll(() => alert.textContent()).toBe("Try again in a minute");
    // The alert rises into place as it appears; the layout is read once its animation is over.
    await alert.evaluate((el) => Promise.all(el.getAnimations().map((an) => an.finished)));
    const [a, b] = [await alert.boundingBox(), await submit.boundingBox()];
    expect(a!.y + a!.height).toBeLessThanOrEqual(b!.y);
    await shot(page, "alert");
    expect(problems).toEqual([]);
    await page.close();
  });

  it("shows a closed registration with the site's page, and Escape goes back to the sign-in", async () => {
    const { page, problems, recorded } = await openPage(t.context, {
      hello: { link: "1.4" },
      core: core({ "reg.challenge": { ok: { ok: false, code: "closed", message: "Closed until the wipe" } } }),
    });
    await openLogin(page);
    await page.getByRole("link", { name: translate("login.register") }).click();
    await expect.poll(() => panel(page).getAttribute("data-step")).toBe("closed");
    await expect.poll(() => page.getByText("Closed until the wipe").count()).toBe(1);
    await shot(page, "closed");
    await page.getByRole("button", { name: translate("reg.onSite") }).click();
    await expect.poll(async () => (await recorded()).calls.filter((c) => c.cmd === "open_url").map((c) => c.args.url)).toEqual(["https://h.example/register"]);
    await page.keyboard.press("Escape");
    await expect.poll(() => panel(page).count()).toBe(0);
    expect(await page.locator("h2").textContent()).toBe(translate("login.title"));
    expect(problems).toEqual([]);
    await page.close();
  });

  it("offers a retry when the challenge cannot be had", async () => {
    const { page, problems } = await openPage(t.context, {
      hello: { link: "1.4" },
      core: core({ "reg.challenge": [{ err: "disconnected" }, { ok: POW }] }),
    });
    await openLogin(page);
    await page.getByRole("link", { name: translate("login.register") }).click();
    await expect.poll(() => panel(page).getAttribute("data-step")).toBe("down");
    await shot(page, "down");
    await page.getByRole("button", { name: translate("reg.retry") }).click();
    await expect.poll(() => panel(page).getAttribute("data-step")).toBe("form");
    expect(problems).toEqual([]);
    await page.close();
  });
});

describe("password reset", () => {
  it("sends a code for the typed login, then changes the password and signs in", async () => {
    const { page, problems, recorded } = await openPage(t.context, {
      hello: { link: "1.4" },
      commands: SHELL,
      core: core({
        "reset.start": { ok: { ok: true } },
        "reset.confirm": [
          { ok: { ok: false, field: "code", code: "wrong", message: "Wrong code" } },
          { ok: { ok: true, user: { nick: "Rook_42" }, ticket: "rt-1" } },
        ],
        auth: { ok: { username: "Rook_42" } },
        "lk.email": { ok: { email: "rook@halvoren.example", verified: true } },
      }),
    });
    await openLogin(page);
    await page.getByLabel(translate("login.name")).fill("rook_42");
    await page.getByRole("link", { name: translate("login.forgot") }).click();
    await expect.poll(() => panel(page).getAttribute("data-mode")).toBe("reset");
    expect(await page.getByLabel(translate("reset.who")).inputValue()).toBe("rook_42");
    await shot(page, "reset");
    await page.getByRole("button", { name: translate("reset.send") }).click();
    await expect.poll(() => panel(page).getAttribute("data-step")).toBe("code");
    await expect.poll(() => page.getByText(translate("reset.sent")).count()).toBe(1);
    await expect.poll(() => page.getByText(translate("mail.resendIn", { time: "0:59" })).or(page.getByText(translate("mail.resendIn", { time: "1:00" }))).count()).toBe(1);

    // Five digits and a short password: nothing is sent.
    await typeCode(page, "12345");
    await page.locator("input[name=password]").fill("short");
    await page.getByRole("button", { name: translate("reset.submit") }).click();
    await expect.poll(() => page.getByText(translate("mail.codeEmpty")).count()).toBe(1);
    await expect.poll(() => page.getByText(translate("reg.passShort")).count()).toBe(1);
    await shot(page, "reset-code");
    expect(sentOf(await recorded(), "reset.confirm")).toEqual([]);

    await page.locator(".dc input").last().fill("6");
    await page.locator("input[name=password]").fill("basalt-gate-77");
    await page.locator("input[name=password2]").fill("basalt-gate-77");
    await page.getByRole("button", { name: translate("reset.submit") }).click();
    await expect.poll(() => page.getByText("Wrong code").count()).toBe(1);
    await page.locator(".dc input").first().click();
    await typeCode(page, "654321");
    await page.getByRole("button", { name: translate("reset.submit") }).click();
    await expect.poll(() => page.locator("section.login").getAttribute("data-view"), { timeout: slow(5000) }).toBe("welcome");

    const r = await recorded();
    expect(sentOf(r, "reset.start")).toEqual([{ client: "HALVOREN 0.5.4.24", login: "rook_42", powToken: "tok-1", salt: "s4lt", bits: 16 }]);
    expect(sentOf(r, "reset.confirm").at(-1)).toEqual({ client: "HALVOREN 0.5.4.24", login: "rook_42", code: "654321", password: "basalt-gate-77" });
    expect(sentOf(r, "auth")).toEqual([{ login: "Rook_42", steps: [{ type: "reg", value: "rt-1" }] }]);
    expect(await outbound(page, r)).not.toContain("basalt-gate-77");
    expect(problems).toEqual([]);
    await page.close();
  });
});

describe("the e-mail window", () => {
  it("opens from the home screen's reminder and closes on a confirmed code", async () => {
    const { page, problems, recorded } = await openPage(t.context, {
      hello: { link: "1.4" },
      core: core({
        tryAuth: { ok: { username: "Mira" } },
        "lk.email": { ok: { email: "mira@halvoren.example", verified: false } },
        "lk.emailResend": { ok: { ok: true, value: { to: "mira@halvoren.example", resendInSec: 60 } } },
        "lk.emailCode": { ok: { ok: false, code: "already" } },
      }),
    });
    await page.goto(t.served.url);
    const button = page.getByRole("button", { name: translate("rem.mailBtn") });
    await button.waitFor({ timeout: slow(15_000) });
    await button.click();
    const win = page.getByTestId("mail-window");
    await win.waitFor({ timeout: slow(5000) });
    await expect.poll(() => page.getByText("mira@halvoren.example").count()).toBe(1);
    const resend = page.getByRole("button", { name: translate("mail.resend") });
    await resend.click();
    await expect.poll(() => page.getByText(translate("mail.resendIn", { time: "1:00" })).or(page.getByText(translate("mail.resendIn", { time: "0:59" }))).count()).toBe(1);
    await page.locator(".dc input").first().click();
    await typeCode(page, "42424");
    await expect.poll(() => page.locator(".dc input").evaluateAll((els) => els.map((e) => (e as HTMLInputElement).value).join(""))).toBe("42424");
    await atRest(page, "[data-testid=mail-window]");
    await shot(page, "window");
    await typeCode(page, "2");
    await expect.poll(() => win.count(), { timeout: slow(5000) }).toBe(0);
    await expect.poll(() => page.getByText(translate("mail.done")).count()).toBe(1);
    expect(sentOf(await recorded(), "lk.emailResend")).toHaveLength(1);
    expect(problems).toEqual([]);
    await page.close();
  });
});
