// The ribbon and the carousel in the gallery, in Debian's Chromium.
import { mkdir } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { openBrowser, openPage } from "./support/browser";
import { openGallery, serveGallery } from "./support/gallery";
import type { Served } from "./support/server";
import { slow } from "./support/slowdown";
import { stampedMouse } from "./support/stamped-mouse";

const SHOTS = process.env.HV_SHOTS || join(tmpdir(), "hv-gallery-shots");
let served: Served;
let browser: Awaited<ReturnType<typeof openBrowser>>;

beforeAll(async () => {
  served = await serveGallery();
  browser = await openBrowser();
  await mkdir(SHOTS, { recursive: true });
}, slow(120_000));

afterAll(async () => {
  await browser?.close();
  await served?.close();
});

const abs = (page: Page) => page.locator("[data-testid=ribbon]").evaluate((e) => Number((e as HTMLElement).dataset.abs));
/**
 * Waits until the page has run `ms` of the ribbon's own clock: the ribbon steps each frame by the
 * time since the last one, but by at most 50 ms, so on a busy machine's slow frames its easing takes
 * longer than on the wall clock.
 */
async function ribbonTime(page: Page, ms: number): Promise<void> {
  await page.evaluate(() => ((window as unknown as { __ran: number[] }).__ran = [0, performance.now()]));
  await page.waitForFunction(
    (want) => {
      const r = (window as unknown as { __ran: number[] }).__ran;
      const now = performance.now();
      r[0] += Math.min(50, now - r[1]);
      r[1] = now;
      return r[0] >= want;
    },
    ms,
    { polling: "raf", timeout: slow(3 * ms) },
  );
}
const onPage = (page: Page) => page.locator("[data-testid=carousel] .cbox:not(.leaving):not(.off) [data-i]").getAttribute("data-i");

describe("the ribbon and the carousel", () => {
  it("drift, hold under the pointer and turn by themselves", async () => {
    const { page, problems } = await openPage(browser.context);
    await openGallery(page, served, "only=motion");
    const strip = page.locator(".drift.strip");
    // Enough copies to fill the strip, the copies hidden from assistive technology.
    expect(await strip.locator("[data-copy]").count()).toBeGreaterThanOrEqual(2);
    expect(await strip.locator("[data-copy='1']").getAttribute("aria-hidden")).toBe("true");
    await page.mouse.move(5, 790);
    const start = await abs(page);
    await expect.poll(() => abs(page), { timeout: slow(5000) }).toBeGreaterThan(start + 4);

    const box = (await strip.boundingBox())!;
    const [cx, cy] = [box.x + box.width / 2, box.y + box.height / 2];
    const mouse = await stampedMouse(page);
    await mouse.move(cx, cy);
    // The drift eases out, then holds.
    await ribbonTime(page, 3500);
    const held = await abs(page);
    await page.waitForTimeout(1000);
    expect(await abs(page)).toBe(held);

    // A drag moves it with the pointer. The first 5 pixels only start it, also when the first
    // 30 come in one event, as on a busy page; then it follows pixel for pixel.
    await mouse.down();
    await mouse.move(cx - 30, cy);
    await expect.poll(async () => (await abs(page)) - held).toBe(25);
    for (const dx of [40, 50, 60]) await mouse.move(cx - dx, cy);
    await expect.poll(async () => (await abs(page)) - held).toBe(55);
    // Let go while still moving, as a throw is made: two moves and the release 16 ms apart by
    // their own stamps, however late a busy machine hands them over. It is thrown further the
    // same way.
    const t = Date.now();
    await mouse.move(cx - 65, cy, t);
    await mouse.move(cx - 70, cy, t + 16);
    await mouse.up(t + 32);
    await expect.poll(async () => (await abs(page)) - held, { timeout: slow(3000) }).toBeGreaterThan(70);
    await page.screenshot({ path: join(SHOTS, "motion.png"), fullPage: true });

    // The carousel turns after its 3 s while the pointer is elsewhere; a pip goes to its page.
    await page.mouse.move(5, 790);
    expect(await page.locator(".carousel .pip").count()).toBe(3);
    const was = Number(await onPage(page));
    await expect.poll(() => onPage(page), { timeout: slow(6000) }).toBe(String((was + 1) % 3));
    const pip = (was + 2) % 3;
    // A pip is not taken while the page change still runs.
    await page.locator("[data-testid=carousel] .cbox.leaving").waitFor({ state: "detached" });
    await page.locator(".carousel .pip").nth(pip).click();
    await expect.poll(() => onPage(page)).toBe(String(pip));
    await page.locator("[data-testid=carousel] .cbox.leaving").waitFor({ state: "detached", timeout: slow(5000) });
    // Held under the pointer, it stays on the page.
    await page.waitForTimeout(4000);
    expect(await onPage(page)).toBe(String(pip));

    // Arrow keys walk the real cards, wrapping; the ribbon holds while a card has the focus.
    const cards = page.locator("[data-copy='0'] > [data-card] button");
    await page.keyboard.press("Shift");
    await cards.last().focus();
    await page.keyboard.press("ArrowRight");
    const focusedCard = () => page.evaluate(() => document.activeElement?.closest("[data-card]")?.getAttribute("data-card"));
    expect(await focusedCard()).toBe(await page.locator("[data-copy='0'] > [data-card]").first().getAttribute("data-card"));
    await page.keyboard.press("ArrowLeft");
    expect(await focusedCard()).toBe(await page.locator("[data-copy='0'] > [data-card]").last().getAttribute("data-card"));
    // The focused card glides into view first; the glide's last pixel may still come late, while a
    // drifting ribbon would move many pixels in the time.
    await ribbonTime(page, 1500);
    const focusedAt = await abs(page);
    await page.waitForTimeout(1200);
    expect(Math.abs((await abs(page)) - focusedAt)).toBeLessThanOrEqual(1);
    expect(problems).toEqual([]);
  }, slow(60_000));
});
