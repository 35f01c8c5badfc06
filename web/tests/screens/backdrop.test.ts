// The lit backdrop on the gallery page: the canvas layer at logical resolution, lights from the
// page's marked elements, the switch off under reduced motion, and the frames it asks for while
// nothing moves (printed as a figure).
import { join } from "node:path";
import type { BrowserContext } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { openBrowser, openPage } from "./support/browser";
import { openGallery, serveGallery } from "./support/gallery";
import type { Served } from "./support/server";
import { SHOTS } from "./support/test-page";

let served: Served;
let browser: Awaited<ReturnType<typeof openBrowser>>;
let context: BrowserContext;

beforeAll(async () => {
  served = await serveGallery();
  browser = await openBrowser();
  context = browser.context;
}, 120_000);

afterAll(async () => {
  await browser?.close();
  await served?.close();
});

type Debug = { frames: number; cells: number; scans: number; reads: number };
const debug = (page: import("playwright-core").Page) =>
  page.evaluate(() => ({ ...(window as unknown as { __gallery: { design: { shadowsDebug: Debug } } }).__gallery.design.shadowsDebug }));

describe("the backdrop", () => {
  it("draws a canvas at logical resolution behind the page and lights it", async () => {
    const { page, problems } = await openPage(context);
    await openGallery(page, served, "");
    const info = await page.evaluate(() => {
      const c = document.querySelector(".bd canvas") as HTMLCanvasElement;
      const P = Number(getComputedStyle(document.documentElement).getPropertyValue("--p").replace("px", "")) || 0;
      return { w: c.width, h: c.height, css: c.getBoundingClientRect().width, inner: innerWidth, P, kind: (c.parentElement as HTMLElement).dataset.bd, light: document.documentElement.dataset.light };
    });
    expect(info.kind).toBe("shadows");
    expect(info.light).toBe("on");
    expect(info.w).toBeLessThan(info.inner);
    expect(info.css).toBeGreaterThanOrEqual(info.inner);
    await page.waitForTimeout(1500);
    expect((await debug(page)).cells).toBeGreaterThan(info.w * info.h);
    await page.screenshot({ path: join(SHOTS, "backdrop-gallery.png") });
    expect(problems).toEqual([]);
  });

  it("stays unlit and asks for no frames under reduced motion", async () => {
    const { page } = await openPage(context);
    await page.emulateMedia({ reducedMotion: "reduce" });
    await openGallery(page, served, "");
    expect(await page.evaluate(() => document.documentElement.dataset.light)).toBe("off");
    const before = await debug(page);
    await page.mouse.move(200, 200);
    await page.mouse.move(400, 300);
    await page.waitForTimeout(1500);
    expect((await debug(page)).frames).toBe(before.frames);
  });

  it("prints the frames it draws over 10 s with nothing moving", async () => {
    const { page } = await openPage(context);
    await openGallery(page, served, "motion=auto");
    await page.waitForTimeout(2000);
    const a = await debug(page);
    await page.waitForTimeout(10_000);
    const b = await debug(page);
    console.log(`backdrop idle 10 s: frames ${b.frames - a.frames}, scans ${b.scans - a.scans}, reads ${b.reads - a.reads}, cells ${b.cells - a.cells}`);
  }, 30_000);
});
