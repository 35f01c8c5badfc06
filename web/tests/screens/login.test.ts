// The login screen in the built page with the mocked shell: the password and second-factor road,
// a wrong password, the web step, a kept sign-in, sign-out, and where the secrets must not go.
// Each view is saved as a screenshot under HV_SHOTS.
import { writeFile } from "node:fs/promises";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, it, onTestFinished } from "vitest";
import { translate } from "../../src/lib/i18n/messages";
import type { InitAnswer } from "../../src/lib/protocol";
import { atRest, openBrowser, openPage, type Recorded, type Scenario } from "./support/browser";
import { slow } from "./support/slowdown";
import { SHOTS, useBuiltPage } from "./support/test-page";

const t = useBuiltPage();

const PASSWORD = { name: "std", visible: true, displayName: "", steps: [{ type: "password" }, { type: "totp", length: 6 }] };
const WEB = {
  name: "web",
  visible: true,
  displayName: "",
  steps: [{ type: "web", url: "https://login.example/start", redirectUrl: "https://login.example/done" }],
};
const DEVICE = { name: "device", visible: true, displayName: "", steps: [{ type: "deviceFlow" }] };
const SITE = { name: "site", visible: true, displayName: "", steps: [{ type: "site" }] };

function core(methods: InitAnswer["methods"], extra: Scenario["core"] = {}): Scenario["core"] {
  const init: InitAnswer = { methods, config: { forgotPassURL: "https://halvoren.example/forgot" }, offline: false, selected: methods[0].name };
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
    ...extra,
  };
}

const screens = (r: Recorded) => r.logs.filter((l) => l.startsWith("screen "));
const auths = (r: Recorded) => r.sent.filter((s) => s.m === "auth").map((s) => s.p);
const shot = async (page: Page, name: string) => writeFile(join(SHOTS, `login-${name}.png`), await page.screenshot());
const loginView = (page: Page) => page.locator("section.login").getAttribute("data-view");
/** Loads the page and waits for the login screen (loaded on demand, so it may take a moment). */
async function openLogin(page: Page) {
  await page.goto(t.served.url);
  await page.locator("section.login form, section.login .methods").first().waitFor({ timeout: slow(10_000) });
}

/** Pastes text into the focused element as the clipboard would. */
async function paste(page: Page, text: string) {
  await page.evaluate((t) => {
    const data = new DataTransfer();
    data.setData("text", t);
    document.activeElement?.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
  }, text);
}

/** Everything the page handed to the shell log, the telemetry spool and the settings, and its local storage. */
async function outbound(page: Page, r: Recorded): Promise<string> {
  const calls = r.calls.filter((c) => ["ui_log", "telemetry_add", "settings_save"].includes(c.cmd));
  const storage = await page.evaluate(() => JSON.stringify(Object.entries(localStorage)));
  return JSON.stringify(calls) + storage;
}

describe("signing in", () => {
  it("goes from the password to the second factor (pasted into the first digit) and on home", async () => {
    const secret = "s3cret-pass";
    const { page, problems, recorded } = await openPage(t.context, {
      hello: { link: "1.4" },
      core: core([PASSWORD], { auth: [{ err: "auth.require2fa" }, { ok: { username: "guard" } }] }),
    });
    await openLogin(page);
    const name = page.getByLabel(translate("login.name"));
    await expect.poll(() => name.evaluate((el) => el === document.activeElement)).toBe(true);
    await shot(page, "password");

    // An empty submit marks both fields.
    await page.getByRole("button", { name: translate("login.submit") }).click();
    await expect.poll(() => page.locator("[aria-invalid=true]").count()).toBe(2);
    await shot(page, "empty");

    await name.fill("guard");
    await page.locator("input[name=pass]").fill(secret);
    await page.locator("input[name=pass]").press("Enter");
    await expect.poll(() => page.locator("form").getAttribute("data-stage")).toBe("later");
    await expect.poll(() => page.getByText(translate("login.needCode", { name: "guard" })).count()).toBe(1);
    await shot(page, "code");

    // The code field takes the focus itself.
    await expect.poll(() => page.locator(".dc input").first().evaluate((el) => el === document.activeElement)).toBe(true);
    await paste(page, "123456");
    await expect.poll(() => loginView(page)).toBe("welcome");
    await atRest(page, "section.login .panel");
    await shot(page, "welcome");
    await expect.poll(async () => screens(await recorded()), { timeout: slow(10_000) }).toContain("screen home");

    const r = await recorded();
    expect(auths(r)).toEqual([
      { login: "guard", steps: [{ type: "password", value: secret }] },
      {
        login: "guard",
        steps: [
          { type: "password", value: secret },
          { type: "totp", value: "123456" },
        ],
      },
    ]);
    expect(screens(r)).toEqual(["screen login", "screen home"]);
    const out = await outbound(page, r);
    expect(out).toContain("screen home");
    expect(out).not.toContain(secret);
    expect(out).not.toContain("123456");
    expect(problems).toEqual([]);
    await page.close();
  });

  it("takes a recovery code typed on the Russian keyboard row", async () => {
    const { page, recorded } = await openPage(t.context, {
      hello: { link: "1.4" },
      core: core([PASSWORD], { auth: [{ err: "auth.require2fa" }, { err: "hv.auth.bad2fa" }] }),
    });
    await openLogin(page);
    await page.getByLabel(translate("login.name")).fill("guard");
    await page.locator("input[name=pass]").fill("pw");
    await page.locator("input[name=pass]").press("Enter");
    await page.getByText(translate("login.recovery")).click();
    const field = page.locator("input[name=recovery]");
    await expect.poll(() => field.evaluate((el) => el === document.activeElement)).toBe(true);
    await field.pressSequentially("фисв");
    await field.press("Enter");
    await expect.poll(() => field.getAttribute("aria-invalid")).toBe("true");
    expect(await page.getByText(translate("login.recoveryEmpty")).count()).toBe(1);
    await field.pressSequentially("1234");
    expect(await field.inputValue()).toBe("ABCD-1234");
    await shot(page, "recovery");
    await field.press("Enter");
    await expect.poll(() => page.getByText(translate("login.badCode")).count()).toBe(1);
    const sent = auths(await recorded());
    expect(sent[1]).toEqual({ login: "guard", steps: [{ type: "password", value: "pw" }, { type: "totp", value: "ABCD-1234" }] });
    // A failed second stage stays on it, with the field emptied.
    expect(await field.inputValue()).toBe("");
    await page.close();
  });

  it("marks the password field on a wrong password and keeps the login", async () => {
    const { page, recorded } = await openPage(t.context, {
      hello: { link: "1.4" },
      core: core([PASSWORD], { auth: { err: "auth.wrongpassword" } }),
    });
    await openLogin(page);
    await page.getByLabel(translate("login.name")).fill("demo");
    await page.locator("input[name=pass]").fill("nope");
    await page.getByRole("button", { name: translate("login.submit") }).click();
    const pass = page.locator("input[name=pass]");
    await expect.poll(() => pass.getAttribute("aria-invalid")).toBe("true");
    expect(await page.getByText(translate("error.auth.wrongpassword")).count()).toBe(1);
    expect(await pass.inputValue()).toBe("");
    expect(await page.getByLabel(translate("login.name")).inputValue()).toBe("demo");
    expect(await page.getByLabel(translate("login.name")).getAttribute("aria-invalid")).toBeNull();
    await shot(page, "wrong-password");
    // Typing clears the field's error.
    await pass.fill("x");
    await expect.poll(() => pass.getAttribute("aria-invalid")).toBeNull();
    const r = await recorded();
    const fails = r.calls.filter((c) => c.cmd === "telemetry_add").map((c) => c.args.event as { kind: string; data: unknown });
    expect(fails.filter((e) => e.kind === "login.fail").map((e) => e.data)).toEqual([{ error: "auth.wrongpassword", method: "std" }]);
    await page.close();
  });

  it("offers the methods and shows each one's steps", async () => {
    const { page } = await openPage(t.context, {
      hello: { link: "1.4" },
      core: core([PASSWORD, WEB, DEVICE, SITE], {
        "deviceFlow.start": { ok: { url: "https://d.example/", userCode: "WXYZ-1234", deviceCode: "dev" } },
        "site.start": { ok: { deviceCode: "site-dev", userCode: "SITE-4242", verifyUrl: "https://s.example/", interval: 5, expiresIn: 600 } },
        "site.poll": { ok: { status: "pending" } },
      }),
    });
    await openLogin(page);
    await expect.poll(() => loginView(page)).toBe("methods");
    const labels = await page.locator(".methods button").allTextContents();
    expect(labels.map((l) => l.trim())).toEqual([translate("login.withPassword"), "web", "device", translate("login.withSite")]);
    await shot(page, "methods");

    await page.getByRole("button", { name: "device" }).click();
    await page.getByRole("button", { name: translate("login.device") }).click();
    await expect.poll(() => page.getByText("WXYZ-1234").count()).toBe(1);
    await atRest(page, "section.login .panel");
    await shot(page, "device");

    await page.getByText(translate("login.otherWay")).click();
    await page.getByRole("button", { name: translate("login.withSite") }).click();
    // Choosing the site method starts its flow at once: the code to confirm on the site shows.
    await expect.poll(() => page.getByText("SITE-4242").count()).toBe(1);
    expect(await page.getByRole("button", { name: translate("login.submit") }).count()).toBe(0);
    await page.close();
  });
});

describe("the device step", () => {
  it("keeps the code after 'not confirmed yet' and signs in with it on the next press", async () => {
    const { page, recorded } = await openPage(t.context, {
      hello: { link: "1.4" },
      core: core([DEVICE], {
        "deviceFlow.start": { ok: { url: "https://d.example/", userCode: "WXYZ-1234", deviceCode: "dev-7" } },
        auth: [{ err: "hv.auth.device.pending" }, { ok: { username: "guard" } }],
      }),
    });
    await openLogin(page);
    await page.getByRole("button", { name: translate("login.device") }).click();
    const confirm = page.getByRole("button", { name: translate("login.deviceConfirm") });
    await confirm.click();
    await page.getByText(translate("error.hv.auth.device.pending")).waitFor();
    // The code and its stage stay; "Get a code" does not come back.
    expect(await page.getByText("WXYZ-1234").count()).toBe(1);
    expect(await page.getByRole("button", { name: translate("login.device") }).count()).toBe(0);
    await confirm.click();
    await expect.poll(async () => screens(await recorded()).includes("screen home"), { timeout: slow(10_000) }).toBe(true);
    const r = await recorded();
    expect(auths(r)).toEqual([
      { login: null, steps: [{ type: "deviceFlow", value: "dev-7" }] },
      { login: null, steps: [{ type: "deviceFlow", value: "dev-7" }] },
    ]);
    expect(r.sent.filter((s) => s.m === "deviceFlow.start")).toHaveLength(1);
    await page.close();
  });
});

describe("the site method alone", () => {
  it("shows its idle view and asks the core for a code only when its button is pressed", async () => {
    const { page, recorded } = await openPage(t.context, {
      hello: { link: "1.4" },
      core: core([SITE], {
        "site.start": { ok: { deviceCode: "site-dev", userCode: "SITE-4242", verifyUrl: "https://s.example/", interval: 5, expiresIn: 600 } },
        "site.poll": { ok: { status: "pending" } },
      }),
    });
    await openLogin(page);
    await page.getByText(translate("login.siteIntro")).waitFor();
    await page.waitForTimeout(500);
    expect((await recorded()).sent.filter((s) => s.m === "site.start")).toEqual([]);
    await page.getByRole("button", { name: translate("login.siteOpen") }).click();
    await page.getByText("SITE-4242").waitFor();
    const r = await recorded();
    expect(r.sent.filter((s) => s.m === "site.start")).toHaveLength(1);
    expect(r.calls.filter((c) => c.cmd === "open_url").map((c) => c.args)).toEqual([{ url: "https://s.example/" }]);
    await page.close();
  });
});

describe("the web step", () => {
  it.each([
    ["answered", "https://login.example/done?code=42", 1, 0],
    ["cancelled", null, 0, 1],
  ] as const)("%s", async (name, caught, sentAuth, toasts) => {
    const { page, recorded } = await openPage(t.context, {
      hello: { link: "1.4" },
      commands: { web_auth: { ok: caught } },
      core: core([WEB], { auth: { ok: { username: "Steve" } } }),
    });
    await openLogin(page);
    await expect.poll(() => page.getByText(translate("login.webHint")).count()).toBe(1);
    if (name === "answered") await shot(page, "web");
    await page.getByRole("button", { name: translate("login.web") }).click();
    const cancelled = page.getByText(translate("login.webCancelled"));
    if (caught) await expect.poll(async () => screens(await recorded()), { timeout: slow(10_000) }).toContain("screen home");
    else await expect.poll(() => cancelled.count()).toBe(1);
    const r = await recorded();
    const call = r.calls.find((c) => c.cmd === "web_auth");
    expect(call?.args).toEqual({ url: WEB.steps[0].url, redirect: WEB.steps[0].redirectUrl, title: translate("login.webTitle") });
    expect(auths(r).length).toBe(sentAuth);
    if (caught) expect(auths(r)[0]).toEqual({ login: null, steps: [{ type: "web", value: caught }] });
    expect(await cancelled.count()).toBe(toasts);
    await page.close();
  });
});

describe("the web step's cancel", () => {
  it.each([
    ["the address the window caught just before it closed", "https://login.example/done?code=late"],
    ["the close", null],
  ] as const)("closes the window, and %s signs nobody in", async (_name, late) => {
    const { page, recorded } = await openPage(t.context, {
      hello: { link: "1.4" },
      commands: { web_auth: { held: true } },
      core: core([WEB], { auth: { ok: { username: "Steve" } } }),
    });
    await openLogin(page);
    const signIn = page.getByRole("button", { name: translate("login.web") });
    await signIn.click();
    await page.getByText(translate("login.webWait")).waitFor();
    await page.locator("section.login [data-view=web]").getByRole("button", { name: translate("ds.cancel") }).click();
    await page.getByText(translate("login.webCancelled")).waitFor();
    const closes = async () => (await recorded()).calls.filter((c) => c.cmd === "web_auth_cancel").length;
    await expect.poll(closes).toBe(1);
    // The shell answers the cancelled call afterwards; the page handles it before the next click.
    expect(await page.evaluate((v) => (window as unknown as { __HV_MOCK__: { release(c: string, v: unknown): boolean } }).__HV_MOCK__.release("web_auth", v), late)).toBe(true);
    await signIn.click();
    await expect.poll(async () => (await recorded()).calls.filter((c) => c.cmd === "web_auth").length).toBe(2);
    const r = await recorded();
    expect(auths(r)).toEqual([]);
    expect(screens(r)).not.toContain("screen home");
    await page.close();
  });
});

describe("a kept sign-in and sign-out", () => {
  it("goes straight home without the login screen, and Escape signs out after asking", async () => {
    const { page, problems, recorded } = await openPage(t.context, {
      hello: { link: "1.4" },
      core: core([PASSWORD], { tryAuth: { ok: { username: "Steve" } } }),
    });
    await page.goto(t.served.url);
    await expect.poll(async () => screens(await recorded()), { timeout: slow(10_000) }).toEqual(["screen home"]);
    expect(await page.locator("section.login").count()).toBe(0);

    // The entrance runs 6 s; the sign-out question waits for nothing.
    await page.keyboard.press("Escape");
    const ok = page.getByRole("button", { name: translate("logout.ok") });
    await expect.poll(() => ok.count()).toBe(1);
    await shot(page, "sign-out");
    await ok.click();
    await expect.poll(async () => screens(await recorded())).toEqual(["screen home", "screen login"]);
    const r = await recorded();
    expect(r.sent.filter((s) => s.m === "logout").length).toBe(1);
    await expect.poll(() => loginView(page)).toBe("steps");
    expect(problems).toEqual([]);
    await page.close();
  });

  it("asks at every Escape on home, after the question was cancelled by Escape or by its button", async () => {
    const { page, recorded } = await openPage(t.context, {
      hello: { link: "1.4" },
      core: core([PASSWORD], { tryAuth: { ok: { username: "Steve" } } }),
    });
    await page.goto(t.served.url);
    await expect.poll(async () => screens(await recorded()), { timeout: 10_000 }).toEqual(["screen home"]);
    // A key listener after the root's, as the question's own is. WebKitGTK can put the question
    // up while the Escape that asked is still on its way: that Escape must go no further, or the
    // question takes it as its own and closes at once. Whether a question was up when an Escape
    // came by is noted.
    await page.evaluate(() => {
      const seen: boolean[] = [];
      (window as unknown as { __escapes: boolean[] }).__escapes = seen;
      window.addEventListener("keydown", (e) => {
        if (e.key === "Escape") seen.push(document.querySelector("[role=dialog]") !== null);
      });
    });
    const escapes = () => page.evaluate(() => (window as unknown as { __escapes: boolean[] }).__escapes);
    const ok = page.getByRole("button", { name: translate("logout.ok") });
    const cancel = page.getByRole("dialog").getByRole("button", { name: translate("ds.cancel") });

    await page.keyboard.press("Escape");
    await expect.poll(() => ok.count()).toBe(1);
    expect(await escapes()).toEqual([]);
    await page.keyboard.press("Escape");
    await expect.poll(() => ok.count()).toBe(0);

    await page.keyboard.press("Escape");
    await expect.poll(() => ok.count()).toBe(1);
    await cancel.click();
    await expect.poll(() => ok.count()).toBe(0);

    await page.keyboard.press("Escape");
    await expect.poll(() => ok.count()).toBe(1);
    // Only the Escape that closed the question went past the root.
    expect(await escapes()).toEqual([true]);
    await ok.click();
    await expect.poll(async () => screens(await recorded())).toEqual(["screen home", "screen login"]);
    expect((await recorded()).sent.filter((s) => s.m === "logout").length).toBe(1);
    await page.close();
  }, 90_000);

  it("sign-out takes the announcements off the screen and clears the badge", async () => {
    const { page, recorded } = await openPage(t.context, {
      hello: { link: "1.4" },
      core: core([PASSWORD], { tryAuth: { ok: { username: "Steve" } } }),
    });
    await page.goto(t.served.url);
    await expect.poll(async () => screens(await recorded()), { timeout: slow(10_000) }).toEqual(["screen home"]);
    await page.evaluate(() =>
      (window as unknown as { __HV_MOCK__: { emit(e: string, p: unknown): void } }).__HV_MOCK__.emit("core", {
        ev: "adminNotice",
        d: { kind: "info", title: "Вайп в субботу", where: "window" },
      }),
    );
    await page.getByText("Вайп в субботу").waitFor();
    const badges = async () => (await recorded()).calls.filter((c) => c.cmd === "set_badge").map((c) => c.args.count);
    await expect.poll(badges).toEqual([1]);
    await page.keyboard.press("Escape");
    await page.getByRole("button", { name: translate("logout.ok") }).click();
    await expect.poll(async () => screens(await recorded())).toEqual(["screen home", "screen login"]);
    await expect.poll(() => page.getByText("Вайп в субботу").count()).toBe(0);
    expect((await badges()).at(-1)).toBe(0);
    await page.close();
  });

  it("shows no notice once the player agreed to sign out, in the farewell or on the sign-in screen", async () => {
    const title = "Турнир начинается";
    // A browser of its own: the test's clock belongs to the browser's context.
    const own = await openBrowser();
    onTestFinished(() => own.close());
    const { page, recorded } = await openPage(own.context, {
      hello: { link: "1.4" },
      core: core([PASSWORD], {
        tryAuth: { ok: { username: "Steve" } },
        // Due 15 minutes after the bundle: its moment comes while the core is busy signing out.
        "info.all": { ok: { notices: [{ id: "cup", title, where: "window", delaySeconds: 900 }] } as never },
        logout: { ok: null, delayMs: 1_200_000 },
      }),
    });
    await page.clock.install();
    await page.goto(t.served.url);
    await expect.poll(async () => screens(await recorded()), { timeout: slow(10_000) }).toEqual(["screen home"]);
    await expect.poll(async () => (await recorded()).sent.filter((s) => s.m === "info.all").length).toBe(1);
    await page.keyboard.press("Escape");
    await page.getByRole("button", { name: translate("logout.ok") }).click();
    await expect.poll(async () => (await recorded()).sent.filter((s) => s.m === "logout").length).toBe(1);
    // The notice's timer would fire within this jump.
    await page.clock.fastForward(960_000);
    const notices = async () => (await recorded()).logs.filter((l) => l.startsWith("notice "));
    expect(await notices()).toEqual([]);
    await page.clock.fastForward(300_000);
    await expect.poll(async () => screens(await recorded())).toEqual(["screen home", "screen login"]);
    expect(await page.getByText(title).count()).toBe(0);
    expect(await notices()).toEqual([]);
    await page.close();
  });

  it("the core's logout push shows the login screen without asking", async () => {
    const { page, recorded } = await openPage(t.context, {
      hello: { link: "1.4" },
      core: core([PASSWORD], { tryAuth: { ok: { username: "Steve" } } }),
    });
    await page.goto(t.served.url);
    await expect.poll(async () => screens(await recorded()), { timeout: slow(10_000) }).toEqual(["screen home"]);
    await page.evaluate(() =>
      (window as unknown as { __HV_MOCK__: { emit(e: string, p: unknown): void } }).__HV_MOCK__.emit("core", { ev: "logout", d: null }),
    );
    await expect.poll(async () => screens(await recorded())).toEqual(["screen home", "screen login"]);
    expect(await page.getByRole("button", { name: translate("logout.ok") }).count()).toBe(0);
    await page.close();
  });
});

describe("the frieze over the sign-in panel", () => {
  it("sparkles on glint elements it keeps, lit only while they run", async () => {
    const { page, problems } = await openPage(t.context, { hello: { link: "1.4" }, core: core([PASSWORD]) });
    await openLogin(page);
    const top = page.locator(".login-top");
    await expect.poll(() => top.locator(".glint").count(), { timeout: slow(5000) }).toBeGreaterThan(0);
    // Watch the frieze for a few glint rounds: nothing taken down, and every glint element seen
    // both lit and, between runs, unlit with its rune at rest.
    await top.evaluate((f) => {
      const w = window as unknown as { glintLog: { removed: number; states: Set<string> } };
      w.glintLog = { removed: 0, states: new Set() };
      new MutationObserver((rs) => rs.forEach((r) => (w.glintLog.removed += r.removedNodes.length))).observe(f, { childList: true });
      const look = () => {
        f.querySelectorAll<HTMLElement>(".glint").forEach((g, i) => {
          const rune = g.firstElementChild as HTMLElement;
          w.glintLog.states.add(`${i}:${g.dataset.light ?? "-"}:${rune.style.opacity === "0" ? "0" : "+"}`);
        });
        requestAnimationFrame(look);
      };
      look();
    });
    const read = () =>
      page.evaluate(() => {
        const w = window as unknown as { glintLog: { removed: number; states: Set<string> } };
        return { removed: w.glintLog.removed, states: [...w.glintLog.states] };
      });
    // What must never happen is watched for six seconds at least; the glint seen lit and at rest
    // may take longer on a busy machine.
    const watched = page.waitForTimeout(6000);
    await expect.poll(async () => (await read()).states, { timeout: slow(6000) }).toContain("0:2:+");
    await expect.poll(async () => (await read()).states, { timeout: slow(6000) }).toContain("0:-:0");
    await watched;
    const log = await read();
    expect(log.removed).toBe(0);
    expect(log.states).toContain("0:2:+");
    expect(log.states).toContain("0:-:0");
    // An unlit glint never shows its rune.
    expect(log.states.filter((s) => s.endsWith(":-:+"))).toEqual([]);
    expect(await top.locator(".glint").count()).toBeLessThanOrEqual(15);
    expect(problems).toEqual([]);
    await page.close();
  });
});
