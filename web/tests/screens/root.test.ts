// The root of the built page: its input policies, the top bar over the boot screen, the window's
// maximised state, the uncaught-error toast and the screen log, with the mocked shell.
import { mkdir, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { InitAnswer } from "../../src/lib/protocol";
import { openBrowser, openPage, waitForCall, type Recorded } from "./support/browser";
import { serveFolder, type Served } from "./support/server";

let served: Served;
let browser: Awaited<ReturnType<typeof openBrowser>>;
let context: BrowserContext;

const SHOTS = process.env.HV_SHOTS || join(tmpdir(), "hv-gallery-shots");

beforeAll(async () => {
  served = await serveFolder(fileURLToPath(new URL("../../dist", import.meta.url)));
  browser = await openBrowser();
  context = browser.context;
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: served.url });
});

afterAll(async () => {
  await browser?.close();
  await served?.close();
});

/** The page, booting against no core, with a record of what became of each input event. */
async function booted() {
  const opened = await openPage(context);
  await opened.page.goto(served.url);
  await waitForCall(opened.page, "backend_start");
  await opened.page.evaluate(() => {
    const seen: Array<{ type: string; what: string; prevented: boolean }> = [];
    (window as unknown as { __seen: typeof seen }).__seen = seen;
    (window as unknown as { __loadedOnce: boolean }).__loadedOnce = true;
    // Added after the page's own listeners, so they see the page's verdict.
    for (const type of ["keydown", "wheel", "mousedown", "mouseup", "auxclick", "contextmenu", "dragstart"]) {
      window.addEventListener(type, (e) => {
        const k = e as KeyboardEvent & MouseEvent;
        if (type === "keydown" && ["Control", "Alt", "Shift", "Meta"].includes(k.key)) return;
        const what = type === "keydown" ? `${k.ctrlKey ? "Ctrl+" : ""}${k.altKey ? "Alt+" : ""}${k.key}` : `${k.ctrlKey ? "Ctrl+" : ""}${k.button ?? ""}`;
        seen.push({ type, what, prevented: e.defaultPrevented });
      });
    }
  });
  return opened;
}

const seen = async (page: Page, type: string) => {
  const all = await page.evaluate(() => (window as unknown as { __seen: Array<{ type: string; what: string; prevented: boolean }> }).__seen.splice(0));
  return all.filter((s) => s.type === type).map((s) => `${s.what} ${s.prevented ? "swallowed" : "passes"}`);
};

describe("the input policies", () => {
  it("swallow the browser's keys, let copy pass everywhere and the editing keys in a field", async () => {
    const { page, problems } = await booted();
    for (const k of ["F5", "Control+r", "Alt+ArrowLeft", "Alt+Home", "Control+c", "Control+v", "Control+p", "Control+Equal", "q"]) await page.keyboard.press(k);
    expect(await seen(page, "keydown")).toEqual([
      "F5 swallowed",
      "Ctrl+r swallowed",
      "Alt+ArrowLeft swallowed",
      "Alt+Home swallowed",
      "Ctrl+c passes",
      "Ctrl+v swallowed",
      "Ctrl+p swallowed",
      "Ctrl+= swallowed",
      "q passes",
    ]);

    // In a text field: paste, select all and undo pass, print and reload still do not.
    await page.evaluate(() => {
      const input = document.createElement("input");
      input.id = "probe";
      document.body.append(input);
    });
    await page.focus("#probe");
    for (const k of ["Control+v", "Control+a", "Control+z", "Control+c", "Control+p", "F5"]) await page.keyboard.press(k);
    expect(await seen(page, "keydown")).toEqual([
      "Ctrl+v passes",
      "Ctrl+a passes",
      "Ctrl+z passes",
      "Ctrl+c passes",
      "Ctrl+p swallowed",
      "F5 swallowed",
    ]);
    expect(await page.evaluate(() => (window as unknown as { __loadedOnce?: boolean }).__loadedOnce)).toBe(true);
    expect(problems).toEqual([]);
    await page.close();
  });

  it("swallow Ctrl+wheel, the middle, back and forward buttons and drags outside fields", async () => {
    const { page } = await booted();
    await page.mouse.move(300, 300);
    await page.keyboard.down("Control");
    await page.mouse.wheel(0, -100);
    await page.keyboard.up("Control");
    await page.mouse.wheel(0, 100);
    await expect.poll(() => seen(page, "wheel")).toEqual(["Ctrl+0 swallowed", "0 passes"]);

    await page.mouse.click(300, 300, { button: "middle" });
    // Back and forward: Playwright has no such buttons, so the events are made by hand.
    const passed = await page.evaluate(() =>
      [3, 4, 0].flatMap((button) =>
        ["mousedown", "mouseup"].map((type) => document.body.dispatchEvent(new MouseEvent(type, { button, bubbles: true, cancelable: true }))),
      ),
    );
    expect(passed).toEqual([false, false, false, false, true, true]);
    const clicks = await seen(page, "auxclick");
    expect(clicks).toEqual(["1 swallowed"]);
    const drags = await page.evaluate(() => {
      const input = document.createElement("input");
      document.body.append(input);
      const drag = (el: Element) => el.dispatchEvent(new DragEvent("dragstart", { bubbles: true, cancelable: true }));
      return { text: drag(document.querySelector("h1")!), field: drag(input) };
    });
    expect(drags).toEqual({ text: false, field: true });
    await page.close();
  });

  it("open no menu over plain text, the page's copy menu over a path and the native one in a field", async () => {
    const { page, problems } = await booted();
    await page.evaluate(() => {
      const path = document.createElement("span");
      path.className = "path";
      path.textContent = "/home/player/.halvoren/clients";
      path.style.cssText = "position:fixed;left:40px;top:200px;z-index:900";
      const input = document.createElement("input");
      input.style.cssText = "position:fixed;left:40px;top:260px;z-index:900";
      document.body.append(path, input);
    });
    await page.locator("h1").click({ button: "right" });
    expect(await page.locator("[role=menu]").count()).toBe(0);
    await page.locator(".path").click({ button: "right" });
    const menu = page.locator("[role=menu]");
    await expect.poll(() => menu.locator("[role=menuitem]").allTextContents()).toEqual(["Копировать"]);
    await mkdir(SHOTS, { recursive: true });
    await writeFile(join(SHOTS, "copy-menu.png"), await page.screenshot());
    await menu.getByRole("menuitem", { name: "Копировать" }).click();
    await expect.poll(() => menu.count()).toBe(0);
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe("/home/player/.halvoren/clients");
    await page.locator("input").click({ button: "right" });
    expect(await seen(page, "contextmenu")).toEqual(["2 swallowed", "2 swallowed", "2 passes"]);
    expect(problems).toEqual([]);
    await page.close();
  });
});

describe("the window", () => {
  it("keeps the top bar over the boot screen: its buttons drive the window and data-max follows", async () => {
    const { page, recorded } = await booted();
    const bar = page.getByTestId("topbar");
    const max = () => page.evaluate(() => document.documentElement.getAttribute("data-max"));
    await expect.poll(max).toBe("");

    await bar.getByRole("button", { name: "Развернуть" }).click();
    await page.setViewportSize({ width: 1300, height: 820 }); // the window manager resizes it
    await expect.poll(max).toBe("1");
    await bar.getByRole("button", { name: "Восстановить" }).click();
    await page.setViewportSize({ width: 1280, height: 800 });
    await expect.poll(max).toBe("");

    await mkdir(SHOTS, { recursive: true });
    await page.mouse.move(0, 400);
    await writeFile(join(SHOTS, "boot-with-top-bar.png"), await page.screenshot());

    await bar.getByRole("button", { name: "Свернуть" }).click();
    await bar.getByRole("button", { name: "Закрыть" }).click();
    await waitForCall(page, "app_quit");
    const r: Recorded = await recorded();
    expect(r.calls.map((c) => c.cmd).filter((c) => /^window\.(minimize|toggleMaximize)$|^app_quit$/.test(c))).toEqual([
      "window.toggleMaximize",
      "window.toggleMaximize",
      "window.minimize",
      "app_quit",
    ]);
    await page.close();
  });
});

describe("uncaught errors", () => {
  it("show the toast with the fixed title and the cut text, and log the whole text", async () => {
    const { page, recorded } = await booted();
    const long = "x".repeat(400);
    await page.evaluate((m) => {
      setTimeout(() => {
        throw new RangeError(m);
      });
      void Promise.reject(new Error("late"));
    }, long);
    await expect
      .poll(async () => (await recorded()).logs.filter((l) => l.startsWith("error:")).sort())
      .toEqual([`error: Error: late`, `error: RangeError: ${long}`]);
    const toasts = page.locator("[role=alert]").filter({ hasText: "Ошибка интерфейса" });
    await expect.poll(() => toasts.count()).toBe(2);
    await mkdir(SHOTS, { recursive: true });
    await writeFile(join(SHOTS, "interface-error.png"), await page.screenshot());
    const texts = await toasts.allTextContents();
    expect(texts.some((t) => t.includes(`RangeError: ${"x".repeat(300 - "RangeError: ".length)}`) && !t.includes("x".repeat(301 - "RangeError: ".length)))).toBe(true);
    await page.close();
  });
});

describe("the engine's resize observer notice", () => {
  it("is logged, not shown as an interface error, while a real error after it still is", async () => {
    const { page, recorded } = await booted();
    // An observer that grows its own box in every callback: the engine holds the next
    // notification over and says so through the window's error event.
    await page.evaluate(() => {
      const box = document.createElement("div");
      document.body.append(box);
      let n = 0;
      new ResizeObserver(() => {
        if (n++ < 5) box.style.height = `${n * 10}px`;
      }).observe(box);
    });
    await expect.poll(async () => (await recorded()).logs.filter((l) => l.startsWith("engine notice: ResizeObserver loop")).length).toBeGreaterThan(0);
    await page.evaluate(() => {
      setTimeout(() => {
        throw new Error("after the notice");
      });
    });
    const toasts = page.locator("[role=alert]").filter({ hasText: "Ошибка интерфейса" });
    await expect.poll(() => toasts.count()).toBe(1);
    expect(await toasts.textContent()).toContain("after the notice");
    expect((await recorded()).logs.filter((l) => l.startsWith("error:"))).toEqual(["error: Error: after the notice"]);
    await page.close();
  });
});

describe("screens", () => {
  it("log every change of screen", async () => {
    const init: InitAnswer = { methods: [{ name: "std", visible: true }], config: {}, offline: false, selected: "std" };
    const { page, recorded } = await openPage(context, {
      hello: { link: "1.0" },
      core: {
        sysinfo: { ok: {} },
        resume: { ok: {} },
        init: { ok: init },
        "info.links": { ok: {} },
        dirs: { ok: { updatesDir: "/c", defaultUpdatesDir: "/c", old: null, free: 1 } },
        tryAuth: { err: "auth.required" },
      },
    });
    await page.goto(served.url);
    const screens = async () => (await recorded()).logs.filter((l) => l.startsWith("screen "));
    await expect.poll(screens).toEqual(["screen login"]);
    await page.evaluate(() => (window as unknown as { __HV_MOCK__: { disconnect(): void } }).__HV_MOCK__.disconnect());
    await expect.poll(screens).toEqual(["screen login", "screen boot"]);
    await page.close();
  });
});
