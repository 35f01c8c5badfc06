// The real pet component in Chromium with a software WebGL: an emote moves the drawn figure away
// from its rest pose and back, an action's item shows in its hand, and in its season the pumpkin
// sits on its head with every face drawn. The pieces are the page's own, joined as the page joins
// them; only the action is started by the test.
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it, onTestFinished } from "vitest";
import { encodePng } from "../../src/lib/design/png";
import { openBrowser, openPage, pauseSoon, type Recorded } from "./support/browser";
import type { Served } from "./support/server";
import { SHOTS, serveTestPage } from "./support/test-page";
import { slow } from "./support/slowdown";

let served: Served;
let browser: Awaited<ReturnType<typeof openBrowser>>;

beforeAll(async () => {
  served = await serveTestPage("pet-page", { pictures: true });
  browser = await openBrowser();
}, slow(120_000));

afterAll(async () => {
  await browser?.close();
  await served?.close();
});

/** `scale`: the canvas's pixels per CSS pixel. */
type Shot = { w: number; h: number; data: number[]; left: number; top: number; scale: number };
type Api = {
  ready(): boolean;
  act(): string | null;
  start(name: string, params?: Record<string, unknown>): boolean;
  item(): { visible: boolean; width: number };
  pumpkin(): { worn: boolean; faces: number };
  fx(): { canvases: number[][]; window: number[] };
  shot(): Promise<Shot>;
  body(): unknown;
  place(): unknown;
};
const call = <T>(page: Page, fn: keyof Api, ...args: unknown[]) =>
  page.evaluate(([f, a]) => (window as unknown as { __pet: Record<string, (...x: unknown[]) => unknown> }).__pet[f as string](...(a as unknown[])), [fn, args] as const) as Promise<T>;

/**
 * Opens the page on a day of the year (a June day wears nothing of a season) and waits until the
 * mascot has entered and stands with nothing running.
 */
async function standing(page: Page, day = new Date(2026, 5, 10, 12)): Promise<void> {
  await page.clock.setFixedTime(day);
  await page.goto(served.url);
  await page.waitForFunction(() => document.documentElement.dataset.ready === "1");
  await page.waitForFunction(() => {
    const p = (window as unknown as { __pet: { ready(): boolean; act(): string | null } }).__pet;
    return p.ready() && p.act() === null;
  }, undefined, { timeout: slow(30_000) });
}

/** Pixels whose coverage differs between two shots of the figure (drawn or not). */
function outline(a: Shot, b: Shot): number {
  let n = 0;
  for (let i = 3; i < a.data.length; i += 4) if (a.data[i] > 0 !== b.data[i] > 0) n++;
  return n;
}
const covered = (a: Shot) => a.data.filter((v, i) => i % 4 === 3 && v > 0).length;

async function keep(name: string, s: Shot): Promise<void> {
  await mkdir(SHOTS, { recursive: true });
  await writeFile(join(SHOTS, `pet-page-${name}.png`), encodePng(s.w, s.h, new Uint8ClampedArray(s.data)));
}

// Each waits for the pet to be free of its own idle actions before and after one of its own, which
// takes half a minute on an idle machine: more than the default time-out.
describe("the pet as the page joins it", { timeout: slow(90_000) }, () => {
  it("an emote moves the drawn figure away from its rest pose and back to it", async () => {
    const { page, problems } = await openPage(browser.context);
    await standing(page);
    // Standing still, the outline hardly moves (breathing): two shots with no action running
    // between them (the controller may start an idle action of its own at any time).
    let rest: Shot | null = null;
    let still = Infinity;
    for (let i = 0; i < 6 && still > 0; i++) {
      await page.waitForFunction(() => (window as unknown as { __pet: { act(): string | null } }).__pet.act() === null, undefined, { timeout: slow(30_000) });
      const a = await call<Shot>(page, "shot");
      const b = await call<Shot>(page, "shot");
      if ((await call<string | null>(page, "act")) !== null) continue;
      if (outline(a, b) < still) [rest, still] = [a, outline(a, b)];
    }
    expect(rest).not.toBeNull();
    rest = rest!;
    expect(covered(rest)).toBeGreaterThan(rest.w * rest.h * 0.05);

    await page.waitForFunction(() => (window as unknown as { __pet: { act(): string | null } }).__pet.act() === null, undefined, { timeout: slow(30_000) });
    expect(await call<boolean>(page, "start", "emote:cool_sit")).toBe(true);
    // Shots taken while the emote runs (asked in the same turn of the page as the shot, so that a
    // busy machine cannot end it in between): the pose drawn is its own.
    let sat = rest;
    const during = () =>
      page.evaluate(async () => {
        const pet = (window as unknown as { __pet: { act(): string | null; shot(): Shot | Promise<Shot> } }).__pet;
        const act = pet.act();
        return { act, shot: await pet.shot() };
      });
    await expect
      .poll(async () => {
        const d = await during();
        // A shot outside the emote counts as no move at all.
        if (d.act !== "emote:cool_sit") return -1;
        sat = d.shot;
        return outline(rest, sat);
      }, { timeout: slow(5000) })
      .toBeGreaterThan(Math.max(10 * still, covered(rest) * 0.2));
    await keep("sit", sat);

    // Once it is over, the figure stands as before: drawn so once a frame or two after the end,
    // which a busy machine may draw late.
    await page.waitForFunction(() => (window as unknown as { __pet: { act(): string | null } }).__pet.act() === null, undefined, { timeout: slow(30_000) });
    await expect
      .poll(async () => outline(rest, await call<Shot>(page, "shot")), { timeout: slow(5000) })
      .toBeLessThan(covered(rest) * 0.1);
    expect(problems.filter((p) => !/WebGL|GPU|swiftshader/i.test(p))).toEqual([]);
    await page.close();
  });

  it("an action's item is in its hand, drawn from the item's picture", async () => {
    const { page } = await openPage(browser.context);
    await standing(page);
    const before = await call<Shot>(page, "shot");
    expect(await call<{ visible: boolean }>(page, "item")).toMatchObject({ visible: false });
    expect(await call<boolean>(page, "start", "eat", { item: "apple" })).toBe(true);
    await page.waitForFunction(() => (window as unknown as { __pet: { item(): { visible: boolean; width: number } } }).__pet.item().visible, undefined, { timeout: slow(10_000) });
    expect((await call<{ width: number }>(page, "item")).width).toBeGreaterThan(0);
    const eating = await call<Shot>(page, "shot");
    await keep("eat", eating);
    // The apple's red is drawn where none was before, below the head.
    const red = (s: Shot) => {
      let n = 0;
      for (let i = 4 * s.w * Math.round(s.h * 0.45); i < s.data.length; i += 4)
        if (s.data[i + 3] > 0 && s.data[i] > 150 && s.data[i + 1] < 80 && s.data[i + 2] < 80) n++;
      return n;
    };
    expect(red(eating)).toBeGreaterThan(red(before) + 4);
    await page.close();
  });

  it("its particle canvases follow the window while a scene runs on them", async () => {
    const { page } = await openPage(browser.context);
    await standing(page);
    type Fx = { canvases: number[][]; window: number[] };
    const fx = () => call<Fx>(page, "fx");
    // The crafting table is a scene drawn on the particle layer for seconds.
    expect(await call<boolean>(page, "start", "craft")).toBe(true);
    await expect.poll(async () => { const f = await fx(); return f.canvases.every((c) => c[0] === f.window[0] && c[1] === f.window[1]); }, { timeout: slow(5_000) }).toBe(true);
    const before = await fx();
    // A resize (the pet quakes, which ends the scene): the canvases, still full for a moment
    // after it, are the new window's size, not the old one stretched.
    await page.setViewportSize({ width: 1000, height: 700 });
    await expect.poll(async () => (await fx()).window, { timeout: slow(3000) }).not.toEqual(before.window);
    const { window: now } = await fx();
    await expect.poll(async () => (await fx()).canvases, { timeout: slow(3000) }).toEqual([now, now]);
    await page.close();
  });

  it("in its season the pumpkin sits on its head with every face drawn", async () => {
    const { page } = await openPage(browser.context);
    await standing(page, new Date(2026, 9, 31, 12));
    await page.waitForFunction(() => (window as unknown as { __pet: { pumpkin(): { faces: number } } }).__pet.pumpkin().faces === 6, undefined, { timeout: slow(10_000) });
    expect(await call<{ worn: boolean; faces: number }>(page, "pumpkin")).toEqual({ worn: true, faces: 6 });
    const shot = await call<Shot>(page, "shot");
    await keep("pumpkin", shot);
    // The pumpkin's orange is on the figure.
    let orange = 0;
    for (let i = 0; i < shot.data.length; i += 4) {
      const [r, g, b, a] = shot.data.slice(i, i + 4);
      if (a > 0 && r > 170 && g > 70 && g < 170 && b < 60) orange++;
    }
    expect(orange).toBeGreaterThan(50);
    await page.close();
  }, slow(120_000));
});

type Body = { ax: number; ay: number; ox: number; oy: number; W: number; H: number; u: number; center: { x: number; y: number } };

/** A mouse pointer event on the window, as the browser sends it, at a time the test's clock sets. */
const pointer = (page: Page, type: string, x: number, y: number) =>
  page.evaluate(([t, px, py]) => {
    const init = { clientX: px, clientY: py, button: 0, buttons: t === "pointerup" ? 0 : 1, pointerId: 1, pointerType: "mouse", isPrimary: true, bubbles: true, cancelable: true };
    const e = new PointerEvent(t as string, init);
    // Stamped on the test's clock, as the browser stamps a real event on its own: the stamp the
    // browser gives a made event runs on real time, which the paused clock does not follow.
    Object.defineProperty(e, "timeStamp", { value: performance.now() });
    window.dispatchEvent(e);
  }, [type, x, y] as const);

/**
 * Opens the page with a player's pet (on `day`), waits until it stands free, takes it by the middle
 * and carries it to `to` (given the pet's body as it stood), where the hand stays still long
 * enough for the figure to catch up and for the release to be gentle. The page's time stands still
 * between the test's steps: each pointer event comes at a time the test chose, and frames run only
 * when the test lets the clock run.
 */
async function carried(to: (b: Body) => { x: number; y: number }, day?: Date) {
  // A browser of its own: the clock belongs to the browser's context, and stays paused.
  const own = await openBrowser();
  onTestFinished(() => own.close());
  const { page, recorded } = await openPage(own.context);
  await page.setViewportSize({ width: 1280, height: 750 });
  await page.clock.install(day ? { time: day } : undefined);
  await page.goto(`${served.url}?player`);
  await page.waitForFunction(() => document.documentElement.dataset.ready === "1");
  await page.waitForFunction(() => (window as unknown as { __pet: { ready(): boolean } }).__pet.ready(), undefined, { timeout: slow(30_000), polling: 100 });
  await pauseSoon(page, 2000);
  // Whatever it does by now (an entry, an idle turn, sleep: the pointer wakes it) ends on the
  // test's clock.
  await pointer(page, "pointermove", 5, 5);
  for (let i = 0; i < 600 && (await call<string | null>(page, "act")) !== null; i++) await page.clock.runFor(100);
  expect(await call<string | null>(page, "act")).toBeNull();

  const start = await call<Body>(page, "body");
  const { x, y } = start.center;
  const end = to(start);
  await pointer(page, "pointermove", x, y);
  await page.clock.runFor(20);
  await pointer(page, "pointerdown", x, y);
  await page.clock.runFor(20);
  const steps = Math.ceil(Math.hypot(end.x - x, end.y - y) / 20);
  for (let i = 1; i <= steps; i++) {
    await pointer(page, "pointermove", x + ((end.x - x) * i) / steps, y + ((end.y - y) * i) / steps);
    await page.clock.runFor(17);
  }
  await page.clock.runFor(500);
  expect(await call<string | null>(page, "act")).toMatch(/^(held|hang)$/);
  const held = await call<Body>(page, "body");
  return { page, recorded, held, release: () => pointer(page, "pointerup", end.x, end.y) };
}

/** Every place the player pet saved, as the settings were saved. */
async function savedPlaces(recorded: () => Promise<Recorded>) {
  return (await recorded()).calls
    .filter((c) => c.cmd === "settings_save")
    .map((c) => (c.args.value as { petAt?: { x: number; y: number } }).petAt)
    .filter((p) => p !== undefined);
}

describe("the player's pet in the hand", { timeout: slow(90_000) }, () => {
  it.each([
    { what: "with its feet beyond the window's bottom", hand: (b: Body) => ({ x: b.center.x, y: 808 }) },
    { what: "with its feet above the floor but hanging below it", hand: (b: Body) => ({ x: b.center.x, y: b.H - 16 * b.u }) },
  ])("released $what, it comes down on the window's floor and saves a place inside the window", async ({ hand }) => {
    const { page, recorded, held, release } = await carried(hand);
    expect(held.ay).toBeGreaterThan(held.H);
    await release();

    // Its feet never leave the window; a fall from above the floor lasts a moment, and from half
    // a second on the pet stands on the floor (whatever it then plays) without hopping back.
    const floor = held.H - held.u;
    for (let ms = 50; ms <= 3000; ms += 50) {
      await page.clock.runFor(50);
      const b = await call<Body>(page, "body");
      expect(b.ay + b.oy, `feet at ${ms} ms`).toBeLessThanOrEqual(held.H);
      if (ms >= 500) expect(Math.abs(b.ay - floor), `anchor ${b.ay} at ${ms} ms`).toBeLessThanOrEqual(1);
    }
    const saved = await savedPlaces(recorded);
    expect(saved.length).toBeGreaterThan(0);
    for (const p of saved) {
      expect(p!.x).toBeGreaterThanOrEqual(0);
      expect(p!.x).toBeLessThanOrEqual(1);
      expect(p!.y).toBeGreaterThanOrEqual(0);
      expect(p!.y).toBeLessThanOrEqual(1);
    }
    expect((await call<{ y: number }>(page, "place")).y * held.H).toBeCloseTo(floor, 0);
  }, slow(120_000));

  // In December, with the winter hat, its widest.
  it.each([
    { side: "right", past: (b: Body) => b.W + 120 },
    { side: "left", past: () => -80 },
  ])("released past the $side edge, it is drawn whole inside the window at once and stays there", async ({ side, past }) => {
    const { page, recorded, held, release } = await carried((b) => ({ x: past(b), y: b.center.y }), new Date(2026, 11, 17, 12));
    expect(side === "right" ? held.ax > held.W : held.ax < 0, `held at ${held.ax}`).toBe(true);
    await release();

    // From the first frame after the release on, every drawn pixel of the figure lies inside the
    // window, and it does not move sideways (no hop back from outside).
    let x: number | null = null;
    for (let ms = 50; ms <= 3000; ms += 50) {
      await page.clock.runFor(50);
      const b = await call<Body>(page, "body");
      x ??= b.ax + b.ox;
      expect(Math.abs(b.ax + b.ox - x), `drawn at ${b.ax + b.ox} at ${ms} ms`).toBeLessThanOrEqual(1);
      if (ms % 500 === 50) {
        // The shot waits for the page's next frame, which comes when the clock runs.
        const shooting = call<Shot>(page, "shot");
        await page.clock.runFor(17);
        const shot = await shooting;
        const cols = drawnColumns(shot);
        expect(cols.length, `drawn at ${ms} ms`).toBeGreaterThan(0);
        expect(shot.left + cols[0] / shot.scale, `left end at ${ms} ms`).toBeGreaterThanOrEqual(0);
        expect(shot.left + (cols.at(-1)! + 1) / shot.scale, `right end at ${ms} ms`).toBeLessThanOrEqual(held.W);
        if (ms === 550) await keep(`released-${side}`, shot);
      }
    }
    // The place it saved is where it stands.
    const saved = await savedPlaces(recorded);
    expect(saved.length).toBeGreaterThan(0);
    expect(saved.at(-1)!.x * held.W).toBeCloseTo(x!, 0);
  }, slow(120_000));
});

/** The columns of a shot in which the figure has a drawn pixel, in order. */
function drawnColumns(s: Shot): number[] {
  const cols: number[] = [];
  for (let c = 0; c < s.w; c++)
    for (let r = 0; r < s.h; r++)
      if (s.data[4 * (r * s.w + c) + 3] > 0) {
        cols.push(c);
        break;
      }
  return cols;
}
