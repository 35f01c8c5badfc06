// The client window's "game" tab over the mocked shell: the kept copies and their restore with
// picked files, a kept store, and an import whose archive is shown before anything is written.
import { join } from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { openPage, type Recorded, type Scenario } from "./support/browser";
import { SHOTS, useTestPage } from "./support/test-page";
import { slow } from "./support/slowdown";

const t = useTestPage("client-window");

const PROFILES = [
  { uuid: "u-tech", name: "Техномагия", version: "1.19.2", address: "techno.example:25565", dir: "technomagic", installed: true },
  { uuid: "u-sky", name: "Небесный остров", version: "1.19.2", address: "sky.example:25565", dir: "skyblock", installed: true },
];
const DIRS = { updatesDir: "/home/mira/.local/share/HALVOREN/updates", defaultUpdatesDir: "/home/mira/.local/share/HALVOREN/updates", old: null, free: 1e11 };
const LIST = {
  copies: [
    { id: "c2", created: "2026-12-10T18:40:00Z", reason: "update", optionals: ["JEI"], files: [
      { path: "options.txt", size: 4200, now: true }, { path: "config/jei.cfg", size: 300, now: true }, { path: "optionsof.txt", size: 900, now: false },
    ] },
    { id: "c1", created: "2026-12-01T09:05:00Z", reason: "beforeRestore", files: [{ path: "options.txt", size: 4100, now: true }] },
  ],
  stores: { screenshots: { files: 6, bytes: 9 * 1024 * 1024, items: 6, path: "/home/mira/kept/screenshots" } },
};

async function opened(core: Scenario["core"] = {}, commands: Scenario["commands"] = {}) {
  const o = await openPage(t.context, {
    hello: { hello: "t", link: "standin 1.0", launcher: "5.7.0", java: "17" },
    commands,
    core: { settings: { ok: { uuid: "u-tech", ramMb: 4096, flags: {}, optionals: [] } }, "backup.list": { ok: LIST }, ping: { ok: { online: 1, max: 10, players: [] } }, ...core },
  });
  await o.page.goto(t.served.url);
  await o.page.waitForFunction(() => document.documentElement.dataset.ready === "1");
  await o.page.evaluate(
    ([profiles, dirs]) => {
      const c = (window as unknown as { __client: { setup(s: unknown): void; open(u: string, t: string | null): void } }).__client;
      c.setup({ profiles, dirs });
      c.open("u-tech", "backup");
    },
    [PROFILES, DIRS] as const,
  );
  await o.page.waitForSelector("[data-copies]");
  await o.page.evaluate(() => document.fonts.ready.then(() => undefined));
  return o;
}

const sent = async (recorded: () => Promise<Recorded>, m: string) => (await recorded()).sent.filter((s) => s.m === m).map((s) => s.p as Record<string, unknown>);
const shot = (page: Page, name: string) => page.locator(".dlg-in").last().screenshot({ path: join(SHOTS, name) });

describe("the game tab", () => {
  it("lists the copies with their reasons and restores two picked files after asking", async () => {
    const { page, recorded, problems } = await opened({ "backup.restore": { ok: { restored: 2, undo: "c3" } }, "optionals.set": { ok: { uuid: "u-tech", optionals: [] } } });
    expect(await page.locator('[role="tab"][aria-selected="true"]').getAttribute("data-tab")).toBe("game");
    const copies = page.locator("[data-copies]");
    expect(await copies.innerText()).toContain("перед обновлением");
    expect(await page.locator('[data-store="screenshots"]').innerText()).toContain("9.0");
    await shot(page, "client-window-game.png");
    await page.getByText("Выбрать файлы").click();
    const restore = copies.locator("button.go, button").last();
    for (const f of ["options.txt", "config/jei.cfg", "optionsof.txt"]) await page.locator("[data-files] label", { hasText: f }).click();
    expect(await restore.isDisabled()).toBe(true);
    for (const f of ["options.txt", "optionsof.txt"]) await page.locator("[data-files] label", { hasText: f }).click();
    expect(await restore.innerText()).toContain("2");
    await shot(page, "client-window-game-pick.png");
    await restore.click();
    await page.locator(".dlg-in").nth(1).getByRole("button", { name: "Восстановить" }).click();
    await expect.poll(() => sent(recorded, "backup.restore")).toEqual([{ uuid: "u-tech", id: "c2", files: ["options.txt", "optionsof.txt"] }]);
    await expect.poll(() => sent(recorded, "optionals.set")).toEqual([{ uuid: "u-tech", enabled: ["JEI"] }]);
    await page.locator(".toast, [data-toast]").first().waitFor();
    expect(problems).toEqual([]);
  });

  it("shows an archive from another version before importing, with the groups it may not bring disabled", async () => {
    const info = { version: "1.12.2", client: "Старый клиент", clientUuid: "u-old", created: "2026-11-20T12:00:00Z", optionals: [],
      groups: { game: { files: 3, bytes: 5000 }, video: { files: 1, bytes: 900 }, saves: { files: 40, bytes: 3_000_000 } } };
    const { page, recorded } = await opened(
      { "settings.importInfo": { ok: info }, "settings.import": { ok: { files: 3, changed: 0, same: 0, skipped: [], undo: "c9", optionals: null } } },
      { pick_open: { ok: "/home/mira/Техномагия settings 2026-11-20.zip" } },
    );
    await page.getByRole("button", { name: "Импорт" }).click();
    const dlg = page.locator("[data-archive=import]");
    await dlg.waitFor();
    expect(await sent(recorded, "settings.import")).toEqual([]);
    expect(await dlg.locator("[data-import-from]").innerText()).toContain("Техномагия settings 2026-11-20.zip");
    expect(await dlg.locator("[data-other-version]").count()).toBe(1);
    const boxes = dlg.locator('input[type="checkbox"]');
    expect(await boxes.evaluateAll((l) => l.map((i) => [(i as HTMLInputElement).checked, (i as HTMLInputElement).disabled]))).toEqual([
      [true, false], [false, true], [false, true],
    ]);
    await shot(page, "client-window-import.png");
    await page.locator(".dlg-in").last().getByRole("button", { name: "Импортировать" }).click();
    await expect.poll(() => sent(recorded, "settings.import")).toEqual([{ uuid: "u-tech", path: "/home/mira/Техномагия settings 2026-11-20.zip", groups: ["game"] }]);
  });

  it("keeps the import dialog open while the import runs: Cancel, Escape and the close button wait for it", async () => {
    const info = { version: "1.19.2", client: "Техномагия", clientUuid: "u-other", created: "2026-12-10T12:00:00Z", optionals: [],
      groups: { game: { files: 2, bytes: 5000 } } };
    const { page, recorded } = await opened(
      { "settings.importInfo": { ok: info }, "settings.import": { ok: { files: 2, changed: 0, same: 0, skipped: [], undo: "c9", optionals: null }, delayMs: slow(2500) } },
      { pick_open: { ok: "/home/mira/slow.zip" } },
    );
    await page.getByRole("button", { name: "Импорт" }).click();
    const dlg = page.locator(".dlg-in").last();
    await dlg.locator("[data-archive=import]").waitFor();
    await dlg.getByRole("button", { name: "Импортировать" }).click();
    await expect.poll(() => sent(recorded, "settings.import")).toHaveLength(1);
    const cancel = dlg.getByRole("button", { name: "Отмена" });
    expect(await cancel.isDisabled()).toBe(true);
    await page.keyboard.press("Escape");
    await dlg.getByRole("button", { name: "Закрыть" }).click();
    await page.waitForTimeout(400);
    expect(await page.locator("[data-archive=import]").count()).toBe(1);
    // Once the import answered, the dialog closes by itself.
    await page.locator("[data-archive=import]").waitFor({ state: "detached", timeout: slow(10_000) });
  });

  it("keeps the window and its tabs in place from tab to tab, the transfer button as wide as its label", async () => {
    const { page } = await opened();
    const place = () => page.locator(".dlg-in").first().evaluate((el) => {
      const tabs = el.querySelector('[role="tablist"]')!.getBoundingClientRect();
      const r = el.getBoundingClientRect();
      return { top: Math.round(r.top), height: Math.round(r.height), tabs: Math.round(tabs.top) };
    });
    const onGame = await place();
    const transfer = page.getByRole("button", { name: "Перенести" });
    const [button, body] = await Promise.all([transfer.boundingBox(), page.locator("[data-game-tab]").boundingBox()]);
    expect(button!.width).toBeLessThan(body!.width / 2);
    for (const tab of ["client", "game"]) {
      await page.locator(`[data-tab="${tab}"]`).click();
      await page.locator(`[data-${tab}-tab]`).waitFor();
      expect(await place(), tab).toEqual(onGame);
    }
  });

  it("offers back the mod choice of an archive from this same client, in words that fit an archive", async () => {
    const info = { version: "1.19.2", client: "Техномагия", clientUuid: "u-tech", created: "2026-12-10T12:00:00Z", optionals: ["JEI"],
      groups: { game: { files: 1, bytes: 426 } } };
    const { page, recorded } = await opened(
      { "settings.importInfo": { ok: info }, "settings.import": { ok: { files: 1, changed: 0, same: 0, skipped: [], undo: null, optionals: ["JEI"] } },
        "optionals.set": { ok: { uuid: "u-tech", optionals: [] } } },
      { pick_open: { ok: "/home/mira/Техномагия settings 2026-12-10.zip" } },
    );
    await page.getByRole("button", { name: "Импорт" }).click();
    const dlg = page.locator("[data-archive=import]");
    await dlg.waitFor();
    const mods = dlg.locator("label", { hasText: "Вернуть выбор модов (1)" });
    expect(await mods.count()).toBe(1);
    // The same hint serves the kept copies and the archives: it names neither.
    expect(await mods.innerText()).not.toMatch(/копи|архив/);
    await page.locator(".dlg-in").last().getByRole("button", { name: "Импортировать" }).click();
    await expect.poll(() => sent(recorded, "settings.import")).toEqual([{ uuid: "u-tech", path: "/home/mira/Техномагия settings 2026-12-10.zip", groups: ["game", "optionals"] }]);
    await expect.poll(() => sent(recorded, "optionals.set")).toEqual([{ uuid: "u-tech", enabled: ["JEI"] }]);
  });
});
