// The lit backdrop on the gallery page: the canvas layer at logical resolution, lights from the
// page's marked elements, the switch off under reduced motion, and the frames it asks for while
// nothing moves (printed as a figure).
import { join } from "node:path";
import type { BrowserContext } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { openBrowser, openPage } from "./support/browser";
import { openGallery, serveGallery } from "./support/gallery";
import type { Served } from "./support/server";
import { SHOTS } from "./support/test-page";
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

type Debug = { frames: number; cells: number; scans: number; reads: number };

/** Leaves only the backdrop and a ribbon track at 300 px holding one light at 600 px. */
const ribbonOnly = (page: import("playwright-core").Page) =>
  page.evaluate(() => {
    for (const el of [...document.body.children]) if (!el.classList.contains("bd")) el.remove();
    const drift = document.createElement("div");
    drift.className = "drift";
    drift.style.cssText = "position:fixed;left:0;top:300px;width:100%;height:40px";
    drift.innerHTML = '<div class="track" style="transform:translateX(0px)"><i data-light="3" data-lc="r" style="position:absolute;left:600px;top:0;width:30px;height:30px;display:block"></i></div>';
    document.body.append(drift);
  });
const debug = (page: import("playwright-core").Page) =>
  page.evaluate(() => ({ ...(window as unknown as { __gallery: { design: { shadowsDebug: Debug } } }).__gallery.design.shadowsDebug }));

/**
 * Waits until the backdrop has drawn the page as it is now and gone back to sleep: a timed reading
 * comes only once the loop that a change of the page woke has stopped. Call it right after the change.
 */
async function settled(page: import("playwright-core").Page) {
  const scans = (await debug(page)).scans;
  await expect.poll(async () => (await debug(page)).scans, { timeout: slow(5_000) }).toBeGreaterThan(scans);
}

describe("the backdrop", () => {
  it("draws a canvas at logical resolution behind the page and lights it", async () => {
    const { page, problems } = await openPage(context);
    await openGallery(page, served, "");
    const info = await page.evaluate(() => {
      const c = document.querySelector(".bd canvas") as HTMLCanvasElement;
      const P = Number(getComputedStyle(document.documentElement).getPropertyValue("--p").replace("px", "")) || 0;
      return { w: c.width, h: c.height, css: c.getBoundingClientRect().width, inner: innerWidth, P, kind: (c.parentElement as HTMLElement).dataset.bd, light: document.documentElement.dataset.light };
    });
    expect(info.kind).toBe("shadows");
    expect(info.light).toBe("on");
    expect(info.w).toBeLessThan(info.inner);
    expect(info.css).toBeGreaterThanOrEqual(info.inner);
    // Lit: the gallery's lights are painted in their glow and halo colours over the shades.
    const lit = new Set(await roles(page, ["m", "c", "r", "g"].flatMap((k) => [`--glow-${k}`, `--glow-${k}-dim`]).concat("--halo-1", "--halo-2")));
    const whole = { x: 0, y: 0, w: info.inner, h: await page.evaluate(() => innerHeight) };
    await expect.poll(async () => (await cells(page, whole)).cells.filter((c) => lit.has(c)).length, { timeout: slow(5_000) }).toBeGreaterThan(0);
    await page.screenshot({ path: join(SHOTS, "backdrop-gallery.png") });
    expect(problems).toEqual([]);
  });

  it("stays unlit and asks for no frames under reduced motion", async () => {
    const { page } = await openPage(context);
    await page.emulateMedia({ reducedMotion: "reduce" });
    await openGallery(page, served, "");
    expect(await page.evaluate(() => document.documentElement.dataset.light)).toBe("off");
    const before = await debug(page);
    await page.mouse.move(200, 200);
    await page.mouse.move(400, 300);
    await page.waitForTimeout(1500);
    expect((await debug(page)).frames).toBe(before.frames);
  });

  it("follows a light on a drifting ribbon without reading every light again", async () => {
    const { page } = await openPage(context);
    await openGallery(page, served, "motion=auto");
    // Only the backdrop and one ribbon stay, so nothing else moves.
    await ribbonOnly(page);
    // Asleep again, so that the steps below are followed rather than read.
    await settled(page);
    const cell = (x: number) =>
      page.evaluate((cx) => {
        const c = document.querySelector(".bd canvas") as HTMLCanvasElement;
        const P = c.getBoundingClientRect().width / c.width;
        const d = c.getContext("2d")!.getImageData(Math.round(cx / P), Math.round(315 / P), 1, 1).data;
        return [d[0], d[1], d[2]].join(",");
      }, x);
    const litBefore = await cell(615);
    const a = await debug(page);
    for (let k = 1; k <= 20; k++) {
      await page.evaluate((x) => ((document.querySelector(".drift > .track") as HTMLElement).style.transform = `translateX(${x}px)`), -15 * k);
      await page.waitForTimeout(40);
    }
    await expect.poll(() => cell(315), { timeout: slow(5_000) }).toBe(litBefore);
    await expect.poll(async () => (await debug(page)).frames - a.frames, { timeout: slow(5_000) }).toBeGreaterThan(5);
    const b = await debug(page);
    expect(b.reads - a.reads).toBeLessThan((b.frames - a.frames) / 2);
    expect(await cell(615)).not.toBe(litBefore);
  });

  it("moves a drifting ribbon's lights in the ribbon's own step while the loop runs for another light", async () => {
    const { page } = await openPage(context);
    await openGallery(page, served, "motion=auto");
    await ribbonOnly(page);
    await page.evaluate(() => {
      // Another light that keeps changing keeps the loop awake all along.
      document.body.insertAdjacentHTML("beforeend", '<b id="busy" data-light="1" data-lc="m" style="position:fixed;left:100px;top:100px;width:20px;height:20px"></b>');
      setInterval(() => document.getElementById("busy")!.classList.toggle("x"), 50);
    });
    // The ribbon's red light drawn at its place.
    await page.waitForFunction(
      () => {
        const c = document.querySelector(".bd canvas") as HTMLCanvasElement;
        const P = c.getBoundingClientRect().width / c.width;
        const [r, , b] = c.getContext("2d")!.getImageData(Math.round(615 / P), Math.round(315 / P), 1, 1).data;
        return r > 2 * b && r > 60;
      },
      null,
      { timeout: slow(5_000) },
    );
    // Steps as the ribbon makes them (a whole pixel every 125 ms); right after each, before any
    // timer of the loop could run, the light must already be drawn at its new place.
    const drawnAtOnce = await page.evaluate(async () => {
      const c = document.querySelector(".bd canvas") as HTMLCanvasElement;
      const g = c.getContext("2d")!;
      const P = c.getBoundingClientRect().width / c.width;
      const track = document.querySelector(".drift > .track") as HTMLElement;
      const at = (x: number) => g.getImageData(Math.round(x / P), Math.round(315 / P), 1, 1).data.join(",");
      let n = 0;
      for (let k = 1; k <= 10; k++) {
        await new Promise((r) => setTimeout(r, 125));
        const left = 615 - 40 * k;
        const before = at(left);
        track.style.transform = `translateX(${-40 * k}px)`;
        await Promise.resolve();
        await Promise.resolve();
        if (at(left) !== before) n++;
      }
      return n;
    });
    expect(drawnAtOnce).toBeGreaterThanOrEqual(9);
  });

  it("asks for no frames over 10 s when nothing moves, and prints what the gallery costs", async () => {
    const { page } = await openPage(context);
    await openGallery(page, served, "motion=auto");
    await page.waitForTimeout(2000);
    const a = await debug(page);
    await page.waitForTimeout(10_000);
    const b = await debug(page);
    // The gallery keeps moving (glints are lights, the ribbon drifts): a figure, not a rule.
    console.log(`backdrop, gallery 10 s: frames ${b.frames - a.frames}, scans ${b.scans - a.scans}, reads ${b.reads - a.reads}, cells ${b.cells - a.cells}`);
    // Still lights alone: the loop sleeps and only rereads on its timer.
    await page.evaluate(() => {
      for (const el of [...document.body.children]) if (!el.classList.contains("bd")) el.remove();
      document.body.insertAdjacentHTML("beforeend", '<b data-light="1" data-lc="m" style="position:fixed;left:200px;top:200px;width:40px;height:20px"></b><b data-light="2" data-lc="c" style="position:fixed;left:500px;top:300px;width:40px;height:20px"></b>');
    });
    await settled(page);
    const c = await debug(page);
    await page.waitForTimeout(10_000);
    const d = await debug(page);
    console.log(`backdrop, still lights 10 s: frames ${d.frames - c.frames}, scans ${d.scans - c.scans}, reads ${d.reads - c.reads}, cells ${d.cells - c.cells}`);
    expect(d.frames - c.frames).toBe(0);
    expect(d.cells - c.cells).toBe(0);
  }, slow(40_000));
});

/** Leaves only the backdrop on the page and puts the fixture's markup in. */
const only = (page: import("playwright-core").Page, html: string) =>
  page.evaluate((h) => {
    for (const el of [...document.body.children]) if (!el.classList.contains("bd")) el.remove();
    document.body.insertAdjacentHTML("beforeend", h);
  }, html);

/** The backdrop's cells in a box of CSS pixels, as "r,g,b" texts row by row. */
const cells = (page: import("playwright-core").Page, box: { x: number; y: number; w: number; h: number }) =>
  page.evaluate((b) => {
    const c = document.querySelector(".bd canvas") as HTMLCanvasElement;
    const P = c.getBoundingClientRect().width / c.width;
    const [x0, y0] = [Math.floor(b.x / P), Math.floor(b.y / P)];
    const [w, h] = [Math.ceil(b.w / P), Math.ceil(b.h / P)];
    const d = c.getContext("2d")!.getImageData(x0, y0, w, h).data;
    const out: string[] = [];
    for (let i = 0; i < d.length; i += 4) out.push(`${d[i]},${d[i + 1]},${d[i + 2]}`);
    return { P, w, x0, cells: out };
  }, box);

/** Role colours as the canvas writes them. */
const roles = (page: import("playwright-core").Page, names: string[]) =>
  page.evaluate((list) => {
    const g = document.createElement("canvas").getContext("2d")!;
    const cs = getComputedStyle(document.documentElement);
    return list.map((n) => {
      g.fillStyle = cs.getPropertyValue(n).trim();
      const hex = String(g.fillStyle);
      return [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)).join(",");
    });
  }, names);

describe("the backdrop's lights follow the page", () => {
  const AREA = { x: 200, y: 150, w: 240, h: 160 };
  const LIGHT = '<b data-light="2" data-lc="m" style="position:absolute;left:300px;top:210px;width:40px;height:40px;display:block"></b>';

  it("fades a light with the dissolve level of its nearest masked ancestor", async () => {
    const { page } = await openPage(context);
    await openGallery(page, served, "motion=auto");
    await only(page, "");
    await settled(page);
    const dark = (await cells(page, AREA)).cells;
    const lit = async (mk: string | null) => {
      await only(page, `<div class="dlg"${mk === null ? "" : ` data-mk="${mk}"`}>${LIGHT}</div>`);
      await settled(page);
      return (await cells(page, AREA)).cells.filter((c, i) => c !== dark[i]).length;
    };
    const full = await lit(null);
    // Level 16 leaves nothing showing, level 8 half.
    expect(await lit("16")).toBe(0);
    const half = await lit("8");
    expect(full).toBeGreaterThan(20);
    expect(half).toBeGreaterThan(0);
    expect(half).toBeLessThan(full);
  });

  it("reads a light that a running animation moves on every frame of the hold", async () => {
    const { page } = await openPage(context);
    await openGallery(page, served, "motion=auto");
    await only(
      page,
      `<style>@keyframes hv-slide { from { transform: translateX(0) } to { transform: translateX(600px) } }</style>` +
        `<i id="mover" data-light="2" data-lc="r" style="position:fixed;left:100px;top:300px;width:30px;height:30px;display:block;animation:hv-slide 3s linear forwards"></i>`,
    );
    // Past the first 700 ms that the animation's start keeps the loop awake for, on the animation's own clock.
    await page.waitForFunction(() => Number(document.getElementById("mover")!.getAnimations()[0]?.currentTime) >= 1200, null, { timeout: slow(5_000) });
    const a = await debug(page);
    // Read on every frame of the hold: more than 6 readings in a second on an idle machine.
    await expect.poll(async () => (await debug(page)).reads - a.reads, { timeout: slow(1_000) }).toBeGreaterThan(6);
    const b = await debug(page);
    // Where the light is drawn (the reddest column of its row) against where the element is.
    const at = await page.evaluate(() => {
      const c = document.querySelector(".bd canvas") as HTMLCanvasElement;
      const P = c.getBoundingClientRect().width / c.width;
      const r = document.getElementById("mover")!.getBoundingClientRect();
      const y = Math.round((r.top + r.height / 2) / P);
      const d = c.getContext("2d")!.getImageData(0, y - 2, c.width, 5).data;
      const cols = new Array<number>(c.width).fill(0);
      for (let i = 0; i < d.length; i += 4) if (d[i] > 2 * d[i + 2] && d[i] > 60) cols[(i / 4) % c.width]++;
      let sum = 0;
      let n = 0;
      cols.forEach((k, x) => ((sum += k * x), (n += k)));
      return { drawn: n ? sum / n : -1, element: (r.left + r.width / 2) / P, P };
    });
    expect(b.reads - a.reads).toBeGreaterThan(6);
    // 200 px a second: a light read once a second lags by up to 100 px.
    expect(Math.abs(at.drawn - at.element)).toBeLessThan(40 / at.P);
  });

  it("lights both colours of a two-letter light written with a space", async () => {
    const { page } = await openPage(context);
    await openGallery(page, served, "motion=auto");
    await only(page, '<b data-light="2" data-lc="m c" style="position:fixed;left:280px;top:200px;width:80px;height:80px;display:block"></b>');
    const [m, mDim, c, cDim] = await roles(page, ["--glow-m", "--glow-m-dim", "--glow-c", "--glow-c-dim"]);
    const colours = async () => {
      const seen = new Set((await cells(page, { x: 160, y: 80, w: 320, h: 320 })).cells);
      return { m: seen.has(m) || seen.has(mDim), c: seen.has(c) || seen.has(cDim) };
    };
    await expect.poll(colours, { timeout: slow(5_000) }).toEqual({ m: true, c: true });
  });

  it("marks a niche whose light it draws, which then drops its own glow until the light goes off", async () => {
    const { page } = await openPage(context);
    await openGallery(page, served, "motion=auto");
    const glow = () =>
      page.evaluate(() => {
        const n = document.querySelector<HTMLElement>('.niche[data-light="3"]')!;
        return { lit: n.classList.contains("lit"), image: getComputedStyle(n).backgroundImage };
      });
    await page.evaluate(() => {
      const n = document.querySelector<HTMLElement>('.niche[data-light="3"]')!;
      for (const el of [...document.body.children]) if (!el.classList.contains("bd")) el.remove();
      n.style.position = "fixed";
      n.style.left = "300px";
      n.style.top = "200px";
      document.body.append(n);
    });
    await settled(page);
    expect(await glow()).toEqual({ lit: true, image: "none" });
    await page.evaluate(() => ((window as unknown as { __gallery: { design: { light: { live: boolean } } } }).__gallery.design.light.live = false));
    const off = await glow();
    expect(off.lit).toBe(false);
    expect(off.image).toContain("url(");
    // On an opaque screen over the backdrop (sign-in, boot) its light could not be seen: it keeps its glow.
    await page.evaluate(() => {
      (window as unknown as { __gallery: { design: { light: { live: boolean } } } }).__gallery.design.light.live = true;
      const screen = document.createElement("section");
      screen.className = "login";
      screen.append(document.querySelector('.niche[data-light="3"]')!);
      document.body.append(screen);
    });
    await expect.poll(glow, { timeout: slow(5_000) }).toEqual({ lit: false, image: expect.stringContaining("url(") });
  });

  it("follows the system's reduced-motion preference switched while the page runs", async () => {
    const { page } = await openPage(context);
    await openGallery(page, served, "motion=auto");
    expect(await page.evaluate(() => document.documentElement.dataset.light)).toBe("on");
    await page.emulateMedia({ reducedMotion: "reduce" });
    await page.waitForFunction(() => document.documentElement.dataset.light === "off", null, { timeout: slow(3000) });
    await page.emulateMedia({ reducedMotion: "no-preference" });
    await page.waitForFunction(() => document.documentElement.dataset.light === "on", null, { timeout: slow(3000) });
  });

  it("paints a breathing light's breaths without keeping the loop awake", async () => {
    const { page } = await openPage(context);
    await openGallery(page, served, "motion=auto");
    await only(page, '<b data-light="3" data-lc="m" style="position:fixed;left:300px;top:200px;width:60px;height:60px;display:block"></b>');
    await settled(page);
    const before = (await cells(page, AREA)).cells.join(";");
    const a = await debug(page);
    await page.waitForTimeout(4500);
    const b = await debug(page);
    console.log(`backdrop, one breathing light 4.5 s: frames ${b.frames - a.frames}, scans ${b.scans - a.scans}, cells ${b.cells - a.cells}`);
    // Five breaths, each painted by the timer's own reading, and no frames of the loop between.
    expect(b.frames - a.frames).toBeLessThanOrEqual(2);
    await expect.poll(async () => (await debug(page)).scans - a.scans, { timeout: slow(1_000) }).toBeGreaterThanOrEqual(4);
    // The breaths are still painted: the picture changes from one breath to the next. Looked at
    // until it does, since on a busy machine two looks can fall on the same point of a breath.
    await expect.poll(async () => (await cells(page, AREA)).cells.join(";"), { interval: 300, timeout: slow(8_000) }).not.toBe(before);
  }, slow(20_000));
});
