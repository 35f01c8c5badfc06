// The home screen under the mouse and the keyboard, with the root's window dragging started as
// the shipped page starts it: presses on the cards, the ribbon and the carousels stay in the page
// (a window drag there would hand the release to the window manager, and the click with it); a
// click on a card's body chooses its server, a double click opens its client window; the arrow
// keys walk the ribbon's cards and Enter presses the focused card's main action.
import type { Page } from "playwright-core";
import { expect, it } from "vitest";
import { openPage } from "./support/browser";
import { useTestPage } from "./support/test-page";

const t = useTestPage("home");
const PROFILES = [
  { uuid: "u-ash", name: "Пепельные земли", version: "1.20.1", dir: "ash", installed: true, sortIndex: 3 },
  { uuid: "u-vorn", name: "Ворн", version: "1.12.2", dir: "vorn", installed: true, sortIndex: 1 },
  { uuid: "u-tundra", name: "Тундра", version: "1.16.5", dir: "tundra", installed: false, sortIndex: 2 },
  { uuid: "u-mire", name: "Топи", version: "1.19.2", dir: "mire", installed: true, sortIndex: 4 },
];

type Chosen = { lastProfile: string | null; favourite: string | null; game: string | null };
const call = <T>(page: Page, name: string) =>
  page.evaluate((n) => (window as unknown as { __game: Record<string, () => unknown> }).__game[n](), name) as Promise<T>;

async function opened() {
  const o = await openPage(t.context, {
    hello: { hello: "t", link: "standin 1.0", launcher: "5.7.0", java: "17" },
    core: { play: { ok: null, delayMs: 600_000 } },
  });
  await o.page.goto(t.served.url);
  await o.page.waitForFunction(() => document.documentElement.dataset.ready === "1");
  await o.page.evaluate(
    (profiles) =>
      (window as unknown as { __game: { setup(s: unknown): void } }).__game.setup({
        profiles,
        launcher: { favourite: "u-tundra", drift: false },
        reminders: [
          { kind: "info", title: "Первая", text: "Раз." },
          { kind: "info", title: "Вторая", text: "Два." },
        ],
        news: [{ id: 1, title: "Новость", text: "Текст новости.", date: "2026-12-12" }],
        newsFailed: false,
      }),
    PROFILES,
  );
  await call(o.page, "mount");
  await call(o.page, "drag");
  await o.page.waitForSelector("[data-home] [data-testid=ribbon] [data-copy='0'] [data-uuid]");
  const drags = async () => (await o.recorded()).calls.filter((c) => c.cmd === "window.startDragging").length;
  return { ...o, drags };
}

const card = (page: Page, uuid: string) => page.locator(`[data-testid=ribbon] [data-copy='0'] [data-uuid='${uuid}']`);

it("keeps presses on cards, the ribbon and the carousels in the page, and drags the window from empty places", async () => {
  const { page, problems, drags } = await opened();
  const at = async (x: number, y: number) => {
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.up();
  };
  const centre = async (sel: string) => {
    const b = (await page.locator(sel).first().boundingBox())!;
    return [b.x + b.width / 2, b.y + b.height / 2] as const;
  };
  const places = {
    "a ribbon card's name": "[data-testid=ribbon] [data-copy='0'] [data-uuid='u-vorn'] h3",
    "a ribbon card's emblem": "[data-testid=ribbon] [data-copy='0'] [data-uuid='u-ash'] [data-crest]",
    "a ribbon card's details": "[data-testid=ribbon] [data-copy='0'] [data-uuid='u-mire'] .details",
    "the favourite's name": "[data-home-fav] h3",
    "a reminder's text": ".rem .cbox:not(.off) .text",
    "a news item": "[data-news]",
  };
  for (const [what, sel] of Object.entries(places)) {
    await at(...(await centre(sel)));
    expect(await drags(), what).toBe(0);
  }
  // The news item took its click (this page draws no windows: the record is closed again).
  expect((await call<{ win: { kind: string } | null }>(page, "nav")).win?.kind).toBe("news");
  await page.evaluate(() => (window as unknown as { __game: { setup(s: unknown): void } }).__game.setup({ win: null }));
  // Empty ribbon space: the gap between two cards.
  const first = (await page.locator("[data-testid=ribbon] [data-copy='0'] > [data-card]").first().boundingBox())!;
  await at(first.x + first.width + 2, first.y + first.height / 2);
  expect(await drags(), "the gap between cards").toBe(0);

  // The stage above the ribbon holds nothing: the window moves from there.
  const ribbon = (await page.locator("[data-testid=ribbon]").boundingBox())!;
  const strip = (await page.locator("[data-testid=ribbon] .drift").boundingBox())!;
  expect(strip.y - ribbon.y).toBeGreaterThan(4);
  await at(ribbon.x + ribbon.width / 2, ribbon.y + 2);
  expect(await drags()).toBe(1);
  expect(problems).toEqual([]);
  await page.close();
});

it("chooses a card on a click of its body and opens its client window on a double click", async () => {
  const { page, problems } = await opened();
  await card(page, "u-mire").locator("h3").click();
  expect((await call<Chosen>(page, "chosen")).lastProfile).toBe("u-mire");
  await card(page, "u-ash").locator(".details").click();
  expect((await call<Chosen>(page, "chosen")).lastProfile).toBe("u-ash");
  expect((await call<{ win: unknown }>(page, "nav")).win).toBeNull();
  await card(page, "u-vorn").locator("h3").dblclick();
  await expect.poll(async () => (await call<{ win: unknown }>(page, "nav")).win).toMatchObject({ kind: "client", uuid: "u-vorn" });
  expect(problems).toEqual([]);
  await page.close();
});

it("walks the ribbon's cards with the arrow keys and presses the focused card's main action on Enter", async () => {
  const { page, problems } = await opened();
  // From the favourite's main action, Tab reaches the first ribbon card itself, not its star.
  await page.locator("[data-home-fav] [data-main]").focus();
  await page.keyboard.press("Tab");
  const focused = () => page.evaluate(() => (document.activeElement as HTMLElement | null)?.dataset.card ?? document.activeElement?.tagName);
  expect(await focused()).toBe("u-vorn");
  await page.keyboard.press("ArrowLeft");
  expect(await focused()).toBe("u-mire"); // wrapping
  await page.keyboard.press("ArrowRight");
  expect(await focused()).toBe("u-vorn");
  await page.keyboard.press("ArrowRight");
  expect(await focused()).toBe("u-ash");
  await page.keyboard.press("Enter");
  // The main action of an installed client plays it; the star was left alone.
  await expect.poll(async () => (await call<Chosen>(page, "chosen")).game).toBe("u-ash");
  expect((await call<Chosen>(page, "chosen")).favourite).toBe("u-tundra");

  expect(problems).toEqual([]);
  await page.close();
});
