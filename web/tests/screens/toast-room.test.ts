// Where the toasts stand in the built page, signed in through the mocked shell and core: clear of
// the buttons of the cards in view on home, and, with a dialog open, each one whole in the window
// and within reach, beside the dialog when there is no room for all of them below it.
// Screenshots of both under HV_SHOTS.
import { join } from "node:path";
import type { Page } from "playwright-core";
import { expect, it } from "vitest";
import { translate } from "../../src/lib/i18n/messages";
import type { InitAnswer } from "../../src/lib/protocol";
import { openPage, type Recorded, type Scenario } from "./support/browser";
import { slow } from "./support/slowdown";
import { SHOTS, useBuiltPage } from "./support/test-page";

const t = useBuiltPage();

const INIT: InitAnswer = { methods: [{ name: "std", visible: true }], config: {}, offline: false, selected: "std" };
const PROFILES = ["Север", "Юг", "Восток", "Запад", "Пепел", "Лёд"].map((name, i) => ({
  uuid: `u${i}`,
  name,
  version: "1.20.1",
  installed: true,
  description: `О сервере ${name}.`,
}));

/** A signed-in player with the console permission and six servers; the pet away, the ribbon still. */
const scenario = (): Scenario => ({
  startHello: { link: "1.4", launcher: "5.7.0" },
  commands: {
    settings_load: { ok: { pet: false, drift: false, storageSet: true } },
    backend_log_tail: { ok: Array.from({ length: 80 }, (_, i) => `[12:00:${String(i % 60).padStart(2, "0")}] INFO core line ${i}`).join("\n") },
  },
  core: {
    sysinfo: { ok: {} },
    resume: { ok: {} },
    init: { ok: INIT },
    "info.links": { ok: {} },
    dirs: { ok: { updatesDir: "/u", defaultUpdatesDir: "/u", old: null, free: 1e10 } },
    tryAuth: { ok: { username: "Steve" } },
    perm: { ok: true },
    profiles: { ok: PROFILES },
    stats: { ok: [] },
  },
});

/** An announcement from the core: a toast that stays until it is closed. */
const announce = (page: Page, n: number) =>
  page.evaluate(
    (n) =>
      (window as unknown as { __HV_MOCK__: { emit(e: string, p: unknown): void } }).__HV_MOCK__.emit("core", {
        ev: "adminNotice",
        d: { kind: "event", title: `Объявление ${n}`, text: "Торговцы со всех серверов до конца недели на спавне." },
      }),
    n,
  );

/** Signed in and on home, its entrance over. */
async function home() {
  const opened = await openPage(t.context, scenario());
  const { page } = opened;
  await page.goto(t.served.url);
  await page.waitForFunction(() => (window as unknown as { __HV_MOCK__: Recorded }).__HV_MOCK__.logs.includes("screen home"), null, {
    timeout: slow(15_000),
  });
  await page.locator("article.card").first().waitFor();
  await page.locator("section.boot").waitFor({ state: "detached", timeout: slow(15_000) });
  return opened;
}

type Rect = { left: number; top: number; right: number; bottom: number };

/**
 * Every toast's box, whether it lies whole in the window and whether its close button is what the
 * pointer reaches at its middle, and the boxes among `others` in view that a toast covers.
 */
const toastsOver = (page: Page, others: string) =>
  page.evaluate((others) => {
    const rect = (e: Element): Rect => {
      const r = e.getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    };
    const meet = (a: Rect, b: Rect) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    const view = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
    const toasts = [...document.querySelectorAll("[data-toast]")];
    const targets = [...document.querySelectorAll(others)].map(rect).filter((r) => r.right > r.left && meet(r, view));
    return {
      count: toasts.length,
      whole: toasts.every((t) => {
        const r = rect(t);
        return r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight;
      }),
      closable: toasts.every((t) => {
        const buttons = t.querySelectorAll("button");
        const close = buttons[buttons.length - 1];
        const r = close.getBoundingClientRect();
        return close.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2));
      }),
      covered: targets.filter((r) => toasts.some((t) => meet(rect(t), r))),
      targets: targets.length,
    };
  }, others);

it("keeps the toasts clear of the buttons and main actions of the cards in view", async () => {
  const { page, problems } = await home();
  const controls = "article.card .tools button, article.card [data-main]";
  for (const n of [1, 2]) {
    await announce(page, n);
    await expect.poll(() => page.locator("[data-toast]").count()).toBe(n);
    await expect
      .poll(() => toastsOver(page, controls))
      .toMatchObject({ count: n, whole: true, closable: true, covered: [] });
  }
  expect((await toastsOver(page, controls)).targets).toBeGreaterThan(6);
  await page.screenshot({ path: join(SHOTS, "toasts-home-cards.png") });
  expect(problems).toEqual([]);
  await page.close();
}, slow(60_000));

it.each([720, 800, 1000])("shows every toast whole and within reach beside the core log's window, %i pixels high", async (height) => {
  const { page, problems } = await home();
  await page.setViewportSize({ width: 1280, height });
  await page.locator("[data-testid=account]").click();
  await page.locator("[data-topnav] [data-tab=settings]").click();
  await page.locator("[role=tab][data-tab=advanced]").click();
  await page.getByRole("button", { name: translate("set.coreLog") }).click();
  await page.locator("[data-testid=corelog]").waitFor();
  for (const n of [1, 2, 3]) await announce(page, n);
  await expect.poll(() => page.locator("[data-toast]").count()).toBe(3);
  await expect
    .poll(() => toastsOver(page, "[role=dialog]"))
    .toMatchObject({ count: 3, whole: true, closable: true, covered: [] });
  await page.screenshot({ path: join(SHOTS, `toasts-corelog-${height}.png`) });
  // Each one can be closed there.
  for (const left of [2, 1, 0]) {
    await page.locator("[data-toast]").first().getByRole("button", { name: translate("ds.closeToast") }).click();
    await expect.poll(() => page.locator("[data-toast]").count()).toBe(left);
  }
  expect(problems).toEqual([]);
  await page.close();
}, slow(60_000));
