// The pet's particle layer on real canvases in Chromium: pictures load from "pet-mc/" beside the
// page, a tinted burst shows its colour where it was drawn, and the canvases empty and shrink.
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import { build } from "vite";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { openBrowser, openPage } from "./support/browser";
import { serveFolder, type Served } from "./support/server";
import { SHOTS } from "./support/test-page";
import { slow } from "./support/slowdown";

const web = fileURLToPath(new URL("../../", import.meta.url));
let out: string;
let served: Served;
let browser: Awaited<ReturnType<typeof openBrowser>>;

beforeAll(async () => {
  out = mkdtempSync(join(tmpdir(), "hv-pet-fx-"));
  await build({
    configFile: false,
    root: join(web, "tests/pet-fx"),
    publicDir: join(web, "public"),
    base: "./",
    logLevel: "error",
    build: { outDir: out, emptyOutDir: true, assetsInlineLimit: 0, reportCompressedSize: false },
  });
  served = await serveFolder(out);
  browser = await openBrowser();
}, slow(120_000));

afterAll(async () => {
  await browser?.close();
  await served?.close();
  if (out) rmSync(out, { recursive: true, force: true });
});

const fx = <T>(page: Page, fn: string, ...args: unknown[]) =>
  page.evaluate(([f, a]) => (window as unknown as { __fx: Record<string, (...x: unknown[]) => T> }).__fx[f as string](...(a as unknown[])), [fn, args] as const);

describe("the particle layer in a browser", () => {
  it("ships the pictures with the built page under pet-mc/", () => {
    expect(existsSync(join(web, "dist/pet-mc/mascot.png"))).toBe(true);
    expect(existsSync(join(web, "dist/pet-mc/particle_generic_7.png"))).toBe(true);
  });

  it("draws a tinted burst where it was made, then clears and shrinks the canvases", async () => {
    const { page, problems } = await openPage(browser.context);
    await page.goto(served.url);
    await page.waitForFunction(() => document.documentElement.dataset.ready === "1");
    const wanted = await page.evaluate(() => (window as unknown as { __fx: { wanted: number } }).__fx.wanted);
    await page.waitForFunction((n) => (window as unknown as { __fx: { loaded(): number } }).__fx.loaded() === n, wanted);

    // Size 8 at u = 4: a 16 px puff centred on (200, 150), in pure red.
    await fx(page, "burst", "poof", 200, 150, 1, "#ff0000", 4);
    const [w, h, iw, ih, dpr] = await fx<number[]>(page, "size");
    expect([w, h]).toEqual([Math.round(iw * dpr), Math.round(ih * dpr)]);
    const centre = await fx<number[]>(page, "pixel", 200, 150);
    expect(centre[3]).toBe(255);
    expect(centre[0]).toBeGreaterThan(150);
    expect(centre[1]).toBeLessThan(30);
    expect(centre[2]).toBeLessThan(30);
    expect(await fx<number[]>(page, "pixel", 230, 150)).toEqual([0, 0, 0, 0]);
    // A heart keeps its own colours: pink, not the white it was given.
    await fx(page, "burst", "heart", 400, 150, 1, "#ffffff", 4);
    const heart = await fx<number[]>(page, "pixel", 399, 149);
    expect(heart[0]).toBeGreaterThan(heart[1] + 60);

    await fx(page, "step", 20, 4);
    expect(await fx<number[]>(page, "pixel", 200, 150)).toEqual([0, 0, 0, 0]);
    await expect
      .poll(
        async () => {
          await fx(page, "step", 0, 4);
          return (await fx<number[]>(page, "size")).slice(0, 2);
        },
        { timeout: slow(3000) },
      )
      .toEqual([1, 1]);
    expect(problems).toEqual([]);
  });

  it("shows every prop, item and particle kind (a screenshot to look at)", async () => {
    const { page, problems } = await openPage(browser.context);
    await page.goto(served.url);
    await page.waitForFunction(() => document.documentElement.dataset.ready === "1");
    const wanted = await page.evaluate(() => (window as unknown as { __fx: { wanted: number } }).__fx.wanted);
    await page.waitForFunction((n) => (window as unknown as { __fx: { loaded(): number } }).__fx.loaded() === n, wanted, { timeout: slow(10_000) });
    // Pictures outside the mounting list load on first use; draw again once they are in. Each
    // load starts by giving a picture its address: those still on their way are counted.
    await page.evaluate(() => {
      const w = window as unknown as { __loading: number };
      w.__loading = 0;
      const src = Object.getOwnPropertyDescriptor(HTMLImageElement.prototype, "src")!;
      Object.defineProperty(HTMLImageElement.prototype, "src", {
        ...src,
        set(this: HTMLImageElement, v: string) {
          w.__loading++;
          const done = () => {
            w.__loading--;
            this.removeEventListener("load", done);
            this.removeEventListener("error", done);
          };
          this.addEventListener("load", done);
          this.addEventListener("error", done);
          src.set!.call(this, v);
        },
      });
    });
    await fx(page, "show", 3, 0);
    await page.waitForFunction(() => (window as unknown as { __loading: number }).__loading === 0, undefined, { timeout: slow(10_000) });
    await fx(page, "show", 3, 0);
    // The portal (blocks of 21 px standing on y = 240): obsidian frame, see-through purple inside.
    const frame = await fx<number[]>(page, "pixel", 18 + 10, 240 - 10, true);
    expect(frame[3]).toBe(255);
    const inside = await fx<number[]>(page, "pixel", 18 + 21 + 10, 135 + 21 + 10, true);
    expect(inside[3]).toBeGreaterThan(100);
    expect(inside[3]).toBeLessThan(255);
    expect(inside[2]).toBeGreaterThan(inside[1]);
    await page.screenshot({ path: join(SHOTS, "pet-fx.png"), clip: { x: 0, y: 0, width: 720, height: 400 } });
    expect(problems).toEqual([]);
  });
});
