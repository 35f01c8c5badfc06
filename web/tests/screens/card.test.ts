// Server cards over the mocked shell in the states a player meets: reachable, offline and under
// maintenance, not installed with a size, downloading, in game and crashed. A screenshot of the
// deck; a click chooses a server and a double click opens its client window; outside text stays text.
import { join } from "node:path";
import type { Page } from "playwright-core";
import { expect, it } from "vitest";
import { openPage } from "./support/browser";
import { SHOTS, useTestPage } from "./support/test-page";

const t = useTestPage("server-card");
const MB = 1024 * 1024;

const PROFILES = [
  { uuid: "u-on", name: "Ворнхольм", version: "1.20.1", address: "a:1", installed: true, description: "Старый север.\n\nСнега." },
  { uuid: "u-off", name: "Пепельные земли", version: "1.19.2", address: "b:1", installed: true },
  { uuid: "u-maint", name: "Мастерская", version: "1.20.1", address: "c:1", installed: true },
  { uuid: "u-new", name: "Grimhold <b>x</b>", version: "1.21", address: "d:1", installed: false },
  { uuid: "u-dl", name: "Дальний Предел", version: "1.20.4", address: "e:1", installed: false },
  { uuid: "u-run", name: "Сумрачный лес", version: "1.18.2", address: "f:1", installed: true },
  { uuid: "u-crash", name: "Каменный брод", version: "1.16.5", address: "g:1", installed: true },
];

const run = (over: Record<string, unknown>) => ({
  uuid: "u-dl", kind: "install", state: "dl", phase: "CLIENT", stage: "download", lines: [], step: 0, failAt: -1, total: 0, done: 0,
  speed: 0, startedAt: Date.now() - 75_000, endedAt: 0, exitCode: null, logOpen: false, armed: false, hint: null, failFile: "", ...over,
});

async function opened(game: Record<string, unknown> | null) {
  const o = await openPage(t.context, { hello: { hello: "t", link: "standin 1.0", launcher: "5.7.0", java: "17" } });
  await o.page.setViewportSize({ width: 1600, height: 1000 });
  await o.page.goto(t.served.url);
  await o.page.waitForFunction(() => document.documentElement.dataset.ready === "1");
  await o.page.evaluate(
    ([profiles, game]) => {
      const w = window as unknown as { __cards: { setup(s: unknown): void; launcher(v: unknown): void } };
      w.__cards.setup({
        profiles,
        pings: { "u-on": { online: 12, max: 100, players: [] }, "u-off": "off", "u-maint": { online: 0, max: 10, players: [] }, "u-new": { online: 3, max: 40, players: [] }, "u-dl": { online: 40, max: 40, players: [] }, "u-run": { online: 7, max: 60, players: [] }, "u-crash": { online: 1, max: 20, players: [] } },
        states: { "u-maint": "maint" },
        sizes: { "u-new": 1288 * 1024 * 1024 },
        stats: [{ profileUUID: "u-on", rank: "Страж <i>", rankBg: "#ffc94d", playTime: 46_800, lastJoin: "2026-12-01", wipeDate: "2026-12-30" }],
        game,
      });
      w.__cards.launcher({ favourite: "u-on", lastProfile: "u-off" });
    },
    [PROFILES, game] as const,
  );
  return o;
}

const card = (page: Page, uuid: string) => page.locator(`article[data-uuid="${uuid}"]`).first();

it("shows the cards in their states, with outside text as text", async () => {
  const { page, problems } = await opened(run({ done: 42 * MB, total: 100 * MB, speed: 2 * MB }));
  await expect.poll(() => card(page, "u-on").locator(".status").textContent()).toContain("12/100");
  expect(await card(page, "u-on").getAttribute("class")).toMatch(/srv-on cl-ready.*favourite/);
  expect(await card(page, "u-on").locator(".dot").count()).toBe(1);
  expect(await card(page, "u-off").getAttribute("class")).toMatch(/srv-off .*selected/);
  expect(await card(page, "u-maint").getAttribute("class")).toContain("srv-maint");
  expect(await card(page, "u-new").locator("[data-main]").textContent()).toMatch(/1,3 ГБ/);
  expect(await card(page, "u-new").locator("h3").textContent()).toBe("Grimhold <b>x</b>");
  expect(await card(page, "u-on").locator(".rank").textContent()).toBe("Страж <i>");
  expect(await page.locator("article h3 *, article .rank *").count()).toBe(0);
  // Another server's download holds the launcher: the others' main actions wait.
  expect(await card(page, "u-on").locator("[data-main]").isDisabled()).toBe(true);
  const dl = card(page, "u-dl");
  expect(await dl.getAttribute("class")).toContain("cl-dl");
  expect(await dl.locator("[data-main]").textContent()).toContain("42%");
  expect(await dl.locator("[data-cancel]").count()).toBe(1);
  const [fillH, cardH] = await dl.evaluate((el) => [el.querySelector<HTMLElement>("[data-fill]")!.offsetHeight, (el as HTMLElement).offsetHeight]);
  expect(Math.abs(fillH - cardH * 0.42)).toBeLessThanOrEqual(2);
  expect(await dl.getAttribute("aria-label")).toMatch(/^Дальний Предел, 40\/40, .*42/);
  await page.locator("[data-deck]").screenshot({ path: join(SHOTS, "cards-idle.png") });
  // A new count slides in; under reduced motion it is just replaced.
  const ping = (online: number) =>
    page.evaluate((n) => (window as unknown as { __cards: { setup(s: unknown): void } }).__cards.setup({ pings: { "u-on": { online: n, max: 100, players: [] } } }), online);
  // The line's place as it comes in and at every step after, read off the page as it changes.
  await card(page, "u-on").locator(".status .num").evaluate((num) => {
    const seen: string[] = ((window as unknown as { __tk: string[] }).__tk = []);
    new MutationObserver((records) => {
      for (const r of records) {
        for (const n of r.addedNodes) if (n instanceof HTMLElement) seen.push(n.style.transform);
        if (r.type === "attributes") seen.push((r.target as HTMLElement).style.transform);
      }
    }).observe(num, { childList: true, subtree: true, attributes: true, attributeFilter: ["style"] });
  });
  await ping(13);
  // The characters slide in together from below, one line stepped from script: no animation at
  // all, since WebKit keeps something of every one the page ran. The line is moved, not made anew.
  await expect.poll(() => card(page, "u-on").locator(".status .tk").allTextContents()).toEqual(["13/100"]);
  await expect.poll(() => page.evaluate(() => (window as unknown as { __tk: string[] }).__tk.at(-1))).toBe("");
  const steps = await page.evaluate(() => (window as unknown as { __tk: string[] }).__tk);
  expect(steps[0]).toBe("translateY(100%)");
  expect(steps.slice(1, -1).every((t) => /^translateY\((75|50|25)%\)$/.test(t))).toBe(true);
  expect(await page.evaluate(() => document.getAnimations().filter((a) => ((a.effect as KeyframeEffect | null)?.target as Element | null)?.closest(".num")).length)).toBe(0);
  // The line stays the one span it was: a new box for every change would pile up in WebKitGTK.
  expect(await card(page, "u-on").locator(".status .num").evaluate((num) => num.childNodes.length === 1 && num.firstElementChild?.className === "tk" && num.firstElementChild.childNodes.length === 1)).toBe(true);
  const before = steps.length;
  await page.evaluate(() => (document.documentElement.dataset.motion = "reduce"));
  await ping(9);
  await expect.poll(() => card(page, "u-on").locator(".status .tk").allTextContents()).toEqual(["9/100"]);
  expect(await page.evaluate(() => (window as unknown as { __tk: string[] }).__tk.length)).toBe(before);
  expect(problems).toEqual([]);
  await page.close();
});

it("shows a running game with its clock and stop part, and a crash", async () => {
  const lines = [{ cls: "ok", text: "Java 17" }, { cls: "good", text: "Игра запущена" }];
  const { page, problems } = await opened(run({ uuid: "u-run", kind: "play", state: "run", step: 5, lines }));
  const running = card(page, "u-run");
  expect(await running.getAttribute("class")).toMatch(/cl-run .*game running/);
  expect(await running.locator("[data-stop]").count()).toBe(1);
  await expect.poll(() => running.locator("[data-main]").textContent()).toMatch(/1:1[5-9]/);
  expect(await running.locator(".marks li[data-state=on]").count()).toBe(5);
  expect(await running.locator("[data-lines] li").allTextContents()).toEqual(["Java 17", "Игра запущена"]);
  await page.locator("[data-panel]").screenshot({ path: join(SHOTS, "card-panel.png") });
  await page.evaluate((g) => (window as unknown as { __cards: { setup(s: unknown): void } }).__cards.setup({ game: g }), run({ uuid: "u-crash", kind: "play", state: "crash", step: 5, lines }));
  const crashed = card(page, "u-crash");
  await expect.poll(() => crashed.getAttribute("class")).toMatch(/cl-crash .*crashed/);
  expect(await crashed.locator(".marks li[data-state=dead]").count()).toBe(5);
  expect(await crashed.locator("[data-main]").isDisabled()).toBe(false);
  await page.locator("[data-deck]").screenshot({ path: join(SHOTS, "cards-game.png") });
  expect(problems).toEqual([]);
  await page.close();
});

it("keeps the progress lines at their end unless the player scrolled up", async () => {
  const lines = Array.from({ length: 12 }, (_, i) => ({ cls: "ok", text: `step ${i}` }));
  const { page, problems } = await opened(run({ uuid: "u-run", kind: "play", state: "launch", step: 3, lines }));
  const list = card(page, "u-run").locator("[data-lines]").first();
  const gap = () => list.evaluate((el) => el.scrollHeight - el.clientHeight - el.scrollTop);
  const add = (text: string) =>
    page.evaluate((t) => {
      const g = (window as unknown as { __cards: { game(): { lines: unknown[] } } }).__cards.game();
      g.lines.push({ cls: "now", text: t });
    }, text);
  await expect.poll(gap).toBeLessThanOrEqual(1);
  await add("step 12");
  await expect.poll(() => list.locator("li").count()).toBe(13);
  await expect.poll(gap).toBeLessThanOrEqual(1);
  await list.evaluate((el) => {
    el.scrollTop = 0;
    el.dispatchEvent(new Event("scroll"));
  });
  await add("step 13");
  await expect.poll(() => list.locator("li").count()).toBe(14);
  expect(await list.evaluate((el) => el.scrollTop)).toBe(0);
  expect(problems).toEqual([]);
  await page.close();
});

it("chooses on a click and opens the client window on a double click", async () => {
  const { page, problems } = await opened(null);
  const cards = page as unknown as Page;
  const api = <T>(name: string, ...args: unknown[]) =>
    cards.evaluate(([n, a]) => (window as unknown as { __cards: Record<string, (...x: unknown[]) => unknown> }).__cards[n as string](...(a as unknown[])), [name, args] as const) as Promise<T>;
  await card(page, "u-maint").locator("h3").click();
  expect(await api("chosen")).toBe("u-maint");
  expect(await api("win")).toBeNull();
  // A click on a button of the card does not choose.
  await card(page, "u-on").locator(".star").click();
  expect(await api("chosen")).toBe("u-maint");
  // A double click with a confirmation open does nothing; without one it opens the client window.
  await api("confirm", true);
  await card(page, "u-on").locator("h3").dblclick();
  expect(await api("win")).toBeNull();
  await api("confirm", false);
  await card(page, "u-on").locator("h3").dblclick();
  expect(await api("win")).toEqual({ kind: "client", uuid: "u-on", tab: "client" });
  await expect.poll(() => card(page, "u-on").getAttribute("class")).toContain("hold");
  expect(problems.filter((p) => !/settings|dirs|mods/i.test(p))).toEqual([]);
  await page.close();
});
