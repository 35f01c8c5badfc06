// The boot screen and the connection flow in the built page: the shell's boot events scripted
// through the mock bridge, time through Playwright's clock.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { errorText, translate } from "../../src/lib/i18n/messages";
import type { InitAnswer } from "../../src/lib/protocol";
import { openPage, pauseSoon, waitForCall, type Recorded, type Scenario } from "./support/browser";
import { slow } from "./support/slowdown";
import { useBuiltPage } from "./support/test-page";

const t = useBuiltPage();

const MIB = 1_048_576;
const INIT: InitAnswer = { methods: [{ name: "std", visible: true, displayName: "Пароль" }], config: {}, offline: false, selected: "std" };

/** A core whose server answers; the player has no saved sign-in unless `tryAuth` says so. */
function core(extra: Scenario["core"] = {}): Scenario["core"] {
  return {
    sysinfo: { ok: {} },
    resume: { ok: {} },
    init: { ok: INIT },
    "info.links": { ok: {} },
    dirs: { ok: { updatesDir: "/c", defaultUpdatesDir: "/c", old: null, free: 1 } },
    tryAuth: { err: "auth.required" },
    ...extra,
  };
}

type Mock = { emit(e: string, p: unknown): void; disconnect(): void };
/** Sends a shell event to the page. */
const emit = (page: Page, event: string, payload: unknown) =>
  page.evaluate(([e, p]) => (window as unknown as { __HV_MOCK__: Mock }).__HV_MOCK__.emit(e, p), [event, payload] as const);
/** The core's link drops. */
const disconnect = (page: Page) => page.evaluate(() => (window as unknown as { __HV_MOCK__: Mock }).__HV_MOCK__.disconnect());

/** What the boot screen shows; the login screen that took its place is "signed-out"; else null. */
function view(page: Page) {
  return page.evaluate(() => {
    const s = document.querySelector("section.boot");
    const login = document.querySelector("section.login");
    if (!s && login) return { state: "signed-out", heading: login.querySelector("h2")?.textContent?.trim() ?? null };
    if (!s) return null;
    const q = (sel: string) => s.querySelector(sel)?.textContent?.trim() ?? null;
    return {
      state: s.getAttribute("data-boot"),
      heading: q("h2"),
      text: q("p.text"),
      step: s.querySelector("[role=progressbar]")?.getAttribute("aria-valuenow") ?? null,
      mb: q("p.mb"),
      why: q("p.why"),
      buttons: [...s.querySelectorAll("button")].map((b) => b.textContent?.trim()),
      help: q("a.lnk"),
    };
  });
}

const count = (r: Recorded, cmd: string) => r.calls.filter((c) => c.cmd === cmd).length;
const sent = (r: Recorded, m: string) => r.sent.filter((s) => s.m === m).length;

describe("the boot screen", () => {
  it("follows the shell's steps in order, with the download's megabytes", async () => {
    const { page, problems } = await openPage(t.context);
    await page.goto(t.served.url);
    await waitForCall(page, "backend_start");
    await expect.poll(() => view(page)).toMatchObject({ state: "working", text: translate("boot.starting"), step: "0" });

    const steps: Array<[string, Record<string, unknown> | undefined, number]> = [
      ["boot.checkUpdate", undefined, 0],
      ["boot.updateShell", { version: "0.6.0" }, 0],
      ["boot.findJava", undefined, 1],
      ["boot.downloadJava", { version: "21" }, 2],
      ["boot.unpackJava", undefined, 3],
      ["boot.downloadLauncher", undefined, 4],
      ["boot.startCore", undefined, 5],
    ];
    for (const [key, params, step] of steps) {
      await emit(page, "shell-status", params ? { key, params } : { key });
      await expect.poll(() => view(page)).toMatchObject({ text: translate(key, params), step: String(step), mb: null });
      if (key === "boot.downloadJava") {
        await emit(page, "shell-progress", { what: "java", done: Math.round(3.4 * MIB), total: 50 * MIB });
        await expect.poll(() => view(page)).toMatchObject({ mb: translate("boot.mb", { done: 3, total: 50 }) });
      }
    }
    expect(problems).toEqual([]);
    await page.close();
  });

  it("says why a launcher update was not installed when the disk is full", async () => {
    const { page, problems } = await openPage(t.context);
    await page.goto(t.served.url);
    await waitForCall(page, "backend_start");
    await emit(page, "shell-status", { key: "boot.updateShell", params: { version: "0.6.0" } });
    await emit(page, "shell-warning", { key: "update.noSpace", params: { version: "0.6.0" }, detail: "No space left on device" });
    const toast = page.locator(".toast").first();
    await toast.waitFor();
    const shown = (await toast.textContent()) ?? "";
    expect(shown).toContain(translate("warning.update.noSpace", { version: "0.6.0" }));
    expect(shown).toContain(translate("warning.update.noSpace.text"));
    expect(problems).toEqual([]);
    await page.close();
  });

  it("shows a failed boot with its hint, and its retry starts the core again", async () => {
    const { page, problems, recorded } = await openPage(t.context);
    await page.goto(t.served.url);
    await waitForCall(page, "backend_start");
    await emit(page, "shell-status", { key: "boot.downloadJava", params: { version: "21" } });
    await emit(page, "shell-error", "javaDownloadFailed");
    await expect.poll(() => view(page)).toEqual({
      state: "failed",
      heading: null,
      text: errorText("javaDownloadFailed"),
      step: "2",
      mb: null,
      why: translate("boot.why.java"),
      buttons: [translate("boot.retry"), translate("boot.logs")],
      help: translate("help.title"),
    });
    // The help link opens no page of its own: the address stays the page's.
    const address = page.url();
    await page.getByRole("link", { name: translate("help.title") }).click();
    expect(page.url()).toBe(address);
    // It opens the support window; closing it leaves the boot screen as it was.
    await page.getByRole("dialog", { name: translate("support.title") }).waitFor();
    await page.keyboard.press("Escape");
    await page.getByRole("dialog").waitFor({ state: "detached" });

    await page.getByRole("button", { name: translate("boot.retry") }).click();
    await waitForCall(page, "backend_start", 2);
    await expect.poll(() => view(page)).toMatchObject({ state: "working", text: translate("boot.starting"), step: "0", why: null });

    // A failure text of the shell's own is shown as it came, as text.
    const own = "<b>Access denied</b> (os error 5)";
    await emit(page, "shell-error", own);
    await expect.poll(() => view(page)).toMatchObject({ state: "failed", text: own, why: translate("boot.why.core") });
    expect(await page.locator("section.boot b").count()).toBe(0);
    expect(count(await recorded(), "backend_start")).toBe(2);
    expect(problems).toEqual([]);
    await page.close();
  });
});

describe("connecting", () => {
  it("joins a core that already runs without starting one, and asks a signed-out player to sign in", async () => {
    const { page, problems, recorded } = await openPage(t.context, { hello: { link: "1.4", java: "21" }, core: core() });
    await page.goto(t.served.url);
    await expect.poll(() => view(page), { timeout: slow(10_000) }).toEqual({ state: "signed-out", heading: translate("login.title") });
    const r = await recorded();
    expect(count(r, "backend_start")).toBe(0);
    expect(r.sent.map((s) => s.m).filter((m) => m === "resume" || m === "init")).toEqual(["resume", "init"]);
    expect(r.logs).toContain("screen login");
    expect(problems).toEqual([]);
    await page.close();
  });

  it("greets a player whose sign-in the core kept, the name shown as text", async () => {
    const name = "<b>Steve</b>";
    const { page, recorded } = await openPage(t.context, { startHello: { link: "1.4" }, core: core({ tryAuth: { ok: { username: name } } }) });
    await page.goto(t.served.url);
    await expect.poll(() => view(page)).toMatchObject({ state: "signed-in", heading: translate("welcome.text"), text: name, step: "7" });
    expect(await page.locator("section.boot b").count()).toBe(0);
    const r = await recorded();
    expect(count(r, "backend_start")).toBe(1);
    expect(sent(r, "resume")).toBe(0);
    await page.close();
  });

  // A core that connects while the page asks core_hello is reported once. When its event comes
  // first, it is a new connection; when core_hello answers first, the page joins it and asks it to
  // resume, and the event that follows must not cut that request off.
  it.each([
    ["event-first", 0, 1, "signed-out"],
    ["answer-first", 1, 0, "signed-in"],
  ] as const)("handles a core that connects while the page asks for it once (%s)", async (order, resumes, inits, state) => {
    const { page, problems, recorded } = await openPage(t.context, {
      raceHello: { hello: { link: "1.4" }, order },
      core: core({ resume: { ok: { init: INIT, user: { username: "Steve" } } } }),
    });
    await page.goto(t.served.url);
    await expect.poll(() => view(page), { timeout: slow(10_000) }).toMatchObject({ state });
    // Let anything a second report would have started arrive.
    await page.waitForTimeout(300);
    const r = await recorded();
    expect(count(r, "backend_start")).toBe(0);
    expect([sent(r, "resume"), sent(r, "init")]).toEqual([resumes, inits]);
    expect(r.logs.filter((l) => l.startsWith("boot failed"))).toEqual([]);
    expect((await view(page))?.state).toBe(state);
    expect(problems).toEqual([]);
    await page.close();
  });

  it("goes back to the boot screen when the core's link drops, and connects again on retry", async () => {
    const { page, problems, recorded } = await openPage(t.context, { startHello: { link: "1.4" }, core: core() });
    await page.goto(t.served.url);
    await expect.poll(() => view(page), { timeout: slow(10_000) }).toMatchObject({ state: "signed-out" });
    await disconnect(page);
    await expect.poll(() => view(page)).toMatchObject({
      state: "failed",
      text: translate("boot.disconnected"),
      why: translate("boot.why.core"),
    });
    await page.getByRole("button", { name: translate("boot.retry") }).click();
    await expect.poll(() => view(page), { timeout: slow(10_000) }).toMatchObject({ state: "signed-out" });
    const r = await recorded();
    expect(count(r, "backend_start")).toBe(2);
    expect(sent(r, "init")).toBe(2);
    expect(problems).toEqual([]);
    await page.close();
  });

  it("takes an announced core restart calmly and starts the core 500 ms after it ended", async () => {
    const { page, problems, recorded } = await openPage(t.context, { startHello: { link: "1.4" }, core: core() });
    await page.clock.install();
    await page.goto(t.served.url);
    await expect.poll(() => view(page), { timeout: slow(10_000) }).toMatchObject({ state: "signed-out" });
    await emit(page, "core", { ev: "shutdown", d: null });
    await expect.poll(() => view(page)).toMatchObject({ state: "working", text: translate("boot.coreRestart") });
    await pauseSoon(page, 1000);
    await disconnect(page);
    await emit(page, "backend-exited", 0);
    await page.clock.runFor(499);
    expect(count(await recorded(), "backend_start")).toBe(1);
    expect((await view(page))?.state).toBe("working");
    await page.clock.runFor(1);
    expect(count(await recorded(), "backend_start")).toBe(2);
    await page.clock.resume();
    await expect.poll(() => view(page), { timeout: slow(10_000) }).toMatchObject({ state: "signed-out" });
    expect((await recorded()).logs.filter((l) => l.startsWith("boot failed"))).toEqual([]);
    expect(problems).toEqual([]);
    await page.close();
  });
});

describe("the window at load", () => {
  it.each([
    ["a first load shows it and reports ready twice", {}, 1, 2],
    ["a reload after an interface switch leaves it to the shell and reports ready once", { ui_resume: { ok: { screen: "home" } } }, 0, 1],
  ])("%s", async (_name, commands, shown, ready) => {
    const { page, recorded } = await openPage(t.context, { commands, hello: { link: "1.4" }, core: core() });
    await page.clock.install();
    await page.goto(t.served.url);
    await waitForCall(page, "shell_ready");
    await page.clock.runFor(6000);
    await expect.poll(() => view(page), { timeout: slow(10_000) }).toMatchObject({ state: "signed-out" });
    const r = await recorded();
    expect([r.shown, count(r, "shell_ready")]).toEqual([shown, ready]);
    expect(r.logs.includes("page after an interface switch")).toBe(shown === 0);
    expect(sent(r, "resume")).toBe(1);
    await page.close();
  });
});

describe("after an interface switch", () => {
  // The stand-in core answers "resume" with its user and no init; a core may also keep its init
  // without a user.
  it.each([
    ["its user without init", { ok: { user: { username: "Steve" } } }],
    ["init without a user", { ok: { init: INIT, user: null } }],
  ])("comes back signed in on the screen the player was on when resume answers %s", async (_name, resume) => {
    const { page, recorded } = await openPage(t.context, {
      commands: { ui_resume: { ok: { screen: "settings" } } },
      hello: { link: "1.4" },
      core: core({ resume: resume as never, tryAuth: { ok: { username: "Steve" } }, perm: { ok: false }, profiles: { ok: [] } }),
    });
    await page.goto(t.served.url);
    const screens = async () => (await recorded()).logs.filter((l) => l.startsWith("screen "));
    await expect.poll(screens, { timeout: slow(10_000) }).toContain("screen settings");
    await page.locator("[data-tab-panel]").first().waitFor();
    expect(await screens()).toEqual(["screen settings"]);
    await page.close();
  });
});
