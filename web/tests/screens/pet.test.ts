// The desktop pet in the built page: the mascot on the boot screen with its elements in their
// order, its welcome bubble, and none of its code loaded while the setting is off.
import { describe, expect, it } from "vitest";
import { translate } from "../../src/lib/i18n/messages";
import type { InitAnswer } from "../../src/lib/protocol";
import { openPage, waitForCall, type Recorded, type Scenario } from "./support/browser";
import { slow } from "./support/slowdown";
import { useBuiltPage } from "./support/test-page";

const t = useBuiltPage();

const INIT: InitAnswer = { methods: [{ name: "std", visible: true }], config: {}, offline: false, selected: "std" };

/** A player signed in as Steve through the mocked core. */
const signedIn = (settings: Record<string, unknown>): Scenario => ({
  startHello: { link: "1.4", launcher: "5.7.0" },
  commands: {
    settings_load: { ok: settings },
    shell_info: { ok: { version: "0.5.4.24", dataDir: "/d", os: "Debian 12", updatedFrom: null, ui: null } },
    shortcuts_state: { ok: { desktop: true, menu: false, os: "linux" } },
  },
  core: {
    sysinfo: { ok: {} },
    resume: { ok: {} },
    init: { ok: INIT },
    "info.links": { ok: {} },
    dirs: { ok: { updatesDir: "/u", defaultUpdatesDir: "/u", old: null, free: 1e10 } },
    tryAuth: { ok: { username: "Steve" } },
    profiles: { ok: [{ uuid: "u1", name: "Север" }] },
    stats: { ok: [] },
  },
});

const petChunk = (url: string) => /\/assets\/Pet-[^/]*\.js$/.test(url);

// Sign-in and the pet's own entrance take some 20 s on an idle machine: more room than the default.
describe("the pet", { timeout: slow(90_000) }, () => {
  it("mounts the mascot on the boot screen: its elements in order, labelled, taking no presses", async () => {
    const { page, problems } = await openPage(t.context, { commands: { settings_load: { ok: {} } } });
    await page.goto(t.served.url);
    await waitForCall(page, "shell_ready");
    await page.locator(".pet").waitFor({ state: "attached", timeout: slow(10_000) });
    const layout = await page.evaluate(() => {
      const fig = document.querySelector(".pet")!;
      const list = [...document.querySelectorAll(".pet-shadow, .pet-fx, .pet, .pet-gift, .pet-ui")];
      return {
        order: list.map((e) => e.className.replace(/\s*svelte-\w+/g, "").trim()),
        role: fig.getAttribute("role"),
        label: fig.getAttribute("aria-label"),
        vars: ["--w", "--h"].map((v) => (fig as HTMLElement).style.getPropertyValue(v).trim()).join(","),
        anchors: document.querySelectorAll(".pet-ui > .pet-at").length,
        hidden: ["pet-shadow", "pet-fx", "pet-ui"].map((c) => document.querySelector(`.${c}`)!.getAttribute("aria-hidden")),
        events: getComputedStyle(fig).pointerEvents,
      };
    });
    expect(layout).toEqual({
      order: ["pet-shadow", "pet-fx", "pet", "pet-fx front", "pet-ui"],
      role: "img",
      label: "Питомец Zimmelo",
      vars: "100,104",
      anchors: 2,
      hidden: ["true", "true", "true"],
      events: "none",
    });
    // Once in (some entries say something of their own first), the mascot welcomes: the text as
    // text, a heart icon after it.
    const bubble = page.locator(".pet-say", { hasText: "Добро пожаловать" });
    await bubble.waitFor({ timeout: slow(20_000) });
    expect(await bubble.evaluate((b) => [b.childNodes[0].nodeType, b.textContent, b.querySelectorAll(".pet-heart svg").length])).toEqual([
      3, "Добро пожаловать! ", 1,
    ]);
    // After its line the bubble stays in place, hidden, for the next one.
    await bubble.evaluate((b) => ((b as unknown as { kept: boolean }).kept = true));
    await expect.poll(() => bubble.evaluate((b) => getComputedStyle(b).visibility), { timeout: slow(15_000) }).toBe("hidden");
    expect(await page.locator(".pet-say").evaluateAll((bs) => bs.map((b) => (b as unknown as { kept?: boolean }).kept === true))).toEqual([true]);
    expect(problems).toEqual([]);
    await page.close();
  }, slow(45_000));

  it("is seen over the boot screen and over the sign-in screen", async () => {
    /**
     * Whether the window's pixels where the figure stands change when the figure is made clear,
     * once the mascot is in and welcomes the player (standing where it stays).
     */
    const seen = async (page: import("playwright-core").Page) => {
      const fig = page.locator(".pet");
      await page.locator(".pet-say", { hasText: "Добро пожаловать" }).waitFor({ timeout: slow(20_000) });
      const clip = (await fig.boundingBox())!;
      const shown = await page.screenshot({ clip });
      await fig.evaluate((f) => ((f as HTMLElement).style.opacity = "0"));
      const clear = await page.screenshot({ clip });
      await fig.evaluate((f) => ((f as HTMLElement).style.opacity = ""));
      return !shown.equals(clear);
    };
    const boot = await openPage(t.context, { commands: { settings_load: { ok: {} } } });
    await boot.page.goto(t.served.url);
    await waitForCall(boot.page, "shell_ready");
    await boot.page.locator(".pet").waitFor({ state: "attached", timeout: slow(10_000) });
    expect(await boot.page.locator(".boot").count()).toBe(1);
    expect(await seen(boot.page)).toBe(true);
    await boot.page.close();

    // The same core as a signed-in player's, which asks for a sign-in this time.
    const out = signedIn({});
    const login = await openPage(t.context, { ...out, core: { ...out.core, tryAuth: { err: "auth.require" } } });
    await login.page.goto(t.served.url);
    await login.page.locator("section.login").waitFor({ timeout: slow(15_000) });
    await login.page.locator(".pet").waitFor({ state: "attached", timeout: slow(10_000) });
    expect(await seen(login.page)).toBe(true);
    await login.page.close();
  }, slow(60_000));

  it("loads none of its code while switched off", async () => {
    const { page, problems } = await openPage(t.context, { commands: { settings_load: { ok: { pet: false } } } });
    const asked: string[] = [];
    page.on("request", (r) => asked.push(r.url()));
    await page.goto(t.served.url);
    await waitForCall(page, "shell_ready");
    await page.waitForTimeout(1500);
    expect(asked.filter(petChunk)).toEqual([]);
    expect(await page.locator(".pet").count()).toBe(0);
    expect(problems).toEqual([]);
    await page.close();
  });

  it("gives a signed-in player a pet of their own, gone when switched off and new when switched on", async () => {
    const { page, problems } = await openPage(t.context, signedIn({ petSeen: 5 }));
    await page.goto(t.served.url);
    const fig = page.locator(".pet");
    await expect.poll(() => fig.getAttribute("aria-label"), { timeout: slow(10_000) }).toBe("Питомец Steve");
    const saves = async () =>
      (await page.evaluate(() => (window as unknown as { __HV_MOCK__: Recorded }).__HV_MOCK__)).calls
        .filter((c) => c.cmd === "settings_save")
        .map((c) => c.args.value as Record<string, unknown>);
    // Mounting a player pet notes the time.
    await expect.poll(async () => ((await saves()).at(-1)?.petSeen as number) > 5).toBe(true);
    await page.locator("[data-testid=account]").click();
    await page.locator("[data-topnav] [data-tab=settings]").click();
    const toggle = page.getByRole("switch", { name: `${translate("set.pet")} ${translate("set.petHint")}`, exact: true });
    await toggle.click();
    expect((await saves()).at(-1)).toMatchObject({ pet: false });
    // It leaves by its exit first (a few seconds), then it is removed.
    await expect.poll(() => fig.count(), { timeout: slow(15_000) }).toBe(0);
    await toggle.click();
    expect((await saves()).at(-1)).toMatchObject({ pet: true });
    await expect.poll(() => fig.count()).toBe(1);
    expect(problems).toEqual([]);
    await page.close();
  }, slow(45_000));
});
