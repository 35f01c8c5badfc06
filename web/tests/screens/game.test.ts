// The game panel over the mocked shell: a download with its bytes and speed, and the crash view
// of a game that ran out of memory, whose output is drawn as text with the hint line marked by a
// class. Screenshots of both.
import { mkdir } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, expect, it } from "vitest";
import { openBrowser, openPage } from "./support/browser";
import { serveTestPage } from "./support/test-page";
import type { Served } from "./support/server";

let served: Served;
let browser: Awaited<ReturnType<typeof openBrowser>>;
let context: BrowserContext;
const SHOTS = process.env.HV_SHOTS || join(tmpdir(), "hv-gallery-shots");
const PROFILES = [{ uuid: "u-ash", name: "Пепельные земли", version: "1.20.1", dir: "ash", installed: true }];
const MB = 1024 * 1024;

beforeAll(async () => {
  served = await serveTestPage("game-panel");
  browser = await openBrowser();
  context = browser.context;
  await mkdir(SHOTS, { recursive: true });
}, 120_000);

afterAll(async () => {
  await browser?.close();
  await served?.close();
});

async function opened() {
  const o = await openPage(context, {
    hello: { hello: "t", link: "standin 1.0", launcher: "5.7.0", java: "17" },
    core: {
      install: { ok: null, delayMs: 600_000 },
      play: { ok: null, delayMs: 600_000 },
      "crash.collect": { ok: { files: [], size: 0, data: "" } },
    },
  });
  await o.page.goto(served.url);
  await o.page.waitForFunction(() => document.documentElement.dataset.ready === "1");
  await o.page.evaluate((profiles) => (window as unknown as { __game: { setup(s: unknown): void } }).__game.setup({ profiles }), PROFILES);
  return o;
}

const call = (page: Page, name: string, ...args: unknown[]) =>
  page.evaluate(([n, a]) => ((window as unknown as { __game: Record<string, (...x: unknown[]) => void> }).__game[n as string](...(a as unknown[]))), [name, args] as const);

it("shows a download's lines, bytes and speed", async () => {
  const { page, problems } = await opened();
  await call(page, "install", "u-ash");
  await page.waitForSelector(".game");
  await call(page, "push", "phase", { phase: "CLIENT" });
  await call(page, "push", "stage", { stage: "download" });
  await call(page, "push", "progress", { current: 0, total: 8 * MB });
  await page.waitForTimeout(700);
  await call(page, "push", "progress", { current: 3 * MB, total: 8 * MB });
  const text = await page.locator(".game .count").textContent();
  expect(text).toMatch(/^37% · /);
  expect(text).toMatch(/\/с|\/s/);
  await page.locator(".game").screenshot({ path: join(SHOTS, "game-download.png") });
  expect(problems).toEqual([]);
  await page.close();
});

it("shows the crash view with its support code and the hint line as text", async () => {
  const { page, problems } = await opened();
  await call(page, "play", "u-ash");
  await page.waitForSelector(".game");
  await call(page, "push", "game", { state: "started", java: "17.0.15", xmx: 512, autoRam: true, pid: 4242 });
  await call(page, "push", "output", { text: "[Render thread/INFO]: LWJGL Version: 3.3.1\n<b>bold</b> stays text" });
  await call(page, "push", "output", { text: 'Exception in thread "Render thread" java.lang.OutOfMemoryError: Java heap space' });
  await call(page, "push", "game", { state: "finished", code: 1 });
  await page.waitForSelector(".game[data-state=crash] .logp .ll");
  await expect.poll(() => page.locator(".logp .ll.hint").textContent()).toContain("OutOfMemoryError");
  expect(await page.locator(".game .lines").textContent()).toMatch(/HV-[0-9A-Z]{5}/);
  expect(await page.locator(".logp b").count()).toBe(0);
  expect(await page.locator(".logp").textContent()).toContain("<b>bold</b> stays text");
  await page.locator(".game").screenshot({ path: join(SHOTS, "game-crash.png") });
  expect(problems).toEqual([]);
  await page.close();
});
