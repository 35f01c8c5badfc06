// A language switch in the built page with the mocked shell: every text the player meets next is
// in the new language without a reload, the sign-in methods' names (the core's own) among them.
import { writeFile } from "node:fs/promises";
import { join } from "node:path";
import { beforeAll, expect, it } from "vitest";
import { loadCatalogue, setLocale, translate } from "../../src/lib/i18n/messages";
import type { InitAnswer } from "../../src/lib/protocol";
import { atRest, openPage, type Recorded } from "./support/browser";
import { slow } from "./support/slowdown";
import { SHOTS, useBuiltPage } from "./support/test-page";

const t = useBuiltPage();

beforeAll(async () => {
  await loadCatalogue("en");
});

// The core answers "init" in the language saved at the moment it is asked: Russian at the boot,
// English once the player chose it.
const init = (guard: string, web: string): InitAnswer => ({
  methods: [
    { name: "std", visible: true, displayName: "", features: ["hvregister"], steps: [{ type: "password" }] },
    { name: "guard", visible: true, displayName: guard, steps: [{ type: "password" }, { type: "totp", length: 6 }] },
    { name: "web", visible: true, displayName: web, steps: [{ type: "web", url: "https://login.example/a", redirectUrl: "https://login.example/b" }] },
  ],
  config: {},
  offline: false,
  selected: "std",
});

const cyrillic = /[\u0400-\u04ff]/;

it("names the sign-in methods in the language chosen since the boot, without a restart", async () => {
  const { page, problems } = await openPage(t.context, {
    startHello: { link: "1.4", launcher: "5.7.0" },
    core: {
      sysinfo: { ok: {} },
      resume: { ok: {} },
      init: [{ ok: init("Пароль и код из приложения", "Вход через сайт в окне") }, { ok: init("Password and app code", "Site sign-in in a window") }],
      "info.links": { ok: {} },
      dirs: { ok: { updatesDir: "/c", defaultUpdatesDir: "/c", old: null, free: 1 } },
      tryAuth: { ok: { username: "Steve" } },
      perm: { ok: false },
      profiles: { ok: [] },
      skin: { err: "error" },
      logout: { ok: null },
    },
  });
  await page.goto(t.served.url);
  await page.waitForFunction(() => (window as unknown as { __HV_MOCK__: Recorded }).__HV_MOCK__.logs.includes("screen home"), null, {
    timeout: slow(10_000),
  });
  await page.locator("[data-testid=account]").click();
  await page.locator("[data-topnav] [data-tab=settings]").click();
  await page.getByRole("radio", { name: "English" }).click();

  setLocale("en");
  await page.locator("[data-topnav] [data-tab=account]").click();
  await page.getByRole("button", { name: translate("logout.button") }).click();
  await page.getByRole("dialog").getByRole("button", { name: translate("logout.ok") }).click();
  const methods = page.locator("section.login .methods");
  await methods.waitFor({ timeout: slow(10_000) });
  await atRest(page, "section.login");
  await writeFile(join(SHOTS, "language-methods-en.png"), await page.screenshot());

  expect(await methods.locator("button").allInnerTexts()).toEqual(
    [translate("login.withPassword"), "Password and app code", "Site sign-in in a window"].map((t) => t.toUpperCase()),
  );
  const shown = await page.locator("section.login").innerText();
  expect(shown).not.toMatch(cyrillic);
  expect(problems).toEqual([]);
  await page.close();
});
