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

  it("follows a light on a drifting ribbon without reading every light again", async () => {
    const { page } = await openPage(context);
    await openGallery(page, served, "motion=auto");
    await page.evaluate(() => {
      // Only the backdrop and one ribbon stay, so nothing else moves.
      for (const el of [...document.body.children]) if (!el.classList.contains("bd")) el.remove();
      const drift = document.createElement("div");
      drift.className = "drift";
      drift.style.cssText = "position:fixed;left:0;top:300px;width:100%;height:40px";
      drift.innerHTML = '<div class="track" style="transform:translateX(0px)"><i data-light="3" data-lc="r" style="position:absolute;left:600px;top:0;width:30px;height:30px;display:block"></i></div>';
      document.body.append(drift);
    });
    await page.waitForTimeout(1200);
    const cell = (x: number) =>
      page.evaluate((cx) => {
        const c = document.querySelector(".bd canvas") as HTMLCanvasElement;
        const P = c.getBoundingClientRect().width / c.width;
        const d = c.getContext("2d")!.getImageData(Math.round(cx / P), Math.round(315 / P), 1, 1).data;
        return [d[0], d[1], d[2]].join(",");
      }, x);
    const litBefore = await cell(615);
    const a = await debug(page);
    for (let k = 1; k <= 20; k++) {
      await page.evaluate((x) => ((document.querySelector(".drift > .track") as HTMLElement).style.transform = `translateX(${x}px)`), -15 * k);
      await page.waitForTimeout(40);
    }
    await page.waitForTimeout(150);
    const b = await debug(page);
    expect(b.frames - a.frames).toBeGreaterThan(5);
    expect(b.reads - a.reads).toBeLessThan((b.frames - a.frames) / 2);
    expect(await cell(315)).toBe(litBefore);
    expect(await cell(615)).not.toBe(litBefore);
  });

  it("asks for no frames over 10 s when nothing moves, and prints what the gallery costs", async () => {
    const { page } = await openPage(context);
    await openGallery(page, served, "motion=auto");
    await page.waitForTimeout(2000);
    const a = await debug(page);
    await page.waitForTimeout(10_000);
    const b = await debug(page);
    // The gallery keeps moving (glints are lights, the ribbon drifts): a figure, not a rule.
    console.log(`backdrop, gallery 10 s: frames ${b.frames - a.frames}, scans ${b.scans - a.scans}, reads ${b.reads - a.reads}, cells ${b.cells - a.cells}`);
    // Still lights alone: the loop sleeps and only rereads on its timer.
    await page.evaluate(() => {
      for (const el of [...document.body.children]) if (!el.classList.contains("bd")) el.remove();
      document.body.insertAdjacentHTML("beforeend", '<b data-light="1" data-lc="m" style="position:fixed;left:200px;top:200px;width:40px;height:20px"></b><b data-light="2" data-lc="c" style="position:fixed;left:500px;top:300px;width:40px;height:20px"></b>');
    });
    await page.waitForTimeout(1500);
    const c = await debug(page);
    await page.waitForTimeout(10_000);
    const d = await debug(page);
    console.log(`backdrop, still lights 10 s: frames ${d.frames - c.frames}, scans ${d.scans - c.scans}, reads ${d.reads - c.reads}, cells ${d.cells - c.cells}`);
    expect(d.frames - c.frames).toBe(0);
    expect(d.cells - c.cells).toBe(0);
  }, 40_000);
});
