// The home screen's foot over the mocked shell: reminder pages of every kind, the news strip with
// as many items as fit, the ways a news item opens (window, Ctrl+click, middle click) with the
// root's input policies installed, and the full news window with its blocks. Screenshots of both.
import { join } from "node:path";
import type { Page } from "playwright-core";
import { expect, it } from "vitest";
import { openBrowser, openPage, waitForCall, type Recorded } from "./support/browser";
import { SHOTS, useTestPage } from "./support/test-page";
import { slow } from "./support/slowdown";

const t = useTestPage("home-foot");
const inDays = (n: number) => new Date(Date.now() + n * 86_400_000).toISOString().slice(0, 10);

const PROFILES = [
  { uuid: "u-ash", name: "Пепельные земли", version: "1.20.1", address: "a.example:25565" },
  { uuid: "u-sky", name: "SkyBlock Classic", version: "1.16.5", address: "s.example:25565" },
];
const NEWS = [
  { id: 1, title: "Зимний ивент", text: "Снежные битвы на всех серверах. ".repeat(6), date: "2026-12-12", url: "https://halvoren.example/news/1", server: "u-ash" },
  { id: 2, title: "Обновление SkyBlock", text: "Новые острова.", date: "2026-12-10", url: "https://halvoren.example/news/2", server: "skyblock classic" },
  { id: 3, title: "Без ссылки", text: "Короткая новость.", date: "2026-12-08", server: "нет такого" },
  { id: 4, title: "Четвёртая", text: "Текст.", date: "2026-12-01" },
];
const STATE = {
  profiles: PROFILES,
  stats: [{ profileUUID: "u-sky", wipeDate: inDays(12) }, { profileUUID: "u-ash", wipeDate: inDays(90) }],
  news: NEWS,
  newsFailed: false,
  reminders: [
    { kind: "alert", title: "Сбой авторизации", text: "Чиним, подождите.", url: "https://status.example/" },
    { kind: "warn", title: "Обновите Java", text: "Старая версия.", button: "Как?", url: "https://halvoren.example/java" },
    { kind: "gift", title: "Подарок", text: "Забери в кабинете." },
  ],
  config: { voteURL: "https://halvoren.example/vote" },
  mail: { email: "m@example.org", verified: false, resendInSec: 0 },
};
const FULL = {
  blocks: [
    { k: "h", runs: [{ t: "Снежные битвы", b: true }] },
    { k: "p", runs: [{ t: "Правила на https://halvoren.example/rules. Удачи, " }, { t: "жми", i: true }, { t: " сюда", href: "https://halvoren.example/go", u: true }] },
    { k: "li", runs: [{ t: "снежки" }] },
    { k: "li", runs: [{ t: "<b>крепости</b>" }] },
    { k: "p", runs: [{ t: "Конец." }] },
  ],
};

async function opened(full: unknown = [{ ok: FULL }]) {
  const o = await openPage(t.context, {
    hello: { hello: "t", link: "standin 1.0", launcher: "5.7.0", java: "17" },
    core: { "info.full": full as never },
  });
  await o.page.goto(t.served.url);
  await o.page.waitForFunction(() => document.documentElement.dataset.ready === "1");
  await o.page.evaluate((s) => (window as unknown as { __foot: { setup(s: unknown): void } }).__foot.setup(s), STATE);
  await o.page.waitForSelector("[data-news]");
  return o;
}

const urls = async (recorded: () => Promise<Recorded>) =>
  (await recorded()).calls.filter((c) => c.cmd === "open_url").map((c) => c.args.url);
const win = (page: Page) => page.evaluate(() => (window as unknown as { __foot: { win(): unknown } }).__foot.win());

it("shows the reminder pages in order and as many news items as the strip holds", async () => {
  const { page, problems } = await opened();
  const foot = page.locator("[data-home-foot]");
  // gifts none; e-mail, vote, the wipe of SkyBlock (12 days), then the core's three.
  await expect.poll(() => foot.locator(".rem .pip").count()).toBe(6);
  expect(await foot.locator("[data-rem]").first().getAttribute("data-rem")).toBe("info");
  const per = Number(await page.locator("[data-news-per-page]").getAttribute("data-news-per-page"));
  expect(per).toBeGreaterThanOrEqual(1);
  expect(await foot.locator("[data-news]").count()).toBe(Math.min(per, NEWS.length));
  const strip = (await page.locator(".news").boundingBox())!;
  const last = (await foot.locator("[data-news]").last().boundingBox())!;
  expect(last.x + last.width).toBeLessThanOrEqual(strip.x + strip.width + 1);
  // The long text shows whole lines only, and fewer than it has.
  const lines = await foot.locator("[data-news='1'] .text").evaluate((el) => {
    const line = parseFloat(getComputedStyle(el).lineHeight);
    return { shown: el.clientHeight / line, all: el.scrollHeight / line };
  });
  expect(lines.shown).toBeGreaterThanOrEqual(1);
  expect(Math.abs(lines.shown - Math.round(lines.shown))).toBeLessThan(0.05);
  expect(lines.all).toBeGreaterThan(lines.shown);
  await foot.screenshot({ path: join(SHOTS, "home-foot.png") });

  // Every pip keeps its own time bar through the turns, empty unless its page is shown: a bar
  // made anew at each turn would leave a box behind in WebKitGTK every time.
  await page.evaluate(() => ((window as unknown as { __bars: Element[] }).__bars = [...document.querySelectorAll(".rem .pip .bar")]));
  // The wipe page names the server and the days without the word in front.
  await page.locator(".rem .pip").nth(2).click();
  await expect
    .poll(() => page.evaluate(() => [...document.querySelectorAll<HTMLElement>(".rem .pip .bar")].map((b) => b.offsetWidth > 0)))
    .toEqual([false, false, true, false, false, false]);
  expect(await page.evaluate(() => [...document.querySelectorAll(".rem .pip .bar")].every((b, i) => b === (window as unknown as { __bars: Element[] }).__bars[i]))).toBe(true);
  await expect.poll(() => foot.locator(".rem [data-rem=event] .title").textContent()).toMatch(/SkyBlock Classic через 12 дн\./);
  // A turn is ignored while the last one still dissolves.
  await page.waitForFunction(() => !document.querySelector(".rem .cbox.leaving"));
  await page.locator(".rem .pip").nth(3).click();
  await expect.poll(() => foot.locator(".rem [data-rem=alert] .title").textContent()).toBe("Сбой авторизации");
  await page.waitForFunction(() => !document.querySelector(".rem .cbox.leaving"), undefined, { timeout: slow(5000) });
  await foot.locator(".rem").screenshot({ path: join(SHOTS, "home-reminder-alert.png") });
  expect(problems).toEqual([]);
  await page.close();
});

it("opens a news item's address on Ctrl+click and middle click, and its window on a plain click", async () => {
  const { page, recorded, problems } = await opened();
  const first = page.locator("[data-news='1']");
  await first.click({ modifiers: ["Control"] });
  await waitForCall(page, "open_url");
  expect(await urls(recorded)).toEqual(["https://halvoren.example/news/1"]);
  expect(await win(page)).toBeNull();

  await first.click({ button: "middle" });
  await waitForCall(page, "open_url", 2);
  expect(await urls(recorded)).toEqual(["https://halvoren.example/news/1", "https://halvoren.example/news/1"]);
  expect(await win(page)).toBeNull();

  await first.click();
  await page.waitForSelector(".news-win [data-news-full] h3");
  expect(await win(page)).toEqual({ kind: "news", uuid: "1" });
  const sent = (await recorded()).sent.filter((s) => s.m === "info.full");
  expect(sent.map((s) => s.p)).toEqual([{ id: 1 }]);
  expect(problems).toEqual([]);
  await page.close();
});

it("draws the full news item's blocks, links and styles as text", async () => {
  const { page, recorded, problems } = await opened([{ err: "boom" }, { ok: FULL }]);
  await page.locator("[data-news='1']").click();
  await page.waitForSelector("[data-full-state=failed]");
  await page.locator("[data-full-state=failed] button").click();
  const full = page.locator(".news-win [data-news-full]");
  await full.locator("h3").waitFor();
  expect(await full.locator("h3 .b").textContent()).toBe("Снежные битвы");
  expect(await full.locator("ul").count()).toBe(1);
  expect(await full.locator("ul > li").count()).toBe(2);
  expect(await full.locator("b").count()).toBe(0);
  expect(await full.locator("li").nth(1).textContent()).toBe("<b>крепости</b>");
  const links = full.locator("a.lnk");
  expect(await links.allTextContents()).toEqual(["https://halvoren.example/rules", " сюда"]);
  expect(await full.locator(".u a.lnk").count()).toBe(1);
  expect(await full.locator(".i").textContent()).toBe("жми");
  await page.locator(".news-win").screenshot({ path: join(SHOTS, "home-news-window.png") });

  await links.first().click();
  await waitForCall(page, "open_url");
  expect(await urls(recorded)).toEqual(["https://halvoren.example/rules"]);
  expect(page.url()).toBe(t.served.url);
  await page.locator(".news-win .dlg-foot button", { hasText: "Читать на сайте" }).click();
  await waitForCall(page, "open_url", 2);
  expect((await urls(recorded))[1]).toBe("https://halvoren.example/news/1");
  expect(problems).toEqual([]);
  await page.close();
});

it("shows the news states, with a retry only while online", async () => {
  const { page, recorded, problems } = await opened();
  const set = (s: Record<string, unknown>) => page.evaluate((x) => (window as unknown as { __foot: { setup(s: unknown): void } }).__foot.setup(x), s);
  const state = () => page.locator("[data-news-state]").getAttribute("data-news-state");
  await set({ news: null });
  await expect.poll(state).toBe("loading");
  await set({ news: [] });
  await expect.poll(state).toBe("none");
  await set({ news: NEWS, newsFailed: true });
  await expect.poll(state).toBe("failed");
  await page.locator("[data-news-state=failed] button").click();
  await expect.poll(async () => (await recorded()).sent.filter((s) => s.m === "info.all").length).toBe(1);
  await set({ news: NEWS, newsFailed: false, offline: true });
  await expect.poll(state).toBe("failed");
  expect(await page.locator("[data-news-state=failed] button").count()).toBe(0);
  // Offline, the e-mail and vote pages go; the wipe and the core's three stay.
  expect(await page.locator(".rem .pip").count()).toBe(4);
  expect(problems).toEqual([]);
  await page.close();
});

it("puts a gift for the reminders first, and shows a description in paragraphs", async () => {
  const { page, problems } = await opened();
  await page.evaluate(
    ([s, g]) => (window as unknown as { __foot: { setup(s: unknown, g: unknown): void } }).__foot.setup(s, g),
    [{ profiles: [{ ...PROFILES[0], description: "Первый абзац.\r\n\r\n\r\nВторой\r\nв две строки.\n \nhttps://not.a.link/ <b>x</b>" }, PROFILES[1]] }, [
      { id: "g1", title: "Сундук", text: "Забери", gives: "100 монет", where: ["launcher_reminder"], kind: "event" },
      { id: "g2", title: "Не здесь", where: ["launcher_toast"] },
    ]] as const,
  );
  await expect.poll(() => page.locator(".rem .pip").count()).toBe(7);
  const first = page.locator("[data-rem]").first();
  expect(await first.getAttribute("data-rem")).toBe("event");
  expect(await first.locator(".title").textContent()).toBe("Сундук");
  expect(await first.locator(".text").textContent()).toBe("Забери — 100 монет");

  await page.evaluate(() => (window as unknown as { __foot: { open(k: string, u: string): void } }).__foot.open("desc", "u-ash"));
  const desc = page.locator(".desc-win");
  await desc.locator("[data-desc] p").first().waitFor();
  expect(await desc.locator("h2").textContent()).toBe("Пепельные земли");
  expect(await desc.locator(".sub").textContent()).toBe("1.20.1");
  expect(await desc.locator("[data-desc] p").allTextContents()).toEqual(["Первый абзац.", "Второй\nв две строки.", "https://not.a.link/ <b>x</b>"]);
  expect(await desc.locator("[data-desc] b, [data-desc] a").count()).toBe(0);
  expect(await desc.locator("[data-crest] img, [data-crest] svg").count()).toBe(1);
  await desc.screenshot({ path: join(SHOTS, "home-desc-window.png") });
  expect(problems).toEqual([]);
  await page.close();
});
