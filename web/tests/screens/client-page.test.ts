// The client window in the built page, opened from a server's card by a signed-in player over the
// mocked shell and core: the mods' notes after a restore, and the folder button when the folder
// is missing or the desktop cannot open it.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { translate } from "../../src/lib/i18n/messages";
import type { InitAnswer } from "../../src/lib/protocol";
import { openPage, type Recorded, type Scenario } from "./support/browser";
import { slow } from "./support/slowdown";
import { useBuiltPage } from "./support/test-page";

const t = useBuiltPage();

const INIT: InitAnswer = { methods: [{ name: "std", visible: true }], config: {}, offline: false, selected: "std" };
const DIRS = { updatesDir: "/home/p/.halvoren/updates", defaultUpdatesDir: "/home/p/.halvoren/updates", old: null, free: 40 * 1_073_741_824 };
const SERVER = { uuid: "u1", name: "Оссилон", version: "1.20.1", dir: "ossilon", installed: true, sortIndex: 0, address: "o.example:25565" };
const FOLDER = `${DIRS.updatesDir}/${SERVER.dir}`;

const mod = (name: string, o: Record<string, unknown> = {}) => ({
  name, description: "", enabled: false, def: false, visible: true, available: true, limited: false,
  group: [], dependencies: [], conflicts: [], depth: 1, ...o,
});
const MODS = [
  mod("Sodium", { group: ["OptiFine"], enabled: true, def: true }),
  mod("OptiFine", { group: ["Sodium"] }),
  mod("JEI", { enabled: true, def: true }),
];
const SETTINGS = { uuid: "u1", ramMb: 4096, totalRamMb: 16384, maxRamMb: 16384, flags: {}, javaList: [], optionals: MODS, optionalsChanged: false };
// OptiFine picked: the core turns its rival off.
const PICKED = { ...SETTINGS, optionals: MODS.map((m) => ({ ...m, enabled: m.name === "Sodium" ? false : m.name === "OptiFine" ? true : m.enabled })) };

function scenario(core: Scenario["core"] = {}, commands: Scenario["commands"] = {}): Scenario {
  return {
    startHello: { link: "1.4", launcher: "5.7.0" },
    commands,
    core: {
      sysinfo: { ok: {} },
      resume: { ok: {} },
      init: { ok: INIT },
      "info.links": { ok: {} },
      dirs: { ok: DIRS },
      tryAuth: { ok: { username: "Steve" } },
      perm: { ok: false },
      profiles: { ok: [SERVER] },
      ping: { ok: { online: 1, max: 10, players: [] } },
      settings: { ok: SETTINGS },
      saveSettings: { ok: SETTINGS },
      "optionals.toggle": { ok: null },
      "optionals.save": { ok: PICKED },
      "optionals.set": { ok: SETTINGS },
      ...core,
    },
  };
}

const mock = (page: Page) => page.evaluate(() => (window as unknown as { __HV_MOCK__: Recorded }).__HV_MOCK__);

/** Signed in, home shown, and the server's client window open on `tab`. */
async function clientWindow(s: Scenario, tab: "client" | "mods") {
  const opened = await openPage(t.context, s);
  const { page } = opened;
  await page.goto(t.served.url);
  await page.waitForFunction(() => (window as unknown as { __HV_MOCK__: Recorded }).__HV_MOCK__.logs.includes("screen home"), null, { timeout: slow(10_000) });
  await page
    .locator("[data-testid=ribbon] [data-copy='0'] [data-uuid=u1]")
    .getByRole("button", { name: translate("card.settingsTip", { name: SERVER.name }) })
    .click();
  const win = page.locator(".dlg-in.client-win");
  await win.locator("[data-client-tab]").waitFor();
  if (tab === "mods") {
    await win.locator('[role="tab"][data-tab="mods"]').click();
    await win.locator("[data-mods-tab]").waitFor();
  }
  return { ...opened, win };
}

describe("the mods' notes", () => {
  it.each([["client.asWas"], ["client.defaults"]])("tell of no switch any more after %s brought the mods back", async (button) => {
    const { page, win, problems } = await clientWindow(scenario(), "mods");
    await win.locator('[data-mod="OptiFine"] label').click();
    const sodiumNote = win.locator('[data-mod="Sodium"] [data-mod-note]');
    await expect.poll(() => sodiumNote.innerText()).toBe(translate("mods.offBy", { name: "OptiFine" }));
    await win.locator(".dlg-foot").getByRole("button", { name: translate(button) }).click();
    await expect.poll(() => win.locator('[data-mod="Sodium"] input').isChecked()).toBe(true);
    expect((await mock(page)).sent.filter((r) => r.m === "optionals.set").map((r) => r.p)).toEqual([{ uuid: "u1", enabled: ["Sodium", "JEI"] }]);
    expect(await win.locator("[data-mod-note]").allInnerTexts()).toEqual([]);
    expect(problems).toEqual([]);
    await page.close();
  });
});

describe("the client's folder button", () => {
  const NO_MANAGER = "Failed to find default application for content type ‘inode/directory’";
  it.each([
    ["missing", "notfound", "folder.missing", null],
    ["there, with no program to open it", NO_MANAGER, "folder.openFailed", `open_folder: the desktop could not open ${FOLDER}: ${NO_MANAGER}`],
  ])("says the folder is %s", async (_name, err, title, logged) => {
    const { page, win } = await clientWindow(scenario({}, { open_folder: { err } }), "client");
    await win.getByRole("button", { name: translate("client.openFolder") }).click();
    const toast = page.locator("[data-toast]").filter({ hasText: translate(title) });
    await toast.waitFor();
    expect(await toast.innerText()).toContain(FOLDER);
    const m = await mock(page);
    expect(m.calls.filter((c) => c.cmd === "open_folder").map((c) => c.args)).toEqual([{ path: FOLDER }]);
    const reasons = m.logs.filter((l) => l.startsWith("open_folder:"));
    expect(reasons).toEqual(logged ? [logged] : []);
    await page.close();
  });
});
