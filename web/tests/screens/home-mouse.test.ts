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

async function opened(o0: { profiles?: unknown[]; core?: Record<string, unknown>; stats?: unknown[] } = {}) {
  const o = await openPage(t.context, {
    hello: { hello: "t", link: "standin 1.0", launcher: "5.7.0", java: "17" },
    core: { play: { ok: null, delayMs: 600_000 }, ...o0.core },
  });
  await o.page.goto(t.served.url);
  await o.page.waitForFunction(() => document.documentElement.dataset.ready === "1");
  const stats = o0.stats ?? null;
  await o.page.evaluate(
    ([profiles, stats]) =>
      (window as unknown as { __game: { setup(s: unknown): void } }).__game.setup({
        profiles,
        launcher: { favourite: "u-tundra", drift: false },
        reminders: [
          { kind: "info", title: "Первая", text: "Раз." },
          { kind: "info", title: "Вторая", text: "Два." },
        ],
        news: [{ id: 1, title: "Новость", text: "Текст новости.", date: "2026-12-12" }],
        newsFailed: false,
        ...(stats ? { stats } : {}),
      }),
    [o0.profiles ?? PROFILES, stats] as const,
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

/** The centre of an element on the screen. */
async function centre(page: Page, sel: string): Promise<[number, number]> {
  const b = (await page.locator(sel).boundingBox())!;
  return [b.x + b.width / 2, b.y + b.height / 2];
}

it("answers the pointer on the ribbon's repeated cards as on the first ones, and keeps them out of the tab order", async () => {
  // Ash is not installed here, so that a repeat of it offers the install.
  const profiles = PROFILES.map((p) => (p.uuid === "u-ash" ? { ...p, installed: false } : p));
  const { page, problems, recorded } = await opened({ profiles, core: { install: { err: "no room" } } });
  const nav = () => call<{ win: { kind: string; uuid: string } | null }>(page, "nav");
  const closeWin = () => page.evaluate(() => (window as unknown as { __game: { setup(s: unknown): void } }).__game.setup({ win: null }));
  const strip = (await page.locator("[data-testid=ribbon] .drift").boundingBox())!;
  const COPY = "[data-testid=ribbon] [data-copy='1']";
  const rep = (uuid: string, inner = "") => `${COPY} [data-uuid='${uuid}'] ${inner}`.trim();

  // The wheel turns the ribbon until its second round begins 40 pixels into the view: the cards
  // seen are then the repeats (the first round's are out of view to the left).
  await page.mouse.move(strip.x + strip.width / 2, strip.y + strip.height / 2);
  const want = strip.x + 40;
  const lead = () => page.locator(`${COPY} > [data-card]`).first().boundingBox();
  for (let i = 0; i < 5 && Math.abs((await lead())!.x - want) > 1; i++) {
    const was = (await lead())!.x;
    await page.mouse.wheel(0, (was - want) / 0.8);
    await expect.poll(async () => (await lead())!.x).not.toBe(was);
  }
  expect(Math.abs((await lead())!.x - want)).toBeLessThanOrEqual(1);
  const first = (await page.locator("[data-testid=ribbon] [data-copy='0'] [data-uuid='u-vorn']").boundingBox())!;
  expect(first.x + first.width).toBeLessThan(strip.x);

  // Hover, a click on the body (chooses), the gear and a double click (open the client window).
  await page.mouse.move(...(await centre(page, rep("u-vorn", "h3"))));
  expect(await page.locator(rep("u-vorn")).evaluate((e) => e.matches(":hover"))).toBe(true);
  await page.mouse.click(...(await centre(page, rep("u-ash", "h3"))));
  await expect.poll(async () => (await call<Chosen>(page, "chosen")).lastProfile).toBe("u-ash");
  await page.mouse.click(...(await centre(page, rep("u-vorn", "button[aria-label*='Ворн']"))));
  await expect.poll(nav).toMatchObject({ win: { kind: "client", uuid: "u-vorn" } });
  await closeWin();
  await page.mouse.dblclick(...(await centre(page, rep("u-ash", "h3"))));
  await expect.poll(nav).toMatchObject({ win: { kind: "client", uuid: "u-ash" } });
  await closeWin();

  // A drag that starts on a repeat moves the ribbon with the pointer and chooses nothing.
  const before = (await page.locator(rep("u-ash")).boundingBox())!.x;
  const [x, y] = await centre(page, rep("u-ash", "h3"));
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + 60, y, { steps: 6 });
  // A still pointer at the end: nothing is thrown.
  await page.waitForTimeout(150);
  await page.mouse.move(x + 61, y);
  await page.mouse.up();
  await expect.poll(async () => (await page.locator(rep("u-ash")).boundingBox())!.x).toBe(before + 56);
  await page.mouse.click(...(await centre(page, rep("u-vorn", ".marks"))));
  await expect.poll(async () => (await call<Chosen>(page, "chosen")).lastProfile).toBe("u-vorn");

  // The main actions and the star: Install on the repeat of a missing client; the star (which
  // holds still while a game launches) makes that server the favourite; Play on an installed one.
  await page.mouse.click(...(await centre(page, rep("u-ash", "[data-main]"))));
  await expect.poll(async () => (await recorded()).sent.filter((m) => m.m === "install").map((m) => m.p)).toEqual([{ uuid: "u-ash" }]);
  await expect.poll(async () => (await call<Chosen>(page, "chosen")).game).toBeNull();
  await page.mouse.click(...(await centre(page, rep("u-ash", "button.star"))));
  await expect.poll(async () => (await call<Chosen>(page, "chosen")).favourite).toBe("u-ash");
  await page.mouse.click(...(await centre(page, rep("u-vorn", "[data-main]"))));
  await expect.poll(async () => (await call<Chosen>(page, "chosen")).game).toBe("u-vorn");
  // None of these presses put the keyboard's focus into a repeat.
  expect(await page.evaluate(() => document.activeElement?.closest("[data-copy]:not([data-copy='0'])") ?? null)).toBeNull();

  // The repeats stay hidden from assistive technology and out of the tab order, also a control
  // drawn in them later (the description button of a server that now has one).
  await page.evaluate(
    (list) => (window as unknown as { __game: { setup(s: unknown): void } }).__game.setup({ profiles: list }),
    profiles.map((p) => (p.uuid === "u-vorn" ? { ...p, description: "Старый север." } : p)),
  );
  await expect.poll(() => page.locator(rep("u-vorn", ".tools button")).count()).toBe(3);
  const reachable = () =>
    page.evaluate(() =>
      [...document.querySelectorAll<HTMLElement>("[data-copy]:not([data-copy='0']) *")].filter((e) => e.tabIndex >= 0).map((e) => e.outerHTML.slice(0, 60)),
    );
  expect(await reachable()).toEqual([]);
  const hidden = await page.locator("[data-testid=ribbon] [data-copy]:not([data-copy='0'])").evaluateAll((els) => els.map((e) => e.getAttribute("aria-hidden")));
  expect(hidden.length).toBeGreaterThan(0);
  expect(hidden.every((h) => h === "true")).toBe(true);
  expect(problems).toEqual([]);
  await page.close();
}, 60_000);

it("shows a card's details only under the pointer or the keyboard's focus, or always when the player asks", async () => {
  const { page, problems } = await opened({
    stats: [
      { profileUUID: "u-ash", rank: "Страж", playTime: 7200, lastJoin: "2026-12-01", wipeDate: "2027-06-01" },
      { profileUUID: "u-vorn", rank: "Путник", playTime: 3600, lastJoin: "2026-11-02" },
    ],
  });
  const look = (s: Record<string, unknown>) => page.evaluate((v) => (window as unknown as { __game: { look(s: unknown): void } }).__game.look(v), s);
  await look({});
  // What each card's lines show: a line's text when it is visible, else null.
  const seen = (uuid: string) =>
    page.locator(`[data-uuid='${uuid}']`).first().locator(".details li").evaluateAll((els) =>
      els.map((e) => (getComputedStyle(e).visibility === "visible" ? e.textContent : null)),
    );
  const box = async (uuid: string) => {
    const b = (await card(page, uuid).boundingBox())!;
    return [b.width, b.height];
  };
  await page.mouse.move(5, 790);
  // Hidden details keep their place; what is not a detail (the favourite's "not installed", the
  // status and the main action) shows.
  await expect.poll(() => seen("u-ash")).toEqual([null, null, null, null, null]);
  expect(await seen("u-tundra")).toEqual([null, "Не установлен"]);
  expect(await card(page, "u-ash").locator(".status").isVisible()).toBe(true);
  expect(await card(page, "u-ash").locator("[data-main]").isVisible()).toBe(true);
  const still = await box("u-ash");

  // Under the pointer the hovered card shows them, the others do not, and its size holds.
  await page.mouse.move(...(await centre(page, "[data-testid=ribbon] [data-copy='0'] [data-uuid='u-ash'] h3")));
  await expect.poll(() => seen("u-ash")).toEqual(["1.20.1", "Страж", expect.any(String), expect.any(String), expect.any(String)]);
  expect((await seen("u-vorn")).every((l) => l === null)).toBe(true);
  expect(await box("u-ash")).toEqual(still);
  await page.mouse.move(5, 790);
  await expect.poll(() => seen("u-ash")).toEqual([null, null, null, null, null]);

  // The keyboard's focus on a card, from Tab and from the arrows, shows its details.
  await page.locator("[data-home-fav] [data-main]").focus();
  await page.keyboard.press("Tab");
  await expect.poll(async () => (await seen("u-vorn")).every((l) => l !== null)).toBe(true);
  await page.keyboard.press("ArrowRight");
  await expect.poll(async () => (await seen("u-ash")).every((l) => l !== null)).toBe(true);
  expect((await seen("u-vorn")).every((l) => l === null)).toBe(true);
  await page.locator("[data-home-fav] [data-main]").focus();
  await page.keyboard.press("Shift+Tab");

  // "Details always": every card shows them, with no pointer or focus near.
  await look({ reveal: "always" });
  await expect.poll(async () => (await seen("u-ash")).every((l) => l !== null)).toBe(true);
  expect((await seen("u-vorn")).every((l) => l !== null)).toBe(true);
  expect(await seen("u-tundra")).toEqual(["1.16.5", "Не установлен"]);
  expect(await box("u-ash")).toEqual(still);
  expect(problems).toEqual([]);
  await page.close();
});
