// The registration and reset panel at the window sizes the shell allows, in the built page: every
// control of the panel, with every message shown, is reached with the mouse wheel over the panel
// (it fits, or the room between the friezes scrolls) and answers a pointer at its centre; the back
// link is clicked with the mouse. The whole panel at each size is saved under HV_SHOTS.
import { join } from "node:path";
import type { Locator, Page } from "playwright-core";
import { expect, it } from "vitest";
import { translate } from "../../src/lib/i18n/messages";
import type { InitAnswer } from "../../src/lib/protocol";
import { atRest, openPage } from "./support/browser";
import { slow } from "./support/slowdown";
import { SHOTS, useBuiltPage } from "./support/test-page";

const t = useBuiltPage();

const PASSWORD = { name: "std", visible: true, displayName: "", features: ["hvregister"], steps: [{ type: "password" }] };
const POW = { ok: true, pow: { token: "tok-1", salt: "s4lt", bits: 16 }, registration: { launcher: true }, links: { rules: "https://h.example/rules" } };
const INIT: InitAnswer = { methods: [PASSWORD], config: {}, offline: false, selected: "std" };

/** The room between the sign-in screen's two friezes, where the emblem and the panel are shown. */
async function roomOf(page: Page) {
  const top = (await page.locator("section.login .login-top").boundingBox())!;
  const bottom = (await page.locator("section.login .login-bottom").boundingBox())!;
  return { x: top.x, y: top.y + top.height, width: top.width, height: bottom.y - (top.y + top.height) };
}

/** Waits until the room between the friezes has stopped scrolling (a wheel may scroll smoothly). */
async function scrollSettled(page: Page) {
  await page.waitForFunction(
    () =>
      new Promise<boolean>((done) => {
        const box = document.querySelector("[data-testid=login-middle]");
        const at = box?.scrollTop ?? 0;
        requestAnimationFrame(() => requestAnimationFrame(() => done((box?.scrollTop ?? 0) === at)));
      }),
    null,
    { timeout: slow(5000) },
  );
}

/**
 * Turns the wheel over the panel until `control` lies whole within the room between the friezes,
 * and answers the point at its centre, where the control itself must take the pointer.
 */
async function reach(page: Page, control: Locator, what: string): Promise<{ x: number; y: number }> {
  const room = await roomOf(page);
  for (let turn = 0; ; turn++) {
    const box = (await control.boundingBox())!;
    if (box.y >= room.y && box.y + box.height <= room.y + room.height) {
      const at = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
      const hit = await control.evaluate((el, p) => {
        const got = document.elementFromPoint(p.x, p.y);
        return !!got && (el === got || el.contains(got) || (el instanceof HTMLInputElement && el.labels?.[0]?.contains(got) === true));
      }, at);
      expect(hit, `${what} takes the pointer`).toBe(true);
      return at;
    }
    expect(turn, `${what} is out of reach: ${JSON.stringify(box)} outside ${JSON.stringify(room)}`).toBeLessThan(30);
    await page.mouse.move(room.x + room.width / 2, room.y + room.height / 2);
    await page.mouse.wheel(0, box.y < room.y ? -120 : 120);
    await scrollSettled(page);
  }
}

/** Every control of the panel in its order, each reached in turn; then the first again and the back link clicked. */
async function everyControlReached(page: Page, name: string) {
  const panel = page.getByTestId("reg-panel");
  const controls = panel.locator("input, button, a");
  const n = await controls.count();
  expect(n).toBeGreaterThan(3);
  for (let i = 0; i < n; i++) {
    const c = controls.nth(i);
    if (!(await c.isVisible())) continue;
    await reach(page, c, `${name}: control ${i} (${await c.evaluate((el) => el.outerHTML.slice(0, 80))})`);
  }
  await reach(page, controls.first(), `${name}: the first control again`);
  const back = page.getByRole("button", { name: translate("reg.back") });
  const at = await reach(page, back, `${name}: the back link`);
  await page.screenshot({ path: join(SHOTS, `register-fit-${name}.png`) });
  await page.mouse.click(at.x, at.y);
  await expect.poll(() => panel.count()).toBe(0);
}

// The default window on a large screen, the compact scale of a smaller one, and the two sizes that
// leave the page the fewest logical pixels of height (360, at a pixel of 2 and of 3).
it.each([
  [1280, 750],
  [1229, 691],
  [1280, 720],
  [1920, 1080],
])("every control of the registration and reset panel can be reached at %ix%i", async (width, height) => {
  const { page, problems } = await openPage(t.context, {
    hello: { link: "1.4" },
    core: {
      sysinfo: { ok: {} },
      resume: { ok: {} },
      init: { ok: INIT },
      "info.links": { ok: {} },
      dirs: { ok: { updatesDir: "/c", defaultUpdatesDir: "/c", old: null, free: 1 } },
      tryAuth: { err: "auth.require" },
      perm: { ok: false },
      profiles: { ok: [] },
      "reg.challenge": { ok: POW },
      "reg.check": { ok: {} },
      "reset.start": { ok: { ok: true } },
    },
  });
  await page.setViewportSize({ width, height });
  await page.goto(t.served.url);
  await page.locator("section.login form").first().waitFor({ timeout: slow(10_000) });

  // The registration form after an empty submit: every field with its message, the agreement's too.
  await page.getByRole("link", { name: translate("login.register") }).click();
  await page.getByRole("button", { name: translate("reg.submit") }).click();
  await expect.poll(() => page.getByText(translate("reg.agreeNeed")).count()).toBe(1);
  await atRest(page, "section.login");
  await everyControlReached(page, `register-${width}x${height}`);

  // The reset's code step after an empty submit.
  await page.getByRole("link", { name: translate("login.forgot") }).click();
  await page.getByLabel(translate("reset.who")).fill("rook_42");
  await page.getByRole("button", { name: translate("reset.send") }).click();
  await expect.poll(() => page.getByTestId("reg-panel").getAttribute("data-step")).toBe("code");
  await page.getByRole("button", { name: translate("reset.submit") }).click();
  await expect.poll(() => page.getByText(translate("mail.codeEmpty")).count()).toBe(1);
  await atRest(page, "section.login");
  await everyControlReached(page, `reset-${width}x${height}`);
  expect(problems).toEqual([]);
  await page.close();
});
