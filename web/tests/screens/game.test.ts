// The game panel in its place on the home screen, over the mocked shell: an install keeps to its
// card; a play that runs takes the ribbon's place with the run's card and the log, drawn as text;
// its crash shows the hint box with the memory advice and the hint line marked, the hint's action
// opens the client window, and the back button gives the ribbon back. Screenshots of the panel.
import { join } from "node:path";
import type { Page } from "playwright-core";
import { expect, it } from "vitest";
import { openPage } from "./support/browser";
import { SHOTS, useTestPage } from "./support/test-page";
import { slow } from "./support/slowdown";

const t = useTestPage("home");
const PROFILES = [
  { uuid: "u-ash", name: "Пепельные земли", version: "1.20.1", dir: "ash", installed: true, ram: 6144 },
  { uuid: "u-vorn", name: "Ворн", version: "1.12.2", dir: "vorn", installed: true },
  { uuid: "u-tundra", name: "Тундра", version: "1.16.5", dir: "tundra", installed: false },
];
const MB = 1024 * 1024;

async function opened(more: Record<string, unknown> = {}) {
  const o = await openPage(t.context, {
    hello: { hello: "t", link: "standin 1.0", launcher: "5.7.0", java: "17" },
    core: {
      ...more,
      install: { ok: null, delayMs: 600_000 },
      play: { ok: null, delayMs: 600_000 },
      "crash.collect": { ok: { files: [], size: 0, data: "" } },
      settings: { ok: { ramMb: 2048, autoRamMb: 3072, safeRamMb: 8192, totalRamMb: 16384, maxRamMb: 16384 } },
    },
  });
  await o.page.goto(t.served.url);
  await o.page.waitForFunction(() => document.documentElement.dataset.ready === "1");
  await call(o.page, "setup", { profiles: PROFILES });
  await call(o.page, "mount");
  await o.page.waitForSelector("[data-home] [data-testid=ribbon] [data-uuid]");
  return o;
}

const call = (page: Page, name: string, ...args: unknown[]) =>
  page.evaluate(([n, a]) => ((window as unknown as { __game: Record<string, (...x: unknown[]) => unknown> }).__game[n as string](...(a as unknown[]))), [name, args] as const);

it("updates a client whose backup failed, and tells the player the backup failed", async () => {
  const { page, recorded } = await opened({ "backup.make": { err: "backup: the copy was not made: No space left on device" } });
  await call(page, "setup", { updates: { "u-ash": "ash-v2" } });
  await call(page, "install", "u-ash");
  await expect.poll(async () => (await recorded()).sent.filter((s) => s.m === "install").length).toBe(1);
  expect((await recorded()).sent.filter((s) => s.m === "backup.make").map((s) => s.p)).toEqual([expect.objectContaining({ uuid: "u-ash", reason: "update" })]);
  const toasts = (await call(page, "toasts")) as Array<{ kind: string; title: string; text: string | null }>;
  expect(toasts).toEqual([{ kind: "warn", title: "Резервная копия настроек: перед обновлением", text: "Пепельные земли: backup: the copy was not made: No space left on device" }]);
  await page.close();
});

it("keeps an install on its card: no panel, the ribbon stays", async () => {
  const { page, problems } = await opened();
  await call(page, "install", "u-tundra");
  await call(page, "push", "phase", { phase: "CLIENT" });
  await call(page, "push", "progress", { current: 3 * MB, total: 8 * MB });
  await page.locator("[data-testid=ribbon] [data-copy='0'] [data-uuid=u-tundra] [data-fill]").waitFor({ timeout: slow(5000) });
  await page.waitForTimeout(300);
  expect(await page.locator("[data-game-panel]").count()).toBe(0);
  expect(await page.locator("[data-testid=ribbon] [data-copy='0'] [data-uuid=u-tundra]").count()).toBe(1);
  expect(problems).toEqual([]);
  await page.close();
});

it("shows a running game's panel with its card and log, then the crash hint, and gives the ribbon back", async () => {
  const { page, problems } = await opened();
  await call(page, "play", "u-ash");
  await call(page, "push", "game", { state: "started", java: "17.0.15", xmx: 2048, autoRam: false, pid: 4242 });
  await page.waitForSelector("[data-home-stage] [data-game-panel][data-run=run]");
  await expect.poll(() => page.locator("[data-home-stage]").getAttribute("data-mode")).toBe("mid");
  expect(await page.locator("[data-testid=ribbon]").count()).toBe(0);
  expect(await page.locator("[data-game-panel] [data-uuid=u-ash]").count()).toBe(1);
  await call(page, "toggleLog", true);
  const lines = Array.from({ length: 450 }, (_, i) => `[Render thread/INFO]: line ${i}`).join("\n");
  await call(page, "push", "output", { text: `${lines}\n<b>bold</b> stays text` });
  await page.waitForSelector("[data-testid=game-log] .logp .ll");
  await expect.poll(() => page.locator("[data-testid=game-log] h3").textContent()).toContain("Пепельные земли");
  // The log shows its last 400 lines and stands at its end.
  await expect.poll(() => page.locator(".logp .ll").count()).toBe(400);
  await expect
    .poll(() => page.locator(".logp").evaluate((e) => Math.abs(e.scrollHeight - e.clientHeight - e.scrollTop) <= 1))
    .toBe(true);
  expect(await page.locator(".logp b").count()).toBe(0);
  expect(await page.locator(".logp").textContent()).toContain("<b>bold</b> stays text");
  await page.locator("[data-home]").screenshot({ path: join(SHOTS, "home-game-run.png") });

  await call(page, "push", "output", { text: 'Exception in thread "Render thread" java.lang.OutOfMemoryError: Java heap space' });
  await call(page, "push", "game", { state: "finished", code: 1 });
  await page.waitForSelector("[data-game-panel][data-run=crash] [data-crash-hint=oom]");
  await expect.poll(() => page.locator(".logp .ll.hint").textContent()).toContain("OutOfMemoryError");
  // 2 GB set, 8 GB safe: one more gigabyte is offered, of the 16 GB the computer has.
  await expect.poll(() => page.locator("[data-crash-hint]").textContent()).toMatch(/2 ГБ.*3 ГБ.*16 ГБ/s);
  await expect.poll(() => page.locator(".logp").evaluate((e) => Math.abs(e.scrollHeight - e.clientHeight - e.scrollTop) <= 1)).toBe(true);
  await page.locator("[data-home]").screenshot({ path: join(SHOTS, "home-game-crash.png") });

  // The hint's action (not the card's gear, which names the client too) opens the client window.
  await page.locator("[data-testid=game-log] .buttons").getByRole("button", { name: /^(Настройки клиента|Client settings)$/ }).click();
  expect(await call(page, "nav")).toMatchObject({ win: { kind: "client", uuid: "u-ash", tab: "client" } });

  await page.getByRole("button", { name: /Назад к серверам|Back to the servers/ }).click();
  await page.waitForSelector("[data-home-stage][data-mode=none] [data-testid=ribbon] [data-uuid]");
  expect(await page.locator("[data-game-panel]").count()).toBe(0);
  expect(problems).toEqual([]);
  await page.close();
});

it("back while the game runs closes only the panel: the run and its crash view stay", async () => {
  const { page, problems } = await opened();
  await call(page, "play", "u-ash");
  await call(page, "push", "game", { state: "started", java: "17.0.15", xmx: 2048, autoRam: false, pid: 4242 });
  await page.waitForSelector("[data-home-stage] [data-game-panel][data-run=run]");
  await page.getByRole("button", { name: /Назад к серверам|Back to the servers/ }).click();
  await page.waitForSelector("[data-home-stage][data-mode=none] [data-testid=ribbon] [data-uuid]");
  expect(await call(page, "run")).toEqual({ state: "run", uuid: "u-ash" });
  // The game's end still finds its run: the crash opens the panel again with its hint.
  await call(page, "push", "output", { text: "java.lang.OutOfMemoryError: Java heap space" });
  await call(page, "push", "game", { state: "finished", code: 1 });
  await page.waitForSelector("[data-game-panel][data-run=crash] [data-crash-hint=oom]");
  expect(await call(page, "run")).toEqual({ state: "crash", uuid: "u-ash" });
  expect(problems).toEqual([]);
  await page.close();
});

it("keeps an announcement clear of the crash view's log", async () => {
  const { page, problems } = await opened();
  await call(page, "play", "u-ash");
  await call(page, "push", "game", { state: "started", java: "17.0.15", xmx: 2048, autoRam: false, pid: 4242 });
  await page.waitForSelector("[data-game-panel][data-run=run]");
  await call(page, "toggleLog", true);
  const lines = Array.from({ length: 120 }, (_, i) => `[Render thread/INFO]: a long line of the game's own output, number ${i}, that runs to the log's right end`).join("\n");
  await call(page, "push", "output", { text: `${lines}\nException in thread "Render thread" java.lang.OutOfMemoryError: Java heap space` });
  await call(page, "push", "game", { state: "finished", code: 1 });
  await page.waitForSelector("[data-game-panel][data-run=crash] .logp .ll");
  await call(page, "sticky", "Ярмарка на спавне", "Торговцы со всех серверов до конца недели");
  await page.locator("[data-toast]").waitFor();
  const clear = () =>
    page.evaluate(() => {
      const log = document.querySelector(".logp")!.getBoundingClientRect();
      const t = document.querySelector("[data-toast]")!.getBoundingClientRect();
      return t.right <= log.left || t.left >= log.right || t.bottom <= log.top || t.top >= log.bottom;
    });
  await expect.poll(clear).toBe(true);
  // Still in the window, whole.
  const t = (await page.locator("[data-toast]").boundingBox())!;
  const size = page.viewportSize()!;
  expect(t.x >= 0 && t.y >= 0 && t.x + t.width <= size.width && t.y + t.height <= size.height).toBe(true);
  await page.screenshot({ path: join(SHOTS, "home-game-crash-toast.png") });
  expect(problems).toEqual([]);
  await page.close();
});
