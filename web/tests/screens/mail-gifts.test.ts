// The e-mail confirmation and the gifts together, in the built page over the mocked shell: the
// countdowns read right after the list arrives, a confirmation (from a gift's e-mail window or in
// the registration's e-mail step) that updates the gifts and the home screen's reminder at once,
// and the e-mail window's resend wait, which counts from when the core named it.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { translate } from "../../src/lib/i18n/messages";
import type { InitAnswer } from "../../src/lib/protocol";
import { openPage, type Recorded, type Scenario } from "./support/browser";
import { slow } from "./support/slowdown";
import { useBuiltPage } from "./support/test-page";

const t = useBuiltPage();

const MIN = 60_000;
const H = 60 * MIN;
const PASSWORD = { name: "std", visible: true, displayName: "", features: ["hvregister"], steps: [{ type: "password" }] };
const POW = { ok: true, pow: { token: "tok-1", salt: "s4lt", bits: 16 }, registration: { launcher: true } };
const INIT: InitAnswer = { methods: [PASSWORD], config: {}, offline: false, selected: "std" };
const MAIL_GIFT = { id: "mail", title: "For the e-mail", where: ["launcher_account"] };

/** The cabinet's answer to "lk.gifts" at its time `now`, sent as date text (the protocol's type has a number). */
const listed = (now: number, gifts: unknown[]) => ({ ok: { ok: true, value: { now: new Date(now).toISOString() as never, gifts } } });

function scenario(signedIn: boolean, core: Scenario["core"]): Scenario {
  return {
    hello: { link: "1.4" },
    core: {
      sysinfo: { ok: {} },
      resume: { ok: {} },
      init: { ok: INIT },
      "info.links": { ok: {} },
      dirs: { ok: { updatesDir: "/c", defaultUpdatesDir: "/c", old: null, free: 1 } },
      tryAuth: signedIn ? { ok: { username: "Mira" } } : { err: "auth.require" },
      perm: { ok: false },
      profiles: { ok: [] },
      skin: { err: "error" },
      "reg.challenge": { ok: POW },
      "reg.check": { ok: {} },
      ...core,
    },
  };
}

const mock = (page: Page) => page.evaluate(() => (window as unknown as { __HV_MOCK__: Recorded }).__HV_MOCK__);
const asked = async (page: Page, m: string) => (await mock(page)).sent.filter((s) => s.m === m).length;
const giftButton = (page: Page, id: string) => page.locator(`[data-gift-row="${id}"] [data-gift] button`);
const mailReminder = (page: Page) => page.locator("[data-rem]").filter({ hasText: translate("rem.mail") });

async function home(page: Page) {
  await page.waitForFunction(() => (window as unknown as { __HV_MOCK__: Recorded }).__HV_MOCK__.logs.includes("screen home"), null, {
    timeout: slow(15_000),
  });
}

async function toAccount(page: Page) {
  await page.locator("[data-testid=account]").click();
  await page.locator("[data-testid=account-screen]").waitFor({ timeout: slow(30_000) });
}

async function toHome(page: Page) {
  await page.locator(".topnav [data-tab=home]").click();
  await page.locator("[data-home]").waitFor({ timeout: slow(30_000) });
}

async function typeCode(page: Page, digits: string) {
  await page.keyboard.type(digits, { delay: 20 });
}

describe("gift countdowns", () => {
  it("read whole right after the list arrives, however long the answer took", async () => {
    // Each cooldown ends exactly its length after the cabinet's clock in the answer; the answer
    // takes a while, and a countdown read against the time the list was asked for would show one
    // unit more.
    const now = Date.now();
    const at = (ms: number) => new Date(now + ms).toISOString();
    const cooling = (id: string, ms: number) => ({ id, title: id, where: ["launcher_account"], state: "cooldown", nextAt: at(ms) });
    const { page, problems } = await openPage(
      t.context,
      scenario(true, {
        "lk.gifts": { ...listed(now, [cooling("day", 24 * H), cooling("week", 168 * H), cooling("minutes", 3 * MIN)]), delayMs: 800 },
      }),
    );
    await page.goto(t.served.url);
    await home(page);
    await toAccount(page);
    const expected: Array<[string, string]> = [
      ["day", translate("gift.inH", { n: 24 })],
      ["week", translate("gift.inD", { n: 7 })],
      ["minutes", translate("gift.inM", { n: 3 })],
    ];
    for (const [id, label] of expected) await expect.poll(() => giftButton(page, id).textContent().then((t) => t?.trim()), { timeout: slow(5000) }).toBe(label);
    expect(problems).toEqual([]);
    await page.close();
  });
});

describe("a confirmed e-mail", () => {
  // Both ways to confirm end on the account screen with the gift that waited for the address, and
  // on the home screen whose reminder asked for it; the cabinet unlocks the gift at its next list.
  const ways: Array<[string, boolean, (page: Page) => Promise<void>]> = [
    [
      "from the gift's e-mail window",
      true,
      async (page) => {
        await home(page);
        await expect.poll(() => mailReminder(page).count(), { timeout: slow(10_000) }).toBe(1);
        await toAccount(page);
        await expect.poll(() => giftButton(page, "mail").textContent().then((t) => t?.trim()), { timeout: slow(5000) }).toBe(translate("gift.mail"));
        await giftButton(page, "mail").click();
        const win = page.getByTestId("mail-window");
        await win.waitFor({ timeout: slow(5000) });
        await page.locator(".dc input").first().click();
        await typeCode(page, "123456");
        await expect.poll(() => win.count(), { timeout: slow(5000) }).toBe(0);
      },
    ],
    [
      "in the registration's e-mail step",
      false,
      async (page) => {
        await page.locator("section.login form").first().waitFor({ timeout: slow(10_000) });
        await page.getByRole("link", { name: translate("login.register") }).click();
        await page.getByLabel(translate("reg.nick")).fill("Rook_42");
        await page.getByLabel(translate("reg.mail")).fill("rook@halvoren.example");
        await page.locator("input[name=password]").fill("granite-tower-9");
        await page.locator("input[name=password2]").fill("granite-tower-9");
        await page.locator("input[name=agree]").check();
        await page.getByRole("button", { name: translate("reg.submit") }).click();
        await expect.poll(() => page.getByTestId("reg-panel").getAttribute("data-step"), { timeout: slow(5000) }).toBe("mail");
        // The gifts of the new account were listed with the sign-in, before the address was confirmed.
        await expect.poll(() => asked(page, "lk.gifts")).toBe(1);
        await page.locator(".dc input").first().click();
        await typeCode(page, "123456");
        await home(page);
        await toAccount(page);
      },
    ],
  ];
  it.each(ways)("%s unlocks the gift and takes the reminder away at once", async (_name, signedIn, confirm) => {
    const now = Date.now();
    const { page, problems } = await openPage(
      t.context,
      scenario(signedIn, {
        "reg.submit": { ok: { ok: true, user: { nick: "Rook_42" }, email: { to: "rook@halvoren.example" }, ticket: "tk-1" } },
        auth: { ok: { username: "Rook_42" } },
        "lk.email": { ok: { email: "rook@halvoren.example", verified: false } },
        "lk.emailCode": { ok: { ok: true, value: { rewards: 0 } } },
        "lk.gifts": [listed(now, [{ ...MAIL_GIFT, state: "locked", why: "email" }]), listed(now, [{ ...MAIL_GIFT, state: "available" }])],
      }),
    );
    await page.goto(t.served.url);
    await confirm(page);
    await expect.poll(() => giftButton(page, "mail").textContent().then((t) => t?.trim()), { timeout: slow(5000) }).toBe(translate("gift.take"));
    expect(await giftButton(page, "mail").isEnabled()).toBe(true);
    await toHome(page);
    expect(await mailReminder(page).count()).toBe(0);
    expect(problems).toEqual([]);
    await page.close();
  });
});

describe("the e-mail window's resend wait", () => {
  it("is what is left of the wait the core named, not the whole of it again", async () => {
    const { page, problems } = await openPage(
      t.context,
      scenario(true, {
        // At the sign-in the core names a wait of a minute and a half.
        "lk.email": { ok: { email: "mira@halvoren.example", verified: false, resendInSec: 90 } },
        "lk.emailResend": { ok: { ok: true, value: { to: "mira@halvoren.example", resendInSec: 60 } } },
      }),
    );
    await page.clock.install();
    await page.goto(t.served.url);
    await home(page);
    const open = page.getByRole("button", { name: translate("rem.mailBtn") });
    await open.waitFor({ timeout: slow(15_000) });
    const win = page.getByTestId("mail-window");
    const resend = win.locator(".resend");
    /** The seconds the resend button still asks to wait, or 0 when it may be pressed. */
    const waitShown = async () => {
      const label = (await resend.textContent())?.trim() ?? "";
      const m = /(\d+):(\d\d)/.exec(label);
      return m ? Number(m[1]) * 60 + Number(m[2]) : (await resend.isEnabled()) ? 0 : -1;
    };

    // Two minutes later the wait is over: the window offers the resend at once.
    await page.clock.fastForward(2 * MIN);
    await open.click();
    await win.waitFor({ timeout: slow(5000) });
    expect(await waitShown()).toBe(0);

    // A resend names a new minute; the window shut and opened again 20 s later shows what is left.
    await resend.click();
    await expect.poll(waitShown).toBeGreaterThan(50);
    await page.getByRole("button", { name: translate("mail.later") }).click();
    await expect.poll(() => win.count(), { timeout: slow(5000) }).toBe(0);
    await page.clock.fastForward(20_000);
    await open.click();
    await win.waitFor({ timeout: slow(5000) });
    const left = await waitShown();
    expect(left).toBeGreaterThan(25);
    expect(left).toBeLessThanOrEqual(40);
    expect(await asked(page, "lk.emailResend")).toBe(1);
    expect(problems).toEqual([]);
    await page.close();
  });
});
