// Emblems on server cards in Chromium over the mocked shell: a still picture, an animated sheet
// that plays only while its card is hovered, focused or chosen, and stands still under reduced motion;
// one request per picture address. Screenshot of the row.
import { join } from "node:path";
import type { Page } from "playwright-core";
import { expect, it } from "vitest";
import { openPage } from "./support/browser";
import { slow } from "./support/slowdown";
import { SHOTS, useTestPage } from "./support/test-page";

const t = useTestPage("emblems");

const STILL = "https://pics.example/still.png";
const ANIM = "https://pics.example/anim.gif";
const sizes = [12, 16, 40, 48];
// The shell's answers by picture address; any other address fails as a download would.
const EMBLEM_GET = {
  by: "url",
  answers: {
    [STILL]: { ok: { key: "aaaaaaaaaaaaaaaa", rev: "111111111111", frames: 1, cols: 1, rows: 1, delays: [0], sizes, color: "#d99000" } },
    [ANIM]: { ok: { key: "bbbbbbbbbbbbbbbb", rev: "222222222222", frames: 9, cols: 3, rows: 3, delays: Array(9).fill(120), sizes, color: "#1690c0" } },
  },
  else: { err: "HTTP 404" },
};

async function opened() {
  const o = await openPage(t.context, { commands: { emblem_get: EMBLEM_GET, emblem_check: { ok: null } } });
  await o.page.goto(t.served.url);
  await o.page.waitForFunction(() => document.documentElement.dataset.ready === "1");
  await o.page.waitForSelector("[data-uuid=s-anim2] .em.anim");
  return o;
}

const animation = (page: Page, uuid: string) =>
  page.$eval(`[data-uuid=${uuid}] .em.anim`, (e) => getComputedStyle(e).animationName);
const position = (page: Page, uuid: string) =>
  page.$eval(`[data-uuid=${uuid}] .em.anim`, (e) => getComputedStyle(e).backgroundPosition);
/** The animated emblems' sheet addresses that have not been loaded yet. */
const sheetsMissing = (page: Page) =>
  page.$$eval(".em.anim", (els) =>
    els
      .map((e) => /url\("(.*)"\)/.exec(getComputedStyle(e).backgroundImage)?.[1] ?? "")
      .filter((url) => !url || performance.getEntriesByName(url).length === 0),
  );

it("draws still and animated emblems, asking once per address", async () => {
  const { page, problems, recorded } = await opened();
  const still = page.locator("[data-uuid=s-still] img.em");
  await expect.poll(() => still.evaluate((e) => (e as HTMLImageElement).naturalWidth)).toBe(48);
  expect(await page.locator("[data-uuid=s-anim] .em.anim").getAttribute("aria-hidden")).toBe("true");
  expect(await page.$eval("[data-uuid=s-anim] .em.anim", (e) => getComputedStyle(e).backgroundSize)).toBe("300% 300%");
  // The failed picture keeps the drawn sigil.
  expect(await page.locator("[data-uuid=s-gone] .em.sigil").count()).toBe(1);
  const gets = async () => (await recorded()).calls.filter((c) => c.cmd === "emblem_get").map((c) => c.args.url as string).sort();
  const addresses = ["https://pics.example/anim.gif", "https://pics.example/gone.png", "https://pics.example/still.png"];
  const unasked = async () => {
    const asked = await gets();
    return addresses.filter((a) => !asked.includes(a));
  };
  await expect.poll(unasked, { timeout: slow(5_000) }).toEqual([]);
  // Every address asked; a second question for one would come within this time.
  await page.waitForTimeout(300);
  expect(await gets()).toEqual(addresses);
  expect(await page.$$eval("style[data-emblems]", (s) => s.map((e) => e.textContent))).toEqual([
    expect.stringMatching(/^@keyframes em-bbbbbbbbbbbbbbbb-222222222222\{0\.000%\{background-position:0% 0%\}11\.111%/),
  ]);
  // The screenshot shows the animated sheets once they are in.
  await expect.poll(() => sheetsMissing(page), { timeout: slow(5_000) }).toEqual([]);
  await page.locator(".row").screenshot({ path: join(SHOTS, "emblems-cards.png") });
  expect(problems).toEqual([]);
  await page.close();
});

it("plays an animated emblem only while its card is hovered or focused", async () => {
  const { page } = await opened();
  expect(await animation(page, "s-anim")).toBe("none");
  expect(await position(page, "s-anim")).toBe("0px 0px");
  await page.hover("[data-uuid=s-anim]");
  expect(await animation(page, "s-anim")).toBe("em-bbbbbbbbbbbbbbbb-222222222222");
  expect(await animation(page, "s-anim2")).toBe("none");
  const seen = new Set<string>();
  await expect.poll(async () => seen.add(await position(page, "s-anim")).size, { interval: 90, timeout: slow(1_100) }).toBeGreaterThan(2);
  await page.locator("[data-uuid=s-anim] .em.anim").screenshot({ path: join(SHOTS, "emblems-hovered.png") });
  await page.mouse.move(0, 0);
  await page.keyboard.press("Tab");
  await page.keyboard.press("Tab");
  await page.keyboard.press("Tab");
  expect(await animation(page, "s-anim2")).toBe("em-bbbbbbbbbbbbbbbb-222222222222");
  expect(await animation(page, "s-anim")).toBe("none");
  await page.close();
});

it("plays the emblem of the chosen card while nobody looks at it", async () => {
  const { page } = await opened();
  await page.click("[data-uuid=s-anim2]");
  await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
  await page.mouse.move(0, 0);
  expect(await page.$eval("[data-uuid=s-anim2]", (e) => e.classList.contains("selected"))).toBe(true);
  expect(await animation(page, "s-anim2")).toBe("em-bbbbbbbbbbbbbbbb-222222222222");
  expect(await animation(page, "s-anim")).toBe("none");
  await page.close();
});

it.each([
  ["the page's motion setting", async (page: Page) => page.evaluate(() => (document.documentElement.dataset.motion = "reduce"))],
  ["the system's preference", async (page: Page) => page.emulateMedia({ reducedMotion: "reduce" })],
])("stands still under reduced motion from %s", async (_name, reduce) => {
  const { page } = await opened();
  await reduce(page);
  await page.hover("[data-uuid=s-anim]");
  expect(await animation(page, "s-anim")).toBe("none");
  await page.close();
});
