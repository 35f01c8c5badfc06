// The settings screen, the clients folder change and the console in the built page, signed in
// through the mocked shell and core. Also saves a screenshot of each settings section (HV_SHOTS
// chooses the folder; never the repository).
import { mkdir, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { translate } from "../../src/lib/i18n/messages";
import type { InitAnswer } from "../../src/lib/protocol";
import { atRest, openBrowser, openPage, type Recorded, type Scenario } from "./support/browser";
import { serveFolder, type Served } from "./support/server";
import { slow } from "./support/slowdown";

let served: Served;
let browser: Awaited<ReturnType<typeof openBrowser>>;
let context: BrowserContext;
const SHOTS = process.env.HV_SHOTS || join(tmpdir(), "hv-gallery-shots");

beforeAll(async () => {
  served = await serveFolder(fileURLToPath(new URL("../../dist", import.meta.url)));
  browser = await openBrowser();
  context = browser.context;
});

afterAll(async () => {
  await browser?.close();
  await served?.close();
});

const INIT: InitAnswer = {
  methods: [{ name: "std", visible: true }],
  config: { supportURL: "https://example.test/help" },
  offline: false,
  selected: "std",
};
const DIRS = { updatesDir: "/home/p/.halvoren/updates", defaultUpdatesDir: "/home/p/.halvoren/updates", old: null, free: 40 * 1_073_741_824 };

/** A signed-in player with the console permission; `extra` adds or replaces answers. */
function scenario(extra: Scenario["core"] = {}, commands: Scenario["commands"] = {}): Scenario {
  return {
    startHello: { link: "1.4", launcher: "5.7.0" },
    commands: {
      shell_info: { ok: { version: "0.5.4.24", dataDir: "/d", os: "Debian 12", updatedFrom: null, ui: null } },
      shortcuts_state: { ok: { desktop: true, menu: false, os: "linux" } },
      ...commands,
    },
    core: {
      sysinfo: { ok: {} },
      resume: { ok: {} },
      init: { ok: INIT },
      "info.links": { ok: {} },
      dirs: { ok: DIRS },
      tryAuth: { ok: { username: "Steve" } },
      perm: { ok: true },
      "console.close": { ok: null },
      ...extra,
    },
  };
}

const mock = (page: Page) => page.evaluate(() => (window as unknown as { __HV_MOCK__: Recorded }).__HV_MOCK__);
const sent = async (page: Page, m: string) => (await mock(page)).sent.filter((r) => r.m === m);
/** The settings object of the last save. */
const lastSaved = async (page: Page) => {
  const saves = (await mock(page)).calls.filter((c) => c.cmd === "settings_save");
  return (saves.at(-1)?.args.value ?? null) as Record<string, unknown> | null;
};

/** The page signed in and on the settings screen, on `tab`. */
async function settings(s: Scenario, tab = "general", waitHome = false) {
  const opened = await openPage(context, s);
  const { page } = opened;
  await page.goto(served.url);
  // With a server list the signed-in steps end by opening the home screen, which would overtake
  // a click made before it.
  if (waitHome) await page.waitForFunction(() => (window as unknown as { __HV_MOCK__: Recorded }).__HV_MOCK__.logs.includes("screen home"), null, { timeout: slow(10_000) });
  await page.locator("[data-testid=account]").click();
  await page.locator("[data-topnav] [data-tab=settings]").click();
  await page.locator("[data-testid=settings]").waitFor();
  await page.locator(`[role=tab][data-tab=${tab}]`).click();
  await page.locator(`[data-tab-panel=${tab}]`).waitFor();
  return opened;
}

const toggle = (page: Page, key: string) => page.getByRole("switch", { name: translate(key) });
const state = async (page: Page, key: string) => {
  const t = toggle(page, key);
  return { checked: await t.isChecked(), disabled: await t.isDisabled() };
};

describe("the settings screen", () => {
  it("keeps a sticky announcement clear of the panel's scroll bar", async () => {
    const { page, problems } = await settings(scenario());
    // A window low enough for the panel to scroll.
    await page.setViewportSize({ width: 1000, height: 400 });
    const body = page.locator("[data-tab-panel=general] .body");
    await expect.poll(() => body.evaluate((e) => e.scrollHeight > e.clientHeight)).toBe(true);
    await page.evaluate(() =>
      (window as unknown as { __HV_MOCK__: { emit(e: string, p: unknown): void } }).__HV_MOCK__.emit("core", {
        ev: "adminNotice",
        d: { kind: "event", title: "Ярмарка на спавне", text: "Торговцы со всех серверов до конца недели" },
      }),
    );
    await page.locator("[data-toast]").waitFor();
    const clear = () =>
      body.evaluate((e: HTMLElement) => {
        const r = e.getBoundingClientRect();
        // The bar along its right edge (drawn over the content, it takes no room of its own).
        const barLeft = r.right - Math.max(1, e.offsetWidth - e.clientWidth);
        const t = document.querySelector("[data-toast]")!.getBoundingClientRect();
        return t.right <= barLeft || t.left >= r.right || t.bottom <= r.top || t.top >= r.bottom;
      });
    await expect.poll(clear).toBe(true);
    await page.screenshot({ path: join(SHOTS, "settings-toast.png") });
    expect(problems).toEqual([]);
    await page.close();
  }, 90_000);

  it("disables the light, the halo and the drift while motion is reduced, their values kept", async () => {
    const { page, problems } = await settings(scenario({}, { settings_load: { ok: { light: true, halo: false, drift: true } } }));
    expect(await state(page, "set.light")).toEqual({ checked: true, disabled: false });
    expect(await state(page, "set.halo")).toEqual({ checked: false, disabled: false });
    await toggle(page, "set.motion").click();
    for (const [key, checked] of [["set.light", true], ["set.halo", false], ["set.drift", true]] as const)
      expect(await state(page, key)).toEqual({ checked, disabled: true });
    expect(await lastSaved(page)).toMatchObject({ motion: "reduce", light: true, halo: false, drift: true });
    expect(await page.evaluate(() => document.documentElement.getAttribute("data-motion"))).toBe("reduce");
    await toggle(page, "set.motion").click();
    expect(await state(page, "set.drift")).toEqual({ checked: true, disabled: false });
    expect(problems).toEqual([]);
    await page.close();
  });

  it("shows every notification group unchecked and disabled while all are off, and their own values again after", async () => {
    const { page, problems } = await settings(scenario({}, { settings_load: { ok: { notify: { crash: false } } } }), "system");
    const groups = ["notify.download", "notify.update", "notify.crash", "notify.launcher", "notify.notices"];
    await toggle(page, "notify.os").click();
    for (const key of groups) expect(await state(page, key)).toEqual({ checked: false, disabled: true });
    // The player's pet may have noted when it was mounted (petSeen) in the same settings object.
    const { petSeen, ...saved } = (await lastSaved(page)) as Record<string, unknown>;
    expect(saved).toEqual({ notify: { crash: false, os: false } });
    expect(petSeen === undefined || typeof petSeen === "number").toBe(true);
    await toggle(page, "notify.os").click();
    for (const key of groups) expect(await state(page, key)).toEqual({ checked: key !== "notify.crash", disabled: false });
    // The Linux shortcut labels.
    await expect.poll(() => toggle(page, "set.menu").count()).toBe(1);
    expect(await toggle(page, "set.menuWin").count()).toBe(0);
    expect(problems).toEqual([]);
    await page.close();
  });

  it("switches the language and draws the screen again without a reload", async () => {
    const { page } = await settings(scenario());
    await page.evaluate(() => ((window as unknown as { __sameDocument: boolean }).__sameDocument = true));
    await page.getByRole("radio", { name: "English" }).click();
    await page.getByRole("heading", { name: "General" }).waitFor();
    expect(await lastSaved(page)).toMatchObject({ locale: "en" });
    await page.getByRole("radio", { name: "Русский" }).click();
    await page.getByRole("heading", { name: translate("set.general") }).waitFor();
    expect(await page.evaluate(() => (window as unknown as { __sameDocument?: boolean }).__sameDocument)).toBe(true);
    await page.close();
  });
});

describe("a settings link", () => {
  // The shell takes the scheme in any case and hands the link on as it came.
  it.each(["halvoren://settings/storage", "HALVOREN://SETTINGS/storage"])("%s switches the open screen to the section it names", async (link) => {
    const { page } = await settings(scenario(), "general");
    await page.evaluate((l) => {
      const w = window as unknown as { __HV_SCENARIO__: Scenario; __HV_MOCK__: { emit(e: string, p: unknown): void } };
      w.__HV_SCENARIO__.commands!.deep_link_take = { ok: [l] };
      w.__HV_MOCK__.emit("deep-link", null);
    }, link);
    await page.locator("[data-tab-panel=folder]").waitFor();
    expect(await page.locator("[role=tab][data-tab=folder]").getAttribute("aria-selected")).toBe("true");
    expect(await mock(page).then((m) => m.logs)).not.toContain("link refused");
    await page.close();
  });
});

describe("changing the clients folder", () => {
  const picked = { path: "/mnt/games", kind: "own", exists: true, bad: false, roaming: false, ascii: true, free: 1, clients: [] };
  const change = (extra: Scenario["core"]) =>
    settings(scenario({ "storage.check": { ok: picked }, ...extra }, { pick_folder: { ok: "/mnt/games" } }), "folder");

  it("shows the core's refusal and sends no quit", async () => {
    const { page } = await change({ setUpdatesDir: { err: "storage.moveFailed" } });
    await page.getByRole("button", { name: translate("set.change") }).click();
    await page.getByRole("button", { name: translate("folder.move.ok") }).click();
    await page.getByText(translate("folder.changeFailed")).waitFor();
    expect(await sent(page, "setUpdatesDir")).toHaveLength(1);
    expect(await sent(page, "quit")).toEqual([]);
    expect(await page.locator("[data-testid=folder-path]").textContent()).toBe(DIRS.updatesDir);
    await page.close();
  });

  it.each([
    ["Escape", (p: Page) => p.keyboard.press("Escape")],
    ["the close button", (p: Page) => p.getByRole("dialog").getByRole("button", { name: translate("ds.close") }).click()],
    ["the cancel button", (p: Page) => p.getByRole("dialog").getByRole("button", { name: translate("ds.cancel") }).click()],
  ])("sends nothing when the move question is closed by %s", async (_name, close) => {
    const { page } = await change({ setUpdatesDir: { ok: { ...DIRS, updatesDir: "/mnt/games" } } });
    await page.getByRole("button", { name: translate("set.change") }).click();
    await page.getByRole("dialog").waitFor();
    await close(page);
    await page.getByRole("dialog").waitFor({ state: "detached" });
    expect(await sent(page, "setUpdatesDir")).toEqual([]);
    expect(await sent(page, "quit")).toEqual([]);
    await page.close();
  });

  it.each([
    ["the link's loss", ["core-disconnected", "backend-exited"]],
    ["the process's end", ["backend-exited", "core-disconnected"]],
  ])("only switches, unmoved, by the dialog's second button, then restarts the core, saying so when %s comes first", async (_name, order) => {
    const { page } = await change({ setUpdatesDir: { ok: { ...DIRS, updatesDir: "/mnt/games" } }, quit: { ok: null } });
    await page.getByRole("button", { name: translate("set.change") }).click();
    await page.getByRole("button", { name: translate("folder.move.no") }).click();
    await expect.poll(async () => (await sent(page, "quit")).length).toBe(1);
    expect((await sent(page, "setUpdatesDir")).map((r) => r.p)).toEqual([{ path: "/mnt/games", move: false, make: true }]);
    expect(await lastSaved(page)).toMatchObject({ updatesDir: "/mnt/games", storageSet: true });
    // The old core goes: its link and its process end in either order, in one turn.
    const mark = (await mock(page)).logs.length;
    await page.evaluate((events) => {
      const m = (window as unknown as { __HV_MOCK__: { emit(e: string, p: unknown): void; disconnect(): void } }).__HV_MOCK__;
      for (const e of events) (e === "core-disconnected" ? m.disconnect() : m.emit(e, 0));
    }, order);
    const shown = async () => (await mock(page)).logs.slice(mark).filter((l) => l.startsWith("boot "));
    // The new core connects and the page signs in again.
    await expect.poll(shown, { timeout: slow(10_000) }).toContain(`boot shows: ${translate("boot.connecting")}`);
    expect(await shown()).not.toContain(`boot shows: ${translate("boot.coreRestart")}`);
    expect((await mock(page)).logs).toContain(`boot shows: ${translate("boot.restarting")}`);
    await page.close();
  });
});

describe("opening the clients folder", () => {
  const NO_MANAGER = "Failed to find default application for content type ‘inode/directory’";
  it.each([
    ["is missing", "notfound", "folder.missing", null],
    ["is there but no program opens it", NO_MANAGER, "folder.openFailed", `open_folder: the desktop could not open ${DIRS.updatesDir}: ${NO_MANAGER}`],
  ])("tells the player the folder %s", async (_name, err, title, logged) => {
    const { page } = await settings(scenario({}, { open_folder: { err } }), "folder");
    await page.getByRole("button", { name: translate("set.open") }).click();
    const toast = page.locator("[data-toast]").filter({ hasText: translate(title) });
    await toast.waitFor();
    expect(await toast.innerText()).toContain(DIRS.updatesDir);
    expect((await mock(page)).logs.filter((l) => l.startsWith("open_folder:"))).toEqual(logged ? [logged] : []);
    await mkdir(SHOTS, { recursive: true });
    await page.screenshot({ path: join(SHOTS, `settings-${title}.png`) });
    await page.close();
  });
});

describe("the close button while a game runs", () => {
  it("takes a saved after-launch value that is no choice as the tray, as the after-launch section shows it", async () => {
    const server = { uuid: "u1", name: "Север", version: "1.20.1", dir: "north", installed: true, sortIndex: 0, address: "n.example:25565" };
    const { page, problems } = await settings(
      scenario(
        { profiles: { ok: [server] }, play: { ok: null, delayMs: 600_000 }, ping: { ok: { online: 1, max: 10, players: [] } } },
        { settings_load: { ok: { afterLaunch: "hide" } } },
      ),
      "after",
      true,
    );
    expect(await page.getByRole("radio", { name: translate("after.tray") }).isChecked()).toBe(true);
    await page.locator("[data-topnav] [data-tab=home]").click();
    await page.locator("[data-testid=ribbon] [data-copy='0'] [data-uuid=u1] [data-main]").click();
    await expect.poll(async () => (await sent(page, "play")).length).toBe(1);
    // The game starts without a process id, so the launcher waits for its log and does not act
    // on the after-launch choice by itself.
    await page.evaluate(() =>
      (window as unknown as { __HV_MOCK__: { emit(e: string, p: unknown): void } }).__HV_MOCK__.emit("core", {
        ev: "game",
        d: { state: "started", java: "17", xmx: 2048, autoRam: false },
      }),
    );
    await page.locator("[data-game-panel][data-run=run]").waitFor();
    await page.getByTestId("topbar").getByRole("button", { name: translate("title.close") }).click();
    await expect.poll(async () => (await mock(page)).calls.map((c) => c.cmd).filter((c) => c === "window_to_tray" || c === "app_quit")).toEqual([
      "window_to_tray",
    ]);
    expect(problems).toEqual([]);
    await page.close();
  });
});

describe("deleting every client", () => {
  it("sends the core's backup policy with the player's choices", async () => {
    const policy = { keep: 3, maxMb: 512 };
    const { page } = await settings(
      scenario({
        "info.all": { ok: { backup: policy } as never },
        profiles: { ok: [] },
        deleteAllClients: { ok: { backups: 1, shots: 0 } as never },
      }),
      "folder",
      true,
    );
    await expect.poll(async () => (await sent(page, "info.all")).length).toBeGreaterThan(0);
    await page.getByRole("button", { name: translate("set.deleteAll") }).click();
    await page.getByRole("dialog").getByRole("button", { name: translate("folder.delete") }).click();
    await expect.poll(async () => (await sent(page, "deleteAllClients")).map((r) => r.p)).toEqual([
      { keepSettings: true, keep: ["screenshots", "saves"], backup: policy },
    ]);
    await page.close();
  });
});

describe("the console", () => {
  it("keeps the last 1,000 lines, shows a refused command and closes when left", async () => {
    const { page, problems } = await settings(
      scenario({ "console.open": { ok: { unlocked: false } }, "console.exec": { err: "console.locked" } }),
      "advanced",
    );
    await page.getByRole("button", { name: translate("set.consoleBtn") }).click();
    await page.locator("[data-testid=console]").waitFor();
    await page.evaluate(() => {
      const m = (window as unknown as { __HV_MOCK__: { emit(e: string, p: unknown): void } }).__HV_MOCK__;
      for (let i = 0; i <= 1000; i++) m.emit("core", { ev: "console", d: { text: `line ${i}` } });
    });
    const lines = () => page.locator("[data-testid=console-lines]").evaluate((el) => el.textContent ?? "");
    await expect.poll(async () => (await lines()).includes("line 1000")).toBe(true);
    const text = await lines();
    expect(text.startsWith("line 1\n")).toBe(true);
    expect(text.split("\n").filter((l) => l.startsWith("line ")).length).toBe(1000);
    expect(text).toContain(translate("con.lockedLine"));
    expect(await page.locator("[data-testid=console-chip]").textContent()).toBe(translate("con.locked"));

    await page.getByRole("textbox", { name: translate("con.cmd") }).fill("  help ");
    await page.keyboard.press("Enter");
    await expect.poll(async () => (await lines()).includes("> help\nconsole.locked")).toBe(true);
    expect((await sent(page, "console.exec")).map((r) => r.p)).toEqual([{ line: "help" }]);

    await page.getByRole("button", { name: translate("con.back") }).click();
    await page.locator("[data-testid=settings]").waitFor();
    expect(await sent(page, "console.close")).toHaveLength(1);
    expect(problems).toEqual([]);
    await page.close();
  });

  it("says so when the core does not answer the opening", async () => {
    const { page } = await settings(scenario({ "console.open": { err: "disconnected" } }), "advanced");
    await page.getByRole("button", { name: translate("set.consoleBtn") }).click();
    await page.getByText(translate("con.failed")).waitFor();
    await page.close();
  });
});

describe("the sections", () => {
  it("are offered by permission and saved as screenshots", async () => {
    const { page: plain } = await settings(scenario({ perm: { ok: false } }));
    expect(await plain.locator("[role=tab][data-tab]").evaluateAll((tabs) => tabs.map((t) => t.getAttribute("data-tab")))).toEqual([
      "general",
      "after",
      "system",
      "folder",
    ]);
    await plain.close();

    const { page, problems } = await settings(scenario({}, { settings_load: { ok: { afterLaunch: "keep" } } }));
    await mkdir(SHOTS, { recursive: true });
    for (const tab of ["general", "after", "system", "folder", "advanced"]) {
      await page.locator(`[role=tab][data-tab=${tab}]`).click();
      await page.locator(`[data-tab-panel=${tab}]`).waitFor();
      if (tab === "after") expect(await page.getByRole("radio", { name: translate("after.keep") }).isChecked()).toBe(true);
      // The screen at rest for its picture: its animations ended and its pictures loaded.
      await atRest(page, "[data-testid=settings]", true);
      await writeFile(join(SHOTS, `settings-${tab}.png`), await page.screenshot());
    }
    expect(problems).toEqual([]);
    await page.close();
  });
});
