// The design library on a real page: reduced motion, the away state, the winter theme, the
// logical pixel and the icons as Chromium draws them. Also saves the gallery's screenshots for
// comparison with the shell (HV_SHOTS chooses the folder; never the repository).
import { mkdir, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { openBrowser, openPage } from "./support/browser";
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

async function open(query = "", reducedMotion: "reduce" | "no-preference" = "no-preference") {
  const opened = await openPage(context);
  await opened.page.emulateMedia({ reducedMotion });
  await openGallery(opened.page, served, query);
  return opened;
}

/** What moves on the page right now. */
function motion(page: Page) {
  return page.evaluate(async () => {
    const g = (window as unknown as { __gallery: { design: { reduce: { matches: boolean }; dissolve(el: Element, out: boolean): Promise<void> } } }).__gallery;
    const probe = document.createElement("div");
    document.body.append(probe);
    const done = g.design.dissolve(probe, true);
    const levelAtOnce = probe.getAttribute("data-mk");
    await done;
    probe.remove();
    const dots = [...document.querySelectorAll(".dots i")].flatMap((e) => e.getAnimations());
    const frames = [...document.querySelectorAll(".a-pick path")];
    const pick = frames.flatMap((e) => e.getAnimations());
    return {
      reduce: g.design.reduce.matches,
      levelAtOnce,
      dots: dots.map((a) => a.playState),
      // Every frame of the animated icon plays, or none does and only the still frame shows.
      pick: pick.length === frames.length && frames.length > 0 ? "all" : pick.length === 0 ? "none" : "some",
      pickShown: frames.filter((f) => getComputedStyle(f).opacity !== "0").map((f) => f.getAttribute("class")),
    };
  });
}

describe("reduced motion", () => {
  it("plays the animations when motion is allowed", async () => {
    const { page } = await open();
    expect(await motion(page)).toMatchObject({ reduce: false, levelAtOnce: null, dots: ["running", "running", "running"], pick: "all" });
    await page.close();
  });

  it.each([
    ["the system preference", "", "reduce"],
    ["the motion setting", "motion=reduce", "no-preference"],
  ] as const)("skips every animation with %s", async (_, query, media) => {
    const { page } = await open(query, media);
    expect(await motion(page)).toEqual({ reduce: true, levelAtOnce: "16", dots: [], pick: "none", pickShown: ["f0", "f0"] });
    // A new toast shows at once, without its dissolve; mask animations end where they go.
    const id = await gallery<number>(page, "toast", "ok", "Сразу", "", -1);
    expect(await page.locator(`[data-toast="${id}"]`).getAttribute("data-mk")).toBeNull();
    const ended = await page.evaluate(() => {
      const g = (window as unknown as { __gallery: { maskSteps(el: Element, o: object): () => void } }).__gallery;
      const el = document.createElement("div");
      document.body.append(el);
      g.maskSteps(el, { out: true, step: 1000 });
      return el.getAttribute("data-mk");
    });
    expect(ended).toBe("16");
    // The tooltip comes without its fade.
    await page.locator(".k-play").first().hover();
    await page.waitForSelector(".hv-tip.on");
    expect(await page.locator(".hv-tip").evaluate((e) => getComputedStyle(e).transitionDuration)).toBe("0s");
    await page.close();
  });
});

/** Makes the page look hidden (or visible again) to the page itself. */
function setHidden(page: Page, hidden: boolean) {
  return page.evaluate((h) => {
    Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (h ? "hidden" : "visible") });
    Object.defineProperty(document, "hidden", { configurable: true, get: () => h });
    document.dispatchEvent(new Event("visibilitychange"));
  }, hidden);
}

/** Painted pixels on the snow canvas. */
const snowPixels = (page: Page) =>
  page.evaluate(() => {
    const c = document.querySelector<HTMLCanvasElement>(".season-fx");
    if (!c) return -1;
    const d = c.getContext("2d")!.getImageData(0, 0, c.width, c.height).data;
    let n = 0;
    for (let i = 3; i < d.length; i += 4) if (d[i]) n++;
    return n;
  });

describe("away", () => {
  it("pauses the animations and the snow while the page is away and resumes them when it is back", async () => {
    const { page } = await open("theme=winter");
    await page.evaluate(() => {
      const w = window as unknown as { __events: string[]; __at: { hidden?: number; away?: number } };
      w.__events = [];
      w.__at = {};
      window.addEventListener("hv:away", () => (w.__events.push("away"), (w.__at.away ??= performance.now())));
      window.addEventListener("hv:back", () => w.__events.push("back"));
      document.addEventListener("visibilitychange", () => document.hidden && (w.__at.hidden ??= performance.now()));
    });
    await expect.poll(() => snowPixels(page)).toBeGreaterThan(0);
    await setHidden(page, true);
    await expect.poll(() => page.evaluate(() => document.documentElement.hasAttribute("data-away")), { timeout: slow(3000) }).toBe(true);
    // Not at once: still there a second after it was hidden, timed by the page's own clock so that a
    // late look from a busy test cannot run into the moment it goes away.
    const at = await page.evaluate(() => (window as unknown as { __at: { hidden: number; away: number } }).__at);
    expect(at.away - at.hidden).toBeGreaterThan(1000);
    expect((await motion(page)).dots).toEqual(["paused", "paused", "paused"]);
    await expect.poll(() => snowPixels(page)).toBe(0);

    await setHidden(page, false);
    expect(await page.evaluate(() => document.documentElement.hasAttribute("data-away"))).toBe(false);
    expect((await motion(page)).dots).toEqual(["running", "running", "running"]);
    await expect.poll(() => snowPixels(page)).toBeGreaterThan(0);
    expect(await page.evaluate(() => (window as unknown as { __events: string[] }).__events)).toEqual(["away", "back"]);
    await page.close();
  });
});

describe("the winter theme", () => {
  const roles = (page: Page) =>
    page.evaluate(() => {
      const d = (window as unknown as { __gallery: { design: { role(n: string): string } } }).__gallery.design;
      return { theme: document.documentElement.dataset.theme ?? null, lit: d.role("lit"), snow: d.role("snow"), card: d.role("sf-card") };
    });

  it.each([
    ["theme=winter", "winter", "#bff8ff"],
    ["core=winter", "winter", "#bff8ff"],
    ["theme=none&core=winter", null, "#8cf2f0"],
    ["", null, "#8cf2f0"],
  ])("%s shows %s", async (query, theme, lit) => {
    const { page } = await open(query);
    const r = await roles(page);
    expect(r).toMatchObject({ theme, lit, card: "#1d1838" });
    expect(r.snow).toBe(theme ? "#e8f2ff" : "#000000");
    expect(await page.locator(".season-fx").count()).toBe(theme ? 1 : 0);
    await page.close();
  });

  it("draws the snowfall at most 16 times a second", async () => {
    const { page } = await open("theme=winter");
    await expect.poll(() => snowPixels(page)).toBeGreaterThan(0);
    // The page's times of 21 drawings in a row: a busy machine may draw fewer, never more.
    const times = await page.evaluate(async () => {
      const proto = CanvasRenderingContext2D.prototype;
      const clear = proto.clearRect;
      const at: number[] = [];
      await new Promise<void>((done) => {
        proto.clearRect = function (this: CanvasRenderingContext2D, ...a: Parameters<typeof clear>) {
          if (this.canvas.classList.contains("season-fx") && at.push(performance.now()) === 21) done();
          return clear.apply(this, a);
        };
      });
      proto.clearRect = clear;
      return at;
    });
    // Twenty intervals take at least 20 sixteenths of a second, with a frame's slack.
    expect(times[20] - times[0]).toBeGreaterThanOrEqual((20 * 1000) / 16 - 17);
    await page.close();
  });

  it("lets no snow fall with reduced motion", async () => {
    const { page } = await open("theme=winter", "reduce");
    // The snowfall is in place before the time in which it must not draw starts.
    await page.locator(".season-fx").waitFor({ state: "attached", timeout: slow(5_000) });
    await page.waitForTimeout(300);
    expect(await snowPixels(page)).toBe(0);
    await page.close();
  });
});

describe("the logical pixel", () => {
  const fitOf = (page: Page) =>
    page.evaluate(() => ({ p: document.documentElement.style.getPropertyValue("--p"), short: document.documentElement.dataset.short }));

  it("follows the window and the forced value", async () => {
    const { page } = await open();
    expect(await fitOf(page)).toEqual({ p: "2px", short: "true" }); // 400 logical pixels high
    await page.setViewportSize({ width: 900, height: 500 });
    await expect.poll(() => fitOf(page)).toEqual({ p: "1px", short: "false" });
    await page.setViewportSize({ width: 640, height: 400 });
    await expect.poll(() => fitOf(page)).toEqual({ p: "1px", short: "true" });
    await page.setViewportSize({ width: 1000, height: 560 });
    await expect.poll(() => fitOf(page)).toEqual({ p: "1.5px", short: "true" });
    await page.close();

    const forced = await open("p=3");
    expect(await fitOf(forced.page)).toEqual({ p: "3px", short: "true" });
    await forced.page.close();
  });
});

const SHOTS = process.env.HV_SHOTS || join(tmpdir(), "hv-gallery-shots");

describe("as Chromium draws it", () => {
  it("draws every icon pixel for pixel from its rows", async () => {
    const { page } = await open("only=icons", "reduce");
    const names = await page.locator("[data-icon]").evaluateAll((els) => els.map((e) => e.getAttribute("data-icon")!));
    const rows = await page.evaluate(() => {
      const icons = (window as unknown as { __gallery: { design: { ICONS: Record<string, { rows: string[] }> } } }).__gallery.design.ICONS;
      return Object.fromEntries(Object.entries(icons).map(([k, v]) => [k, v.rows]));
    });
    expect(names).toHaveLength(36);
    for (const name of names) {
      // The icon at 2 cells per pixel with P = 2: each icon pixel is 4 x 4 device pixels.
      const png = await page.locator(`[data-icon="${name}"] svg >> nth=1`).screenshot({ omitBackground: false });
      const seen = await page.evaluate(
        async ([b64, h, w]) => {
          const img = new Image();
          img.src = `data:image/png;base64,${b64}`;
          await img.decode();
          const bitmap = await createImageBitmap(img);
          const c = new OffscreenCanvas(bitmap.width, bitmap.height);
          const ctx = c.getContext("2d")!;
          ctx.drawImage(bitmap, 0, 0);
          const out: string[] = [];
          for (let y = 0; y < h; y++) {
            let row = "";
            for (let x = 0; x < w; x++) {
              const [r, g, b] = ctx.getImageData(x * 4 + 2, y * 4 + 2, 1, 1).data;
              row += r + g + b > 600 ? "#" : ".";
            }
            out.push(row);
          }
          return { rows: out, size: [bitmap.width, bitmap.height] };
        },
        [png.toString("base64"), rows[name].length, rows[name][0].length] as const,
      );
      // Four device pixels per icon pixel; a box on a fractional place takes one pixel more.
      expect(seen.size[0] - rows[name][0].length * 4, name).toBeGreaterThanOrEqual(0);
      expect(seen.size[0] - rows[name][0].length * 4, name).toBeLessThanOrEqual(1);
      expect(seen.size[1] - rows[name].length * 4, name).toBeGreaterThanOrEqual(0);
      expect(seen.size[1] - rows[name].length * 4, name).toBeLessThanOrEqual(1);
      expect(seen.rows, name).toEqual(rows[name]);
    }
    await page.close();
  });

  it("saves the gallery's screenshots for the comparison with the shell", async () => {
    await mkdir(SHOTS, { recursive: true });
    const written: string[] = [];
    for (const section of ["icons", "buttons", "fields", "tabs", "art"]) {
      const { page } = await open(`only=${section}&motion=reduce`);
      const file = join(SHOTS, `${section}.png`);
      await writeFile(file, await page.screenshot());
      written.push(file);
      await page.close();
    }
    const { page } = await open("only=buttons&motion=reduce");
    await gallery(page, "toast", "info", "Сведения", "Текст уведомления", -1);
    await gallery(page, "toast", "err", "Ошибка", "Не удалось", -1);
    await gallery(page, "openDialog");
    await page.waitForSelector(".dlg-in");
    await page.mouse.move(0, 0);
    const file = join(SHOTS, "dialog-toasts.png");
    await writeFile(file, await page.screenshot());
    written.push(file);
    await page.close();
    expect(written).toHaveLength(6);
  });
});
