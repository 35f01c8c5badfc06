// The home screen left idle: the ribbon drifts, the twinkle runs, the ping numbers tick, one
// server goes down and comes back and the server list arrives anew, turn after turn. What the
// page holds must not grow with the turns: running animations, elements, style elements, and the
// script heap left after a forced collection. Nor may the page's own loops ask for animation
// frames while it idles (WebKitGTK keeps a little of every one it runs): they run on timers.
// HV_IDLE_TURNS and HV_IDLE_MS lengthen the run.
import type { Page } from "playwright-core";
import { expect, it } from "vitest";
import { openPage } from "./support/browser";
import { useTestPage } from "./support/test-page";
import { slow } from "./support/slowdown";

const t = useTestPage("home");
const UUIDS = ["u-vorn", "u-oszi", "u-druma", "u-ember", "u-grove", "u-ash"];
const PROFILES = UUIDS.map((uuid, i) => ({
  uuid, name: `Server ${i}`, version: "1.20.1", dir: uuid, installed: i % 2 === 0, sortIndex: i, address: `s${i}.example:25565`,
}));

const call = (page: Page, name: string, ...args: unknown[]) =>
  page.evaluate(([n, a]) => ((window as unknown as { __game: Record<string, (...x: unknown[]) => unknown> }).__game[n as string](...(a as unknown[]))), [name, args] as const);

/** One turn of the demo's servers: every ping drifts, the third server is down every other turn,
 * and the list comes as new objects, as each refresh of the profiles brings it. */
function turn(n: number) {
  const pings: Record<string, unknown> = {};
  const states: Record<string, string> = {};
  UUIDS.forEach((uuid, i) => {
    const down = i === 2 && n % 2 === 1;
    pings[uuid] = down ? "off" : { online: 5 + ((i * 37 + n * 7) % 90), max: 100 + 50 * i, players: ["Mira", "kettle"].slice(0, (n + i) % 3) };
    states[uuid] = down ? "restart" : "open";
  });
  return { pings, states, profiles: PROFILES.map((p) => ({ ...p })) };
}

const held = (page: Page) =>
  page.evaluate(() => ({
    animations: document.getAnimations().length,
    elements: document.getElementsByTagName("*").length,
    styles: document.querySelectorAll("style").length,
    styleText: [...document.querySelectorAll("style")].reduce((n, s) => n + (s.textContent?.length ?? 0), 0),
    frames: (window as unknown as { __frames: number }).__frames,
  }));

it("holds no more animations, elements or styles after many turns than after a few", async () => {
  const { page, problems } = await openPage(t.context, { hello: { hello: "t", link: "standin 1.0", launcher: "5.7.0", java: "17" } });
  await page.addInitScript(() => {
    const w = window as unknown as { __frames: number };
    w.__frames = 0;
    const ask = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (cb) => {
      w.__frames++;
      return ask(cb);
    };
  });
  await page.goto(t.served.url);
  await page.waitForFunction(() => document.documentElement.dataset.ready === "1");
  await call(page, "setup", { launcher: { favourite: "u-ash" }, ...turn(0) });
  await call(page, "mount");
  await page.waitForSelector("[data-home] [data-testid=ribbon] [data-copy='0'] [data-uuid]");
  const turns = Number(process.env.HV_IDLE_TURNS || 40);
  const samples = [];
  const cdp = await t.context.newCDPSession(page);
  const heap = async () => {
    await cdp.send("HeapProfiler.collectGarbage");
    return ((await cdp.send("Runtime.getHeapUsage")) as { usedSize: number }).usedSize;
  };
  for (let n = 1; n <= turns; n++) {
    await call(page, "setup", turn(n));
    await page.waitForTimeout(Number(process.env.HV_IDLE_MS || 400));
    if (n === 10 || n === turns || n % 20 === 0) samples.push({ n, heap: await heap(), ...(await held(page)) });
  }
  console.log(JSON.stringify(samples));
  const [early, late] = [samples[0], samples[samples.length - 1]];
  expect(late.animations).toBeLessThanOrEqual(early.animations + 12);
  expect(late.elements).toBeLessThanOrEqual(early.elements + 40);
  expect(late.styles).toBe(early.styles);
  expect(late.styleText).toBeLessThanOrEqual(early.styleText * 1.05);
  // A new list may ask for a frame or two to draw; a loop would ask sixty a second.
  expect(late.frames - early.frames).toBeLessThanOrEqual(5 * (late.n - early.n));
  // The heap settles within the first turns (compiled code, caches); held objects would add up.
  expect(late.heap).toBeLessThan(early.heap * 1.25);
  expect(problems).toEqual([]);
  await page.close();
}, slow(180_000));
