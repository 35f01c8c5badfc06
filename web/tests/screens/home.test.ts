// The home screen's stage over the mocked shell: the favourite in its pinned slot and every other
// server in the ribbon; without a favourite the slot is hidden and the ribbon starts at the edge;
// a play's "game" and "output" pushes put the game panel with the log in the ribbon's place; the
// entrance ends the intro and the exit hook is lent while the screen is there. Screenshots.
import { join } from "node:path";
import type { Page } from "playwright-core";
import { expect, it } from "vitest";
import { openPage } from "./support/browser";
import { SHOTS, useTestPage } from "./support/test-page";
import { slow } from "./support/slowdown";

const t = useTestPage("home");
const PROFILES = [
  { uuid: "u-ash", name: "Пепельные земли", version: "1.20.1", dir: "ash", installed: true, sortIndex: 3 },
  { uuid: "u-vorn", name: "Ворн", version: "1.12.2", dir: "vorn", installed: true, sortIndex: 1 },
  { uuid: "u-tundra", name: "Тундра", version: "1.16.5", dir: "tundra", installed: false, sortIndex: 2 },
  { uuid: "u-mire", name: "Топи", version: "1.19.2", dir: "mire", installed: true, sortIndex: 4 },
];

const call = (page: Page, name: string, ...args: unknown[]) =>
  page.evaluate(([n, a]) => ((window as unknown as { __game: Record<string, (...x: unknown[]) => unknown> }).__game[n as string](...(a as unknown[]))), [name, args] as const);

async function opened(state: Record<string, unknown>) {
  const o = await openPage(t.context, {
    hello: { hello: "t", link: "standin 1.0", launcher: "5.7.0", java: "17" },
    core: { play: { ok: null, delayMs: 600_000 } },
  });
  await o.page.goto(t.served.url);
  await o.page.waitForFunction(() => document.documentElement.dataset.ready === "1");
  await call(o.page, "setup", { profiles: PROFILES, ...state });
  await call(o.page, "mount");
  await o.page.waitForSelector("[data-home] [data-testid=ribbon] [data-copy='0'] [data-uuid]");
  return o;
}

const ribbonUuids = (page: Page) =>
  page.locator("[data-testid=ribbon] [data-copy='0'] > [data-card] [data-uuid]").evaluateAll((els) => els.map((e) => e.getAttribute("data-uuid")));
/** Left edges in design pixels, relative to the stage. */
const leftOf = (page: Page, sel: string) =>
  page.evaluate((s) => {
    const p = parseFloat(getComputedStyle(document.documentElement).getPropertyValue("--p")) || 1;
    const stage = document.querySelector("[data-home-stage]")!.getBoundingClientRect();
    return Math.round((document.querySelector(s)!.getBoundingClientRect().left - stage.left) / p);
  }, sel);

it("pins the favourite in its slot and drifts every other server in the ribbon", async () => {
  const { page, problems } = await opened({ launcher: { favourite: "u-tundra" } });
  const fav = page.locator("[data-home-fav]");
  await expect.poll(() => fav.isVisible()).toBe(true);
  expect(await fav.getAttribute("aria-label")).toMatch(/Избранный|Favourite/);
  expect(await fav.locator("[data-uuid]").evaluateAll((els) => els.map((e) => e.getAttribute("data-uuid")))).toEqual(["u-tundra"]);
  // The ribbon in the servers' order, without the favourite.
  expect(await ribbonUuids(page)).toEqual(["u-vorn", "u-ash", "u-mire"]);
  expect(await page.locator("[data-testid=ribbon] [aria-label]").first().getAttribute("aria-label")).toMatch(/Серверы|Servers/);
  expect(await leftOf(page, "[data-testid=ribbon]")).toBe(146);
  await page.locator("[data-home]").screenshot({ path: join(SHOTS, "home-favourite.png") });
  expect(problems).toEqual([]);
  await page.close();
});

it("unpins the favourite from its own star without an error and gives its card back to the ribbon", async () => {
  const { page, problems } = await opened({ launcher: { favourite: "u-tundra" } });
  await page.locator("[data-home-fav] .tool.star").click();
  await expect.poll(() => page.locator("[data-home-fav]").isVisible()).toBe(false);
  await expect.poll(() => ribbonUuids(page)).toEqual(["u-vorn", "u-tundra", "u-ash", "u-mire"]);
  expect(problems).toEqual([]);
  await page.close();
});

it("hides the slot without a favourite and starts the ribbon at the edge", async () => {
  const { page, problems } = await opened({ launcher: {}, intro: "login" });
  expect(await page.locator("[data-home-fav]").isVisible()).toBe(false);
  expect(await ribbonUuids(page)).toEqual(["u-vorn", "u-tundra", "u-ash", "u-mire"]);
  expect(await leftOf(page, "[data-testid=ribbon]")).toBe(8);
  // The entrance ran and ended the intro; the exit is lent to the sign-out.
  // The cards rise in over about two seconds; the entrance then ends the intro itself, well
  // before the six-second fallback would.
  await expect.poll(() => call(page, "nav"), { timeout: slow(5_500) }).toMatchObject({ intro: "", depart: true });
  await page.locator("[data-home]").screenshot({ path: join(SHOTS, "home-no-favourite.png") });
  expect(problems).toEqual([]);
  await page.close();
});

it("twinkles the marks of the cards without a game", async () => {
  const { page, problems } = await opened({ launcher: {} });
  await call(page, "play", "u-ash");
  // The play starts after its checks; the card shows the game from then on, and what twinkled
  // on it before is cleared by the home screen itself.
  await page.waitForSelector("[data-uuid=u-ash].game");
  await expect.poll(() => page.locator("[data-uuid]:not([data-uuid=u-ash]) [data-state][data-twinkle]").count(), { timeout: slow(10_000) }).toBeGreaterThan(12);
  expect(await page.locator("[data-uuid=u-ash] [data-state][data-twinkle]").count()).toBe(0);
  const states = await page.locator("[data-state][data-twinkle]").evaluateAll((els) => els.map((e) => e.getAttribute("data-twinkle")));
  expect(states.every((s) => ["on", "", "off", "hot"].includes(s!))).toBe(true);
  // A twinkle is drawn over the mark's own state: a lit mark flashing "hot" takes the strong
  // text colour.
  const drawn = await page.locator("[data-uuid=u-vorn] [data-state]").first().evaluate((m) => {
    // The twinkler runs all along and may have left this mark flashing: it starts plain.
    m.setAttribute("data-twinkle", "");
    m.setAttribute("data-state", "on");
    const lit = getComputedStyle(m).backgroundColor;
    m.setAttribute("data-twinkle", "hot");
    const hot = getComputedStyle(m).backgroundColor;
    const probe = document.createElement("i");
    probe.style.background = "var(--tx-strong)";
    m.parentElement!.append(probe);
    const strong = getComputedStyle(probe).backgroundColor;
    probe.remove();
    return { changed: hot !== lit, strong: hot === strong };
  });
  expect(drawn).toEqual({ changed: true, strong: true });
  expect(problems).toEqual([]);
  await page.close();
});

it("puts the game panel with the log in the ribbon's place on the game's pushes", async () => {
  const { page, problems } = await opened({ launcher: { favourite: "u-tundra" } });
  await call(page, "play", "u-ash");
  // A launch alone keeps the ribbon; the game starting opens the panel.
  await page.locator("[data-uuid=u-ash].game").first().waitFor({ timeout: slow(5000) });
  await page.waitForTimeout(200);
  expect(await page.locator("[data-game-panel]").count()).toBe(0);
  await call(page, "push", "game", { state: "started", java: "17.0.15", xmx: 4096, autoRam: true, pid: 77 });
  await call(page, "toggleLog", true);
  await call(page, "push", "output", { text: "[main/INFO]: Loading for game Minecraft 1.20.1\n[Render thread/INFO]: Setting user: Mira" });
  await page.waitForSelector("[data-game-panel] [data-testid=game-log] .ll");
  expect(await page.locator("[data-home-fav]").count()).toBe(0);
  expect(await page.locator("[data-testid=ribbon]").count()).toBe(0);
  expect(await page.locator(".logp").textContent()).toContain("Setting user: Mira");
  await expect.poll(() => page.locator("[data-home-stage]").getAttribute("data-mode")).toBe("mid");
  // No ghost of the glide is left behind.
  expect(await page.locator("body > [aria-hidden=true]").count()).toBe(0);
  await page.locator("[data-home]").screenshot({ path: join(SHOTS, "home-game-panel.png") });
  await call(page, "drop");
  await page.waitForSelector("[data-home-stage][data-mode=none] [data-home-fav] [data-uuid=u-tundra]");
  expect(problems).toEqual([]);
  await page.close();
});

it("moves the lights of the drifting ribbon's cards in the ribbon's own step", async () => {
  const { page, problems } = await opened({});
  await call(page, "look");
  await page.waitForSelector(".bd canvas");
  // Every drawing the backdrop puts on its canvas is noted with the task it ran in; every step the
  // ribbon writes to its track is seen by an observer made after the backdrop's, so it runs after
  // the backdrop's own in the same step. A step whose lights were drawn in its own task counts.
  type Seen = { steps: number; atOnce: number; puts: number };
  await page.evaluate(() => {
    const seen: Seen = ((window as unknown as { __seen: Seen }).__seen = { steps: 0, atOnce: 0, puts: 0 });
    let task = 0;
    let putIn = -1;
    const proto = CanvasRenderingContext2D.prototype;
    const put = proto.putImageData;
    proto.putImageData = function (this: CanvasRenderingContext2D, ...a: Parameters<typeof put>) {
      putIn = task;
      seen.puts++;
      return put.apply(this, a);
    } as typeof put;
    // A new task number for every task: a message round trip marks the start of the next one.
    const tick = () => {
      task++;
      setTimeout(tick, 0);
    };
    tick();
    const track = document.querySelector("[data-testid=ribbon] .drift > .track")!;
    new MutationObserver(() => {
      seen.steps++;
      if (putIn === task) seen.atOnce++;
    }).observe(track, { attributes: true, attributeFilter: ["style"] });
    // A light elsewhere that keeps changing keeps the backdrop's loop awake all along.
    document.body.insertAdjacentHTML("beforeend", '<b id="busy" data-light="1" data-lc="m" style="position:fixed;left:10px;top:10px;width:20px;height:20px"></b>');
    setInterval(() => document.getElementById("busy")!.classList.toggle("x"), 50);
  });
  const read = () => page.evaluate(() => ({ ...(window as unknown as { __seen: Seen }).__seen }));
  // Counted from the time both run: the backdrop draws and the ribbon steps.
  await expect.poll(async () => { const s = await read(); return s.puts > 0 && s.steps > 0; }, { timeout: slow(5000) }).toBe(true);
  await page.evaluate(() => Object.assign((window as unknown as { __seen: Seen }).__seen, { steps: 0, atOnce: 0 }));
  // The steps are watched for 3 s at least, and until ten of them have come.
  await page.waitForTimeout(3000);
  await expect.poll(async () => (await read()).steps, { timeout: slow(5000) }).toBeGreaterThanOrEqual(10);
  const seen = await read();
  expect(seen.atOnce).toBeGreaterThanOrEqual(seen.steps - 1);
  expect(problems).toEqual([]);
  await page.close();
});
