// The client window over the mocked shell: its tabs, the memory slider's one save per drag, an
// alternative mod switching its rival off, the folder of a profile whose folder name leads
// elsewhere, and a screenshot of each tab.
import { join } from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { translate } from "../../src/lib/i18n/messages";
import { openBrowser, openPage, type Recorded, type Scenario } from "./support/browser";
import { SHOTS, useTestPage } from "./support/test-page";

const t = useTestPage("client-window");

const mod = (name: string, o: Record<string, unknown> = {}) => ({
  name, description: `${name}: описание`, enabled: false, def: false, visible: true, available: true, limited: false,
  group: [], dependencies: [], conflicts: [], depth: 1, ...o,
});
const MODS = [
  mod("JEI", { enabled: true, def: true }),
  mod("Sodium", { category: "Графика", group: ["OptiFine"], enabled: true, def: true }),
  mod("OptiFine", { category: "Графика", group: ["Sodium"] }),
  mod("Iris Shaders", { category: "Графика", dependencies: ["Sodium"], depth: 2 }),
  mod("Replay Mod", { category: "Общение", available: false, needs: "ранг VIP" }),
];
const SETTINGS = {
  uuid: "u-tech", ramMb: 4096, totalRamMb: 16384, maxRamMb: 16384, safeRamMb: 12288, autoRamMb: 6144, recRam: [6144, 8192],
  flags: { AUTO_ENTER: false, FULLSCREEN: true, LINUX_WAYLAND_SUPPORT: false, DEBUG_SKIP_FILE_MONITOR: false }, canSkipFileMonitor: false,
  java: null, recommendedJava: "/usr/lib/jvm/java-17",
  javaList: [
    { path: "/usr/lib/jvm/java-8", version: "8", recommended: false, compatible: false },
    { path: "/usr/lib/jvm/java-17", version: "17", recommended: true, compatible: true },
    { path: "/usr/lib/jvm/java-21", version: "21", recommended: false, compatible: true },
  ],
  optionals: MODS, optionalsChanged: false,
};
const SWITCHED = { ...SETTINGS, optionals: MODS.map((m) => (m.name === "Sodium" ? { ...m, enabled: false } : m.name === "OptiFine" ? { ...m, enabled: true } : m)) };
const PROFILES = [
  { uuid: "u-tech", name: "Техномагия", version: "1.19.2", address: "techno.example:25565", dir: "technomagic", installed: true, minJava: 17, maxJava: 21 },
  { uuid: "u-odd", name: "Чужая папка", version: "1.20.1", address: "odd.example:25565", dir: "../../.ssh", installed: true },
];
const DIRS = { updatesDir: "/home/mira/.local/share/HALVOREN/updates", defaultUpdatesDir: "/home/mira/.local/share/HALVOREN/updates", old: null, free: 1e11 };

async function opened(uuid = "u-tech", tab: string | null = null, core: Scenario["core"] = {}) {
  const o = await openPage(t.context, {
    hello: { hello: "t", link: "standin 1.0", launcher: "5.7.0", java: "17" },
    core: {
      settings: { ok: { ...SETTINGS, uuid } },
      saveSettings: { ok: { ...SETTINGS, ramMb: 8192 } },
      "optionals.toggle": { ok: null },
      "optionals.save": { ok: SWITCHED },
      ping: { ok: { online: 1, max: 10, players: [] } },
      ...core,
    },
  });
  await o.page.goto(t.served.url);
  await o.page.waitForFunction(() => document.documentElement.dataset.ready === "1");
  await o.page.evaluate(
    ([profiles, dirs, u, t]) => {
      const c = (window as unknown as { __client: { setup(s: unknown): void; open(u: string, t: string | null): void } }).__client;
      c.setup({ profiles, dirs });
      c.open(u as string, t as string | null);
    },
    [PROFILES, DIRS, uuid, tab] as const,
  );
  await o.page.waitForSelector("[data-client-tab], [data-mods-tab]");
  await o.page.evaluate(() => document.fonts.ready.then(() => undefined));
  return o;
}

const sent = async (recorded: () => Promise<Recorded>, m: string) => (await recorded()).sent.filter((s) => s.m === m).map((s) => s.p as Record<string, unknown>);
const shot = (page: Page, name: string) => page.locator(".dlg-in").screenshot({ path: join(SHOTS, name) });

describe("the client window", () => {
  it("opens on the client tab with the server's settings and switches to the mods", async () => {
    const { page, problems, recorded } = await opened();
    expect(await sent(recorded, "settings")).toEqual([{ uuid: "u-tech" }]);
    expect(await page.locator('[role="tab"][aria-selected="true"]').getAttribute("data-tab")).toBe("client");
    expect(await page.locator('[role="tab"][data-tab="mods"]').innerText()).toContain("2/5");
    expect(await page.locator('[role="tab"][data-tab="game"]').isVisible()).toBe(true);
    expect(await page.locator("[data-ram-thumb]").getAttribute("aria-valuenow")).toBe("4096");
    expect(await page.locator("[data-client-folder]").innerText()).toBe("/home/mira/.local/share/HALVOREN/updates/technomagic");
    await shot(page, "client-window-client.png");

    await page.click('[role="tab"][data-tab="mods"]');
    await page.waitForSelector("[data-mods-tab]");
    expect(await page.locator("[data-mods-tab] h3").allInnerTexts()).toEqual(["Основные", expect.stringMatching(/^Графика/), expect.stringMatching(/^Общение/)]);
    await shot(page, "client-window-mods.png");
    expect(problems).toEqual([]);
  });

  it("sends one save when a drag ends, with the value where it was released", async () => {
    const { page, recorded } = await opened();
    const box = (await page.locator(".track").boundingBox())!;
    const y = box.y + box.height / 2;
    await page.mouse.move(box.x + box.width * 0.2, y);
    await page.mouse.down();
    for (const f of [0.3, 0.4, 0.5, 0.6]) await page.mouse.move(box.x + box.width * f, y, { steps: 4 });
    expect(await sent(recorded, "saveSettings")).toEqual([]);
    const shown = Number(await page.locator("[data-ram-thumb]").getAttribute("aria-valuenow"));
    await page.mouse.up();
    await expect.poll(() => sent(recorded, "saveSettings")).toEqual([{ uuid: "u-tech", ramMb: shown }]);
    expect(shown % 512).toBe(0);
    expect(shown).toBeGreaterThan(8192);
    // The answer (8 GB) is what the slider shows afterwards.
    await expect.poll(() => page.locator("[data-ram-thumb]").getAttribute("aria-valuenow")).toBe("8192");
  });

  it("a key press saves the next step; typing clamps and says so", async () => {
    const { page, recorded } = await opened();
    await page.focus("[data-ram-thumb]");
    await page.keyboard.press("PageUp");
    await expect.poll(() => sent(recorded, "saveSettings")).toEqual([{ uuid: "u-tech", ramMb: 6144 }]);
    await expect.poll(() => page.locator("[data-ram-thumb]").getAttribute("aria-valuenow")).toBe("8192");
    await page.click("[data-ram-value]");
    await page.keyboard.type("99999");
    await page.keyboard.press("Enter");
    await expect.poll(() => sent(recorded, "saveSettings")).toHaveLength(2);
    expect((await sent(recorded, "saveSettings"))[1]).toEqual({ uuid: "u-tech", ramMb: 16384 });
    expect(await page.locator("[data-ram-hint]").innerText()).toContain("16384");
  });

  it("\"as it was\" is off until something changed, then brings back memory, flags and mods", async () => {
    const { page, recorded } = await opened();
    const asWas = page.locator(".dlg-foot button").last();
    expect(await asWas.isDisabled()).toBe(true);
    await page.focus("[data-ram-thumb]");
    await page.keyboard.press("End");
    await expect.poll(() => asWas.isDisabled()).toBe(false);
    await asWas.click();
    await expect.poll(() => sent(recorded, "optionals.set")).toEqual([{ uuid: "u-tech", enabled: ["JEI", "Sodium"] }]);
    expect((await sent(recorded, "saveSettings")).at(-1)).toEqual({ uuid: "u-tech", ramMb: 4096, flags: SETTINGS.flags });
  });

  it("wears the server's colours and its 16-pixel emblem", async () => {
    const { page } = await opened();
    const dlg = page.locator(".dlg-in.client-win");
    expect(await dlg.getAttribute("style")).toMatch(/--a1: ?#[0-9a-f]{6}; ?--a2: ?#[0-9a-f]{6}; ?--a3: ?#[0-9a-f]{6}/i);
    const crest = dlg.locator(".dlg-head [data-crest]");
    expect(await crest.locator("img, svg").count()).toBe(1);
    const size = await crest.evaluate((e) => {
      const p = parseFloat(getComputedStyle(e).getPropertyValue("--p"));
      const r = e.getBoundingClientRect();
      return [r.width / p, r.height / p];
    });
    expect(size).toEqual([16, 16]);
  });

  it("a memory save the core refuses puts the slider back on the last settings", async () => {
    const { page, recorded } = await opened("u-tech", null, { saveSettings: { err: "hv.settings.locked" } });
    await page.focus("[data-ram-thumb]");
    await page.keyboard.press("PageUp");
    await expect.poll(() => sent(recorded, "saveSettings")).toEqual([{ uuid: "u-tech", ramMb: 6144 }]);
    await page.locator(".toast, [data-toast]").first().waitFor();
    await expect.poll(() => page.locator("[data-ram-thumb]").getAttribute("aria-valuenow")).toBe("4096");
    expect(await page.locator("[data-ram-value]").innerText()).toBe("4 ГБ");
  });

  it("Reinstall deletes the client and installs it again", async () => {
    const { page, recorded } = await opened("u-tech", null, {
      "settings.scan": { ok: { groups: { screenshots: { files: 3, bytes: 5_000_000 } } } },
      deleteClient: { ok: { backup: 0, shots: 0 } },
      install: { ok: null },
      profiles: { ok: PROFILES },
    });
    const reinstall = page.getByRole("button", { name: "Переустановить" });
    await reinstall.click();
    await expect.poll(() => reinstall.count()).toBe(2);
    await reinstall.last().click();
    await expect.poll(() => sent(recorded, "install")).toEqual([{ uuid: "u-tech" }]);
    expect(await sent(recorded, "deleteClient")).toEqual([{ uuid: "u-tech", keepSettings: true, keep: ["screenshots"] }]);
    await page.getByText("Клиент установлен").waitFor();
    expect(await page.getByText("Переустановка не завершилась").count()).toBe(0);
  });

  it("picking an alternative switches its rival off and says by which", async () => {
    const { page, recorded } = await opened("u-tech", "mods");
    await page.click('[data-mod="OptiFine"] label');
    await expect.poll(() => sent(recorded, "optionals.save")).toEqual([{ uuid: "u-tech" }]);
    expect(await sent(recorded, "optionals.toggle")).toEqual([{ uuid: "u-tech", name: "OptiFine", enabled: true }]);
    await expect.poll(() => page.locator('[data-mod="Sodium"] [data-mod-note]').innerText()).toContain("OptiFine");
    expect(await page.locator('[data-mod="OptiFine"] input').isChecked()).toBe(true);
    expect(await page.locator('[data-mod="Replay Mod"] input').isDisabled()).toBe(true);
    await shot(page, "client-window-mods-switched.png");
  });

  it("offers no folder for a profile whose folder name leads outside the clients folder", async () => {
    const { page, recorded } = await opened("u-odd");
    expect(await page.locator("[data-no-folder]").count()).toBe(1);
    expect(await page.locator("[data-client-folder]").count()).toBe(0);
    expect((await recorded()).calls.filter((c) => c.cmd === "open_folder")).toEqual([]);
  });

  it("is never covered by a toast: the toasts stand beside it, clear of its close button", async () => {
    const { page, problems } = await opened();
    await page.evaluate(() => {
      const c = (window as unknown as { __client: { toast(title: string, text: string): void } }).__client;
      c.toast("Ежедневный сундук", "Заходи каждый день — 3 ключа");
      c.toast("Ярмарка на спавне", "Торговцы со всех серверов до конца недели");
    });
    await page.locator("[data-toast]").nth(1).waitFor();
    const apart = () =>
      page.evaluate(() => {
        const win = document.querySelector(".dlg-in")!.getBoundingClientRect();
        return [...document.querySelectorAll("[data-toast]")].map((t) => {
          const r = t.getBoundingClientRect();
          return r.right <= win.left || r.left >= win.right || r.bottom <= win.top || r.top >= win.bottom;
        });
      });
    await expect.poll(apart).toEqual([true, true]);
    // The close button takes a click, not a toast.
    const close = page.locator(".dlg-head").getByRole("button", { name: translate("ds.close") });
    const box = (await close.boundingBox())!;
    expect(await page.evaluate(([x, y]) => document.elementFromPoint(x, y)?.closest("[data-toast]") === null, [box.x + box.width / 2, box.y + box.height / 2])).toBe(true);
    await page.screenshot({ path: join(SHOTS, "client-window-toasts.png") });
    expect(problems).toEqual([]);
  });
});
