// The home screen's entrance and exit on a page of stand-ins: the sign-in panel's emblem,
// friezes and runes carried over to the top bar, the frame and the cards, and the way back.
// Screenshots mid-way; afterwards no ghost is left and everything is in sight again.
import { join } from "node:path";
import type { Page } from "playwright-core";
import { expect, it } from "vitest";
import { openPage } from "./support/browser";
import { SHOTS, useTestPage } from "./support/test-page";
import { slow } from "./support/slowdown";

const t = useTestPage("intro");

type Intro = {
  set(p: Record<string, unknown>): void;
  lead(): number;
  entrance(): Promise<void>;
  exit(): Promise<void>;
  emblemFrom(): boolean;
};

/** Waits until the stage has drawn what it was last set to: its fonts and pictures loaded and a frame painted since. */
async function drawn(page: Page) {
  await page.waitForFunction(() => document.fonts.status === "loaded" && [...document.images].every((i) => i.complete), null, { timeout: slow(3000) });
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
}

async function opened(setup: Record<string, unknown> = {}) {
  const o = await openPage(t.context, { hello: { hello: "t", link: "standin 1.0", launcher: "5.7.0", java: "17" } });
  await o.page.goto(t.served.url);
  await o.page.waitForFunction(() => document.documentElement.dataset.ready === "1");
  await o.page.evaluate((s) => (window as unknown as { __intro: Intro }).__intro.set(s), setup);
  await drawn(o.page);
  return o;
}

/** Starts one of the two animations; the page keeps its promise in `__done`. */
const start = (page: Page, which: "entrance" | "exit") =>
  page.evaluate((w) => {
    const win = window as unknown as { __intro: Intro; __done?: boolean };
    win.__done = false;
    void win.__intro[w]().then(() => (win.__done = true));
  }, which);
const finished = (page: Page) => page.waitForFunction(() => (window as unknown as { __done: boolean }).__done, null, { timeout: slow(8000) });

/** What would still be out of place: ghosts, veils, running animations, inline masks, hidden parts. */
const leftovers = (page: Page) =>
  page.evaluate(() => {
    const out: string[] = [];
    if (document.querySelector("[data-intro-ghosts], [data-intro-veil]")) out.push("ghost layer");
    const watched = document.querySelectorAll<HTMLElement>("[data-home] [data-uuid], [data-home] [data-uuid] > *, [data-testid=topbar] > *, [data-home-foot], .login, .login *");
    for (const el of watched) {
      const what = `${el.tagName.toLowerCase()}.${el.className}`;
      const held = el.getAnimations().filter((a) => a.playState !== "finished" && (a as CSSAnimation).animationName !== "hv-rune-blink");
      if (held.length) out.push(`animation on ${what}`);
      const cs = getComputedStyle(el);
      if (cs.visibility === "hidden" || cs.opacity !== "1") out.push(`hidden ${what}`);
      if (el.style.maskImage || el.style.getPropertyValue("-webkit-mask-image")) out.push(`mask on ${what}`);
      if (el.style.transform) out.push(`moved ${what}`);
    }
    return out;
  });

it("carries the sign-in panel's parts home and leaves nothing behind", async () => {
  const { page, problems } = await opened();
  expect(await page.evaluate(() => (window as unknown as { __intro: Intro }).__intro.lead())).toBe(460);
  // Each run is frozen at one moment for its picture, then finishes; the sign-in panel comes back between runs.
  for (const [ms, ghosts] of [
    [500, 10],
    [1000, 10],
    [1500, 6],
    [2300, 1],
  ] as const) {
    await page.evaluate(() => {
      const w = window as unknown as { __intro: Intro; __done: boolean };
      w.__done = false;
      w.__intro.set({ login: false });
    });
    await page.evaluate(() => (window as unknown as { __intro: Intro }).__intro.set({ login: true }));
    await drawn(page);
    await page.evaluate((t) => (window as unknown as { __intro: Intro & { freezeAt(ms: number): Promise<void> } }).__intro.freezeAt(t), ms);
    expect(await page.locator("[data-intro-ghosts] > *").count()).toBeGreaterThanOrEqual(ghosts);
    await page.screenshot({ path: join(SHOTS, `intro-entrance-${ms}.png`) });
    await page.evaluate(() => (window as unknown as { __intro: Intro & { thaw(): void } }).__intro.thaw());
    await finished(page);
  }
  await page.evaluate(() => (window as unknown as { __intro: Intro }).__intro.set({ login: false }));
  await expect.poll(() => leftovers(page), { timeout: slow(1000) }).toEqual([]);
  await page.screenshot({ path: join(SHOTS, "intro-home.png") });
  expect(problems).toEqual([]);
  await page.close();
});

it("takes the home screen away and hands the friezes to the returning sign-in panel", async () => {
  const { page, problems } = await opened({ login: false });
  await page.evaluate(() => ((window as unknown as { __done: boolean }).__done = false));
  await page.evaluate(() => (window as unknown as { __intro: Intro & { freezeAt(ms: number, exit: boolean): Promise<void> } }).__intro.freezeAt(160, true));
  await page.screenshot({ path: join(SHOTS, "intro-exit.png") });
  await page.evaluate(() => (window as unknown as { __intro: Intro & { thaw(): void } }).__intro.thaw());
  await finished(page);
  expect(await page.evaluate(() => (window as unknown as { __intro: Intro }).__intro.emblemFrom())).toBe(true);
  // Until the sign-in panel is up, the friezes wait at its places and the home stays gone.
  await page.waitForTimeout(200);
  expect(await page.locator("[data-intro-ghosts] > *").count()).toBe(2);
  const cardLevel = await page.locator("[data-home-fav] [data-uuid]").evaluate((el) => getComputedStyle(el).maskImage);
  expect(cardLevel).not.toBe("none");
  await page.evaluate(() => (window as unknown as { __intro: Intro }).__intro.set({ login: true }));
  await page.waitForFunction(() => !document.querySelector("[data-intro-ghosts]"), null, { timeout: slow(3000) });
  expect(await leftovers(page)).toEqual([]);
  expect(problems).toEqual([]);
  await page.close();
});

it.each([
  ["no sign-in panel, cards or foot", { login: false, cards: 0, foot: false }, 0],
  ["a welcome without a face", { face: false }, 0],
  ["a welcome without runes, whose cards rise in", { runes: 0 }, 460],
])("skips what is missing: %s", async (_, setup, lead) => {
  const { page, problems } = await opened(setup);
  expect(await page.evaluate(() => (window as unknown as { __intro: Intro }).__intro.lead())).toBe(lead);
  for (const w of ["entrance", "exit"] as const) {
    await start(page, w);
    await finished(page);
  }
  await page.waitForFunction(() => !document.querySelector("[data-intro-ghosts]"), null, { timeout: slow(3000) });
  await page.evaluate(() => (window as unknown as { __intro: Intro }).__intro.set({ login: false }));
  expect(await leftovers(page)).toEqual([]);
  expect(problems).toEqual([]);
  await page.close();
});

it("does nothing under reduced motion", async () => {
  const { page } = await opened();
  await page.evaluate(() => (document.documentElement.dataset.motion = "reduce"));
  await start(page, "entrance");
  await finished(page);
  expect(await page.locator("[data-intro-ghosts]").count()).toBe(0);
  await page.close();
});
