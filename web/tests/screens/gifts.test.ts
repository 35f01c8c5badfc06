// The gift buttons over the mocked shell: one gift of every state with its label, the toast of a
// toast gift, a claim that turns its button into "claimed" with the success toast, and a gift
// that waits for the e-mail opening the e-mail window without a claim. Screenshot of the list.
import { join } from "node:path";
import type { Page } from "playwright-core";
import { expect, it } from "vitest";
import { atRest, openPage } from "./support/browser";
import { slow } from "./support/slowdown";
import { SHOTS, useTestPage } from "./support/test-page";

const t = useTestPage("gifts");
const MIN = 60_000;
const H = 60 * MIN;
// A 1 x 1 picture.
const PICTURE = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP4/5+hHgAHggJ/PchI7wAAAABJRU5ErkJggg==";

// `now` is the cabinet's clock when the list is made, a little before the page reads it.
function giftList(now: number, chest: string) {
  const at = (ms: number) => new Date(now + ms).toISOString();
  const gifts = [
    { id: "chest", title: "Daily chest", text: "Every day", gives: "3 keys", image: "https://cab.example/chest.png", where: ["launcher_toast", "launcher_account"], state: chest },
    { id: "vote", title: "Vote", button: "Vote now", where: ["launcher_account"], state: "available" },
    { id: "welcome", title: "Welcome", where: ["launcher_account"], state: "claimed" },
    { id: "soon", title: "Weekly", where: ["launcher_account"], state: "cooldown", nextAt: at(3 * MIN - 20_000) },
    { id: "hours", title: "Season", where: ["launcher_account"], state: "cooldown", nextAt: at(30 * H - 20_000) },
    { id: "days", title: "Anniversary", where: ["launcher_account"], state: "cooldown", nextAt: at(50 * H) },
    { id: "mail", title: "For the e-mail", where: ["launcher_account"], state: "locked", why: "email" },
    { id: "gone", title: "Limited", where: ["launcher_account"], state: "locked", why: "sold_out", message: "All gone" },
  ];
  return { ok: { ok: true, value: { now: new Date(now).toISOString(), gifts } } };
}

async function opened() {
  const now = Date.now();
  const o = await openPage(t.context, {
    hello: { hello: "t", link: "standin 1.0", launcher: "5.7.0", java: "17" },
    core: {
      // The cabinet sends its clock as date text; the protocol's type has it as a number.
      "lk.gifts": [giftList(now, "available"), giftList(now, "claimed")] as never,
      "lk.image": { ok: PICTURE },
      "lk.giftClaim": { ok: { ok: true, value: { state: "claimed", message: "Chest opened", given: ["3 keys", "1 cake"] } }, delayMs: 400 },
    },
  });
  await o.page.goto(t.served.url);
  await o.page.waitForFunction(() => document.documentElement.dataset.ready === "1");
  await o.page.waitForSelector("[data-row=gone]");
  return o;
}

const button = (page: Page, id: string) => page.locator(`[data-gift="${id}"] button`);
const claims = (page: Page) =>
  page.evaluate(() => (window as unknown as { __HV_MOCK__: { sent: Array<{ m: string }> } }).__HV_MOCK__.sent.filter((r) => r.m === "lk.giftClaim").length);

it("draws a button for every state, a toast for the toast gift, and claims", async () => {
  const { page, problems } = await opened();
  const expected: Array<[string, RegExp, boolean]> = [
    ["chest", /^(Забрать|Claim)$/, true],
    ["vote", /^Vote now$/, true],
    ["welcome", /^(Получено|Claimed)$/, false],
    ["soon", /^(Через 3 мин|In 3 min)$/, false],
    ["hours", /^(Через 30 ч|In 30 h)$/, false],
    ["days", /^(Через 3 дн\.|In 3 d)$/, false],
    ["mail", /^(Подтверди почту|Confirm email)$/, true],
    ["gone", /^(Недоступно|Unavailable)$/, false],
  ];
  for (const [id, label, enabled] of expected) {
    expect((await button(page, id).textContent())?.trim(), id).toMatch(label);
    expect(await button(page, id).isEnabled(), id).toBe(enabled);
  }
  expect(await button(page, "welcome").locator(".lead").count()).toBe(1);
  expect(await button(page, "gone").getAttribute("title")).toBe("All gone");
  await page.waitForSelector("[data-row=chest] img");
  expect(await page.locator("[data-row=chest] img").getAttribute("src")).toBe(PICTURE);

  const toast = page.locator("[data-toast]");
  await expect.poll(() => toast.count()).toBe(1);
  expect(await toast.textContent()).toContain("Every day — 3 keys");
  // The list and its toast at rest for their pictures: the toast dissolved in, the pictures loaded, the animations ended.
  await page.waitForFunction(() => !document.querySelector("[data-toast][data-mk]"), null, { timeout: slow(3000) });
  await atRest(page, "html", true);
  await page.locator(".gifts").screenshot({ path: join(SHOTS, "gifts-states.png") });
  await page.screenshot({ path: join(SHOTS, "gifts-page.png") });

  await button(page, "mail").click();
  await page.waitForSelector("[data-testid=mail-win]");
  expect(await claims(page)).toBe(0);

  await button(page, "chest").click();
  await expect.poll(() => button(page, "chest").getAttribute("aria-busy")).toBe("true");
  await expect.poll(() => button(page, "chest").textContent()).toMatch(/Получено|Claimed/);
  expect(await claims(page)).toBe(1);
  await expect.poll(() => page.locator("[data-toast]").allTextContents()).toEqual([expect.stringContaining("Chest opened")]);
  expect(await page.locator("[data-toast]").textContent()).toContain("3 keys, 1 cake");
  expect(problems).toEqual([]);
  await page.close();
});

it("a sign-out takes the gifts and their toasts away", async () => {
  const { page, problems } = await opened();
  await expect.poll(() => page.locator("[data-toast]").count()).toBe(1);
  await page.evaluate(() => (window as unknown as { __gifts: { stop(): void } }).__gifts.stop());
  await expect.poll(() => page.locator("[data-row]").count()).toBe(0);
  await expect.poll(() => page.locator("[data-toast]").count()).toBe(0);
  expect(problems).toEqual([]);
  await page.close();
});
