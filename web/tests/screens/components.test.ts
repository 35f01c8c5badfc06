// The shared components in the gallery, in Debian's Chromium with the page's policy.
import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { openBrowser, openPage, type Recorded } from "./support/browser";
import { gallery, openGallery, serveGallery } from "./support/gallery";
import type { Served } from "./support/server";
import { slow } from "./support/slowdown";

let served: Served;
let browser: Awaited<ReturnType<typeof openBrowser>>;
let context: BrowserContext;

beforeAll(async () => {
  served = await serveGallery();
  browser = await openBrowser();
  context = browser.context;
}, slow(120_000));

afterAll(async () => {
  await browser?.close();
  await served?.close();
});

async function open(query = "") {
  const opened = await openPage(context);
  await openGallery(opened.page, served, query);
  return opened;
}

const focusedText = (page: Page) => page.evaluate(() => document.activeElement?.textContent?.trim() ?? "");
const state = (page: Page) => gallery<Record<string, unknown>>(page, "state");

describe("outside text", () => {
  it("is shown as text in every component, never run as markup", async () => {
    const { page, problems, recorded } = await open();
    const evil = `<img src=x onerror="window.__pwned=1"><b>bold</b>`;
    await gallery(page, "setOutside", evil);
    await gallery(page, "toast", "err", evil, evil, -1, { label: evil, kind: "go" });
    await gallery(page, "openMenu", 50, 50);
    await page.waitForSelector(".menu");
    await page.keyboard.press("Escape");
    await gallery(page, "openDialog");
    await page.waitForSelector(".dlg-in");
    await page.evaluate((t) => {
      void (window as unknown as { __gallery: { ask(r: unknown): Promise<unknown> } }).__gallery.ask({
        title: t,
        text: `${t} «${t}»`,
        phrase: t,
        ok: t,
        cancel: t,
        checks: [{ id: "c", label: t, hint: t }],
        extra: { label: t, run() {} },
      });
    }, evil);
    await page.waitForFunction(() => document.querySelectorAll(".dlg-in").length === 2);
    const shownTwice = await page.evaluate(() => document.body.innerText.split(`<img src=x onerror="window.__pwned=1"><b>bold</b>`).length - 1);
    // A titled element's tooltip shows its title as text.
    await page.keyboard.press("Escape");
    await expect.poll(() => page.locator(".dlg-in").count()).toBe(1);
    await page.hover(".dlg-foot .k-go");
    await page.waitForSelector(".hv-tip.on");

    const found = await page.evaluate(() => ({
      // The gallery shows pictures of its own (the signs); an injected one would have src "x".
      images: document.querySelectorAll('img[src="x"]').length,
      bold: document.querySelectorAll("main b:not(.count)").length,
      pwned: (window as unknown as { __pwned?: number }).__pwned ?? null,
      texts: document.body.innerText.split(`<img src=x onerror="window.__pwned=1"><b>bold</b>`).length - 1,
      tip: document.querySelector(".hv-tip")?.textContent,
    }));
    expect(found.images).toBe(0);
    expect(found.bold).toBe(0);
    expect(found.pwned).toBeNull();
    expect(found.tip).toBe(evil);
    // Shown as written in the toast, the buttons, fields, tabs, the dialog and the confirmation.
    expect(shownTwice).toBeGreaterThan(30);
    expect(found.texts).toBeGreaterThan(20);
    const r: Recorded = await recorded();
    expect(r.violations).toEqual([]);
    expect(problems).toEqual([]);
    await page.close();
  });
});

describe("toasts", () => {
  it("close after their time, hold while hovered, run their action and close by the button", async () => {
    const { page } = await open("only=toasts");
    const quick = await gallery<number>(page, "toast", "ok", "Быстро", "", 400);
    const err = await gallery<number>(page, "toast", "err", "Ошибка", "текст", -1);
    await expect.poll(() => page.locator(`[data-toast="${quick}"]`).count(), { timeout: slow(3000) }).toBe(0);
    expect(await page.locator(`[data-toast="${err}"]`).getAttribute("role")).toBe("alert");

    const held = await gallery<number>(page, "toast", "info", "Держится", "", 600);
    await page.hover(`[data-toast="${held}"]`);
    await page.waitForTimeout(1200);
    expect(await page.locator(`[data-toast="${held}"]`).getAttribute("role")).toBe("status");
    await page.mouse.move(5, 5);
    await expect.poll(() => page.locator(`[data-toast="${held}"]`).count(), { timeout: slow(3000) }).toBe(0);

    await page.locator(`[data-toast="${err}"] .x`).click();
    await expect.poll(() => gallery<number[]>(page, "toasts")).toEqual([]);

    await gallery(page, "toast", "ok", "Готово", "", -1, { label: "Открыть", kind: "go" });
    await page.locator(".toast .btn").click();
    await expect.poll(() => gallery<number[]>(page, "toasts")).toEqual([]);
    expect((await state(page)).log).toEqual(["action"]);
    await page.close();
  });
});

describe("dialogs", () => {
  it("focus the first footer button, refuse to close while guarded and give the focus back", async () => {
    const { page } = await open("only=buttons");
    const opener = page.getByRole("button", { name: "Диалог" });
    await opener.focus();
    await page.keyboard.press("Enter");
    await page.waitForSelector(".dlg-in");
    // The dialog's tab row comes first.
    await expect.poll(() => focusedText(page)).toBe("Общие");
    await page.keyboard.press("Escape");
    await expect.poll(() => page.locator(".dlg-in").count()).toBe(0);
    expect(await page.evaluate(() => document.activeElement?.textContent?.trim())).toBe("Диалог");

    await gallery(page, "openDialog", true);
    await page.waitForSelector(".dlg-in");
    await page.keyboard.press("Escape");
    await page.mouse.click(30, 400); // the backdrop
    await page.waitForTimeout(400);
    expect(await page.locator(".dlg-in").count()).toBe(1);
    await page.close();
  });

  it("confirm with a typed phrase: OK waits for the phrase, Enter confirms, the checks come back", async () => {
    const { page } = await open("only=buttons");
    await page.evaluate(() => {
      const g = (window as unknown as { __gallery: { ask(r: unknown): Promise<unknown> }; __answer?: unknown }).__gallery;
      void g.ask({ title: "Удалить всё?", text: "Напишите «Удалить всё» ниже.", phrase: "Удалить всё", ok: "Удалить", checks: [{ id: "keep", label: "Оставить снимки", checked: true }] }).then(
        (a) => ((window as unknown as { __answer: unknown }).__answer = a),
      );
    });
    const ok = page.getByRole("button", { name: "Удалить", exact: true });
    await page.waitForSelector(".phrase:focus");
    expect(await page.locator(".dlg-in mark").textContent()).toBe("«Удалить всё»");
    expect(await ok.isDisabled()).toBe(true);
    await page.keyboard.type("удалить");
    expect(await ok.isDisabled()).toBe(true);
    await page.keyboard.press("Enter");
    await page.waitForTimeout(200);
    expect(await page.evaluate(() => (window as unknown as { __answer?: unknown }).__answer)).toBeUndefined();
    await page.keyboard.type("  ВСЕ»");
    expect(await ok.isDisabled()).toBe(false);
    await page.getByRole("switch").uncheck({ force: true });
    await page.locator(".phrase").press("Enter");
    await expect.poll(() => page.evaluate(() => (window as unknown as { __answer?: unknown }).__answer)).toEqual({ yes: true, checks: { keep: false } });
    await expect.poll(() => page.locator(".dlg-in").count()).toBe(0);

    // Without a phrase, cancel takes the focus; closing any way answers no.
    await page.evaluate(() => {
      const g = (window as unknown as { __gallery: { ask(r: unknown): Promise<unknown> }; __answer?: unknown }).__gallery;
      delete (window as unknown as { __answer?: unknown }).__answer;
      void g.ask({ title: "Точно?", text: "Это нельзя отменить." }).then((a) => ((window as unknown as { __answer: unknown }).__answer = a));
    });
    await expect.poll(() => focusedText(page)).toBe("Отмена");
    await page.mouse.click(30, 400); // the backdrop
    await expect.poll(() => page.evaluate(() => (window as unknown as { __answer?: unknown }).__answer)).toEqual({ yes: false, checks: {} });
    await page.close();
  });
});

describe("tabs and keys", () => {
  it("arrow keys move and select over the visible tabs", async () => {
    const { page } = await open("only=tabs");
    const list = page.locator('[role=tablist]:not([aria-orientation=vertical])');
    await list.locator('[role=tab][aria-selected=true]').focus();
    await page.keyboard.press("ArrowLeft");
    expect((await state(page)).tab).toBe("settings"); // cyclic, past the hidden tab
    expect(await focusedText(page)).toBe("Настройки");
    await page.keyboard.press("ArrowRight");
    expect((await state(page)).tab).toBe("home");
    expect(await list.locator("[tabindex='0']").count()).toBe(1);
    await page.close();
  });

  it("Q and E step the top navigation cyclically, W and S the vertical list, and never inside a field", async () => {
    const { page } = await open("only=tabs");
    await page.mouse.click(5, 5);
    await page.keyboard.press("q");
    expect((await state(page)).tab).toBe("settings");
    await page.keyboard.press("e");
    await page.keyboard.press("e");
    expect((await state(page)).tab).toBe("account");
    await page.keyboard.press("s");
    expect((await state(page)).side).toBe("folder");
    await page.keyboard.press("w");
    await page.keyboard.press("w");
    expect((await state(page)).side).toBe("advanced");
    await page.keyboard.down("e"); // a held key steps once
    await page.keyboard.down("e");
    await page.keyboard.up("e");
    expect((await state(page)).tab).toBe("settings");
    await page.close();

    const fields = await open("only=fields");
    await fields.page.getByLabel("Логин").click();
    await fields.page.keyboard.type("qe");
    expect((await state(fields.page)).name).toBe("qe");
    await fields.page.close();
  });

  it("Q and E in an open dialog step its own tab row", async () => {
    const { page } = await open("only=tabs");
    await gallery(page, "openDialog");
    await page.waitForSelector(".dlg-in");
    await page.keyboard.press("e");
    expect(await state(page)).toMatchObject({ side: "folder", tab: "home" });
    await page.close();
  });

  it("the segmented choice picks with the arrows over the enabled options", async () => {
    const { page } = await open("only=fields");
    await page.getByRole("radio", { name: /640/ }).focus();
    await page.keyboard.press("ArrowRight");
    expect((await state(page)).seg).toBe("720");
    await page.keyboard.press("ArrowRight");
    expect((await state(page)).seg).toBe("640");
    await page.close();
  });
});

describe("fields", () => {
  it("pasting six digits with spaces and a dash into the first input fills the code", async () => {
    const { page } = await open("only=fields");
    const first = page.getByLabel("Цифра 1 из 6");
    await first.focus();
    await first.evaluate((el) => {
      const data = new DataTransfer();
      data.setData("text", "12 34-56");
      el.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
    });
    expect(await state(page)).toMatchObject({ code: "123456", completed: "123456" });
    const values = await page.locator(".dc .cell").evaluateAll((els) => els.map((e) => (e as HTMLInputElement).value));
    expect(values).toEqual(["1", "2", "3", "4", "5", "6"]);
    // Backspace in an empty input clears the digit before it.
    await page.getByLabel("Цифра 6 из 6").fill("");
    await page.keyboard.press("Backspace");
    expect((await state(page)).code).toBe("1234");
    expect(await focusedText(page)).toBe("");
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Цифра 5 из 6");
    await page.close();
  });

  it("the eye shows and hides the password and keeps the focus in the field", async () => {
    const { page } = await open("only=fields");
    const pass = page.getByLabel("Пароль", { exact: true });
    await page.getByRole("button", { name: "Показать пароль" }).click();
    expect(await pass.getAttribute("type")).toBe("text");
    expect(await pass.evaluate((el) => el === document.activeElement)).toBe(true);
    await page.getByRole("button", { name: "Скрыть пароль" }).click();
    expect(await pass.getAttribute("type")).toBe("password");
    await page.close();
  });
});

describe("context menu", () => {
  it("opens inside the window at the bottom right corner, cycles with arrows and closes on Escape", async () => {
    const { page } = await open("only=buttons");
    await gallery(page, "openMenu", 1279, 799);
    const menu = page.locator(".menu");
    await menu.waitFor();
    await expect.poll(() => focusedText(page)).toBe("Копировать");
    const box = (await menu.boundingBox())!;
    expect(Math.round(box.x + box.width)).toBe(1276);
    expect(Math.round(box.y + box.height)).toBe(796);
    await page.keyboard.press("ArrowUp");
    expect(await focusedText(page)).toBe("Открыть");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    expect(await state(page)).toMatchObject({ menu: false, log: ["select"] });
    await gallery(page, "openMenu", 10, 10);
    await menu.waitFor();
    await page.keyboard.press("Escape");
    expect((await state(page)).menu).toBe(false);
    await page.close();
  });
});

describe("tooltips", () => {
  it("show the title after a while, at once for the next one, and give the title back", async () => {
    const { page } = await open("only=buttons");
    const play = page.locator(".k-play").first();
    const go = page.locator(".k-go").first();
    await play.hover();
    expect(await play.getAttribute("title")).toBeNull();
    expect(await page.locator(".hv-tip.on").count()).toBe(0);
    await page.waitForSelector(".hv-tip.on", { timeout: slow(2000) });
    expect(await page.locator(".hv-tip").textContent()).toBe("Кнопка play");
    const tip = (await page.locator(".hv-tip").boundingBox())!;
    const target = (await play.boundingBox())!;
    expect(tip.y).toBeGreaterThanOrEqual(target.y + target.height + 8 - 1); // 4 logical pixels below
    await go.hover();
    // At once: the budget stays well under the first tooltip's delay (500 ms) however busy the machine.
    await expect
      .poll(() => page.evaluate(() => document.querySelector(".hv-tip.on")?.textContent ?? null), { timeout: Math.min(slow(60), 250) })
      .toBe("Кнопка go");
    await page.mouse.move(5, 5);
    await expect.poll(() => play.getAttribute("title")).toBe("Кнопка play");
    await expect.poll(() => page.locator(".hv-tip.on").count()).toBe(0);
    await page.close();
  });

  it("take the title off before the move that reached it is done, so that the webview shows no tooltip of its own", async () => {
    const { page } = await open("only=buttons");
    // WebKit reads the title under the pointer for its own tooltip once the move's handlers
    // have run: a handler added last sees what it would see.
    await page.evaluate(() => {
      const seen: Array<string | null> = [];
      (window as unknown as { __titles: typeof seen }).__titles = seen;
      window.addEventListener("mousemove", (e) => seen.push((e.target as Element).closest("[title]")?.getAttribute("title") ?? null));
    });
    await page.locator(".k-play").first().hover();
    await page.locator(".k-go").first().hover();
    const titles = await page.evaluate(() => (window as unknown as { __titles: Array<string | null> }).__titles);
    expect(titles.length).toBeGreaterThan(0);
    expect(titles.filter((t) => t !== null)).toEqual([]);
    await page.close();
  });

  it("of what a window opened over goes away with it, and does not come back while it is open", async () => {
    const { page } = await open("only=buttons");
    const play = page.locator(".k-play").first();
    await play.hover();
    await page.waitForSelector(".hv-tip.on", { timeout: slow(2000) });
    // The button opens a window (the card's gear opens the client window) and the pointer rests.
    await gallery(page, "openDialog");
    await page.locator('[role="dialog"]').waitFor();
    await expect.poll(() => page.locator(".hv-tip.on").count()).toBe(0);
    await page.waitForTimeout(800);
    expect(await page.locator(".hv-tip.on").count()).toBe(0);
    await page.close();
  });

  it("inside a dialog are placed in that dialog and stay within it", async () => {
    const { page } = await open("only=buttons");
    await gallery(page, "openDialog");
    const save = page.locator('[role="dialog"] .dlg-foot button', { hasText: "Сохранить" });
    await save.hover();
    await page.waitForSelector(".hv-tip.on", { timeout: slow(2000) });
    const placed = await page.evaluate(() => {
      const tip = document.querySelector(".hv-tip")!;
      const dialog = document.querySelector('[role="dialog"]')!;
      const t = tip.getBoundingClientRect();
      const d = dialog.getBoundingClientRect();
      return {
        inDialog: tip.parentElement === dialog,
        within: t.left >= d.left && t.right <= d.right && t.top >= d.top && t.bottom <= d.bottom,
        text: tip.textContent,
      };
    });
    expect(placed).toEqual({ inDialog: true, within: true, text: "Сохранить настройки" });
    await page.close();
  });
});

describe("pointer and files", () => {
  it("drags a scroll area, swallows the click after it, and drags the window from empty places", async () => {
    const { page, recorded } = await open("only=tabs");
    const area = page.locator('[data-testid="scroll"]');
    const box = (await area.boundingBox())!;
    await page.mouse.move(box.x + 50, box.y + 80);
    await page.mouse.down();
    await page.mouse.move(box.x + 50, box.y + 78); // within 5 px: not yet a drag
    expect(await page.evaluate(() => document.documentElement.classList.contains("grabbing"))).toBe(false);
    // A drag whose first 20 pixels come in one event scrolls by all but the first 5 of them.
    await page.mouse.move(box.x + 50, box.y + 60);
    expect(await area.evaluate((e) => e.scrollTop)).toBe(15);
    await page.mouse.move(box.x + 50, box.y + 20, { steps: 4 });
    expect(await page.evaluate(() => document.documentElement.classList.contains("grabbing"))).toBe(true);
    await page.mouse.up();
    expect(await area.evaluate((e) => e.scrollTop)).toBeGreaterThanOrEqual(50);
    // The click that ends the drag is swallowed; a plain click afterwards is not.
    await page.mouse.click(box.x + 50, box.y + 30);
    expect((await state(page)).log).toEqual(["line"]);
    expect((await recorded()).calls.filter((c) => c.cmd === "window.startDragging")).toHaveLength(0);

    await page.mouse.move(600, 790);
    await page.mouse.down();
    await page.mouse.up();
    expect((await recorded()).calls.filter((c) => c.cmd === "window.startDragging")).toHaveLength(1);
    await page.getByRole("tab").first().click(); // interactive: no window drag
    expect((await recorded()).calls.filter((c) => c.cmd === "window.startDragging")).toHaveLength(1);
    await page.close();
  });

  it("marks the drop zone while files hover and hands it the files it takes", async () => {
    const { page } = await open("only=tabs");
    const emit = (payload: unknown) =>
      page.evaluate((p) => (window as unknown as { __HV_MOCK__: { emit(e: string, p: unknown): void } }).__HV_MOCK__.emit("hv://drag-drop", p), payload);
    await page.waitForFunction(() => true);
    await emit({ type: "over", paths: [] });
    expect(await page.locator('[data-testid="drop"]').getAttribute("data-drop-over")).toBe("");
    await emit({ type: "drop", paths: ["/home/u/skin.png", "/home/u/notes.txt"] });
    expect(await page.locator('[data-testid="drop"]').getAttribute("data-drop-over")).toBeNull();
    expect((await state(page)).dropped).toEqual(["/home/u/skin.png"]);
    await page.close();
  });
});

describe("emblems, signs and faces", () => {
  it("the niche glows, falls back to the 48 emblem and sparkles its sign's edges after the first delay", async () => {
    const { page, problems } = await open("only=signs");
    const niches = page.locator('[data-testid="niche"]');
    await expect.poll(() => niches.evaluateAll((els) => els.map((e) => (e as HTMLElement).style.getPropertyValue("--glow").startsWith("url(")))).toEqual([true, true, true]);
    expect(await niches.nth(1).locator("img.em").getAttribute("width")).toBe("48");
    // The server look's emblem is drawn from its paths; only the product emblem is a light.
    expect(await niches.nth(2).evaluate((e) => [e.querySelectorAll("svg.em path").length, e.getAttribute("data-light")])).toEqual([2, null]);
    expect(await niches.nth(0).getAttribute("data-light")).toBe("3");
    // The stand-in sign has cyan on the right and magenta on the left outside its middle.
    const glint = niches.nth(0).locator(".sign-glint");
    await expect.poll(() => glint.getAttribute("data-rows")).toMatch(/^[1-9]\d*,[1-9]\d*$/);
    // Rows light up through their inline opacity, stepped on timers: no animation is made for
    // them (WebKitGTK keeps finished ones).
    await expect
      .poll(() => glint.evaluate((e) => [...e.querySelectorAll("path")].filter((p) => p.style.opacity !== "").length), { timeout: slow(3000), interval: 20 })
      .toBeGreaterThan(0);
    expect(await glint.evaluate((e) => e.getAnimations({ subtree: true }).length)).toBe(0);
    expect(problems).toEqual([]);
    await page.close();
  });

  it("the sign glint stays still with reduced motion", async () => {
    const { page } = await open("only=signs&motion=reduce");
    // The glint's rows are laid out (as when it sparkles) before the still second starts.
    await expect.poll(() => page.locator(".sign-glint").first().getAttribute("data-rows")).toMatch(/^[1-9]\d*,[1-9]\d*$/);
    await page.waitForTimeout(1200);
    expect(await page.locator(".sign-glint path").evaluateAll((ps) => ps.filter((p) => (p as SVGPathElement).style.opacity !== "").length)).toBe(0);
    await page.close();
  });

  it("snow lies on the sign in the winter theme only, and dissolves away when gone", async () => {
    const plain = await open("only=signs");
    expect(await plain.page.locator('[data-testid="niche"] .sign-snow').count()).toBe(0);
    await plain.page.close();

    const { page } = await open("only=signs&theme=winter&motion=reduce");
    expect(await page.locator('[data-testid="niche"] .sign-snow').count()).toBe(2);
    const cap = page.locator('[data-testid="sign-snow"] .sign-snow');
    // One cap per column of the diamond's upper half: all 16 columns.
    await expect.poll(() => cap.locator("path").evaluate((p) => (p.getAttribute("d")?.match(/M/g) ?? []).length)).toBe(16);
    await gallery(page, "setSnowGone", true);
    await expect.poll(() => cap.getAttribute("data-mk")).toBe("16");
    await gallery(page, "setSnowGone", false);
    await expect.poll(() => cap.getAttribute("data-mk")).toBeNull();
    await page.close();
  });

  it("the face shows the letter, the crisp picture, or nothing while the skin loads", async () => {
    const { page } = await open("only=signs");
    const face = page.locator('[data-testid="face-picture"] [data-testid="face"]');
    const letters = () => page.locator('[data-testid="face"] .letter').allTextContents();
    expect(await letters()).toEqual(["S", "?", "X"]);
    await page.evaluate(() => {
      (window as unknown as { __gallery: { app: { skinState: string } } }).__gallery.app.skinState = "loading";
    });
    expect(await letters()).toEqual(["S"]);
    await page.evaluate(() => {
      const g = (window as unknown as { __gallery: { app: Record<string, unknown>; design: { head(n: number): string } } }).__gallery;
      g.app.face = `data:image/svg+xml,${encodeURIComponent(g.design.head(8))}`;
      g.app.faceSize = 8;
      g.app.skinState = "done";
    });
    // 16 logical pixels at P = 2 over 8 face pixels: 4 device pixels each, drawn crisp.
    expect(await face.locator("img").evaluate((i) => getComputedStyle(i).imageRendering)).toBe("pixelated");
    await page.evaluate(() => {
      (window as unknown as { __gallery: { app: { faceSize: number } } }).__gallery.app.faceSize = 12;
    });
    expect(await face.locator("img").evaluate((i) => getComputedStyle(i).imageRendering)).toBe("auto");
    expect(await letters()).toEqual(["S"]); // the letter face ignores the picture
    await page.close();
  });
});

describe("top bar", () => {
  type G = { __gallery: { app: Record<string, unknown> }; __HV_MOCK__: { calls: Array<{ cmd: string }> }; __HV__: { window: { isMaximized(): Promise<boolean> } } };
  const setApp = (page: Page, values: Record<string, unknown>) =>
    page.evaluate((v) => Object.assign((window as unknown as G).__gallery.app, v), values);
  const calls = (page: Page) => page.evaluate(() => (window as unknown as G).__HV_MOCK__.calls.map((c) => c.cmd));

  it("navigates by tabs and keys, shows the player's name as text and drives the window", async () => {
    const { page, problems, recorded } = await open("only=topbar");
    const bar = page.getByTestId("topbar");
    // Before sign-in: no logo, no navigation, no account.
    expect(await bar.locator("[data-tab], [data-testid=account], [data-testid=topbar-logo]").count()).toBe(0);

    const evil = `<img src=x onerror="window.__pwned=1"><b>bold</b>`;
    await setApp(page, { user: { username: evil }, screen: "home", offline: true });
    const tabs = bar.locator("[data-tab]");
    await expect.poll(async () => (await tabs.allTextContents()).map((t) => t.trim())).toEqual(["Главная", "Аккаунт", "Настройки"]);
    expect(await bar.locator('[aria-current="page"]').getAttribute("data-tab")).toBe("home");
    expect(await bar.getByTestId("topbar-logo").count()).toBe(1);
    expect(await bar.getByTestId("offline").count()).toBe(1);
    const account = bar.getByTestId("account");
    expect(await account.locator(".nick").textContent()).toBe(evil);
    expect(await account.getAttribute("aria-label")).toBe(`Аккаунт ${evil}`);
    expect(await page.evaluate(() => document.querySelectorAll('img[src="x"], main b').length)).toBe(0);

    await bar.locator('[data-tab="settings"]').click();
    await setApp(page, { screen: "console" }); // the console counts as settings
    expect(await bar.locator('[aria-current="page"]').getAttribute("data-tab")).toBe("settings");
    // A press on the bar's empty place drags the window; Q then steps back to the account tab.
    const box = (await bar.boundingBox())!;
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await page.keyboard.press("q");
    await account.click();
    await bar.getByRole("button", { name: "Поддержка" }).click();
    expect((await state(page)).log).toEqual(["go:settings", "go:account", "go:account"]);
    expect(await page.evaluate(() => ((window as unknown as G).__gallery.app.win as { kind: string } | null)?.kind)).toBe("support");

    await bar.getByRole("button", { name: "Свернуть" }).click();
    await page.evaluate(() => ((window as unknown as G).__HV__.window.isMaximized = () => Promise.resolve(true)));
    await bar.getByRole("button", { name: "Развернуть" }).click();
    await bar.getByRole("button", { name: "Восстановить" }).waitFor(); // the state is read again after toggling
    await bar.getByRole("button", { name: "Закрыть" }).click();
    await expect.poll(async () => (await calls(page)).filter((c) => /^window\.(minimize|toggleMaximize|startDragging)$|^app_quit$|^window_to_tray$/.test(c))).toEqual([
      "window.startDragging",
      "window.minimize",
      "window.toggleMaximize",
      "app_quit",
    ]);
    // A download is no running game: closing quits. While a game runs and the after-launch choice
    // is the tray, closing hides the window instead.
    await setApp(page, { game: { state: "dl" }, launcher: { afterLaunch: "tray" } });
    await bar.getByRole("button", { name: "Закрыть" }).click();
    await setApp(page, { game: { state: "run" } });
    await bar.getByRole("button", { name: "Закрыть" }).click();
    await expect.poll(async () => (await calls(page)).filter((c) => c === "window_to_tray" || c === "app_quit")).toEqual(["app_quit", "app_quit", "window_to_tray"]);
    expect(((await state(page)).log as string[]).at(-1)).toBe("hidden");

    const r: Recorded = await recorded();
    expect(r.violations).toEqual([]);
    expect(problems).toEqual([]);
    expect(await page.evaluate(() => (window as unknown as { __pwned?: number }).__pwned ?? null)).toBeNull();
    await page.close();
  });
});
