// Debian's Chromium, driven by playwright-core, on a fresh profile for every test file.
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium, type BrowserContext, type Page } from "playwright-core";
import { CORE_METHODS, type CoreAnswer, type CoreMethod } from "../../../src/lib/protocol";
import { slow } from "./slowdown";

const CHROMIUM = process.env.HV_CHROMIUM || "/usr/bin/chromium";
const FLAGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

/** `extra` adds flags (a software WebGL, for example) to the usual ones. */
export async function openBrowser(extra: readonly string[] = []): Promise<{ context: BrowserContext; close(): Promise<void> }> {
  const profile = await mkdtemp(join(tmpdir(), "hv-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: [...FLAGS, ...extra],
    viewport: { width: 1280, height: 800 },
  });
  // Playwright's own waits (a click's, a locator's without a time-out of its own), stretched.
  context.setDefaultTimeout(slow(30_000));
  return {
    context,
    async close() {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

type Answer<T> = { ok: T; delayMs?: number } | { err: string; delayMs?: number };

/** What the mocked shell answers: commands by name, core methods by the protocol's types. */
export interface Scenario {
  /** `{ held: true }`: the command answers when the test calls `__HV_MOCK__.release(cmd, value)`. */
  commands?: Record<string, Answer<unknown> | { by: string; answers: Record<string, Answer<unknown>>; else: Answer<unknown> } | { held: true }>;
  /** A list of answers is used in turn, its last one kept. */
  core?: { [M in CoreMethod]?: Answer<CoreAnswer<M>> | Array<Answer<CoreAnswer<M>>> };
  /** The hello of a core already connected when the page loads. */
  hello?: Record<string, unknown> | null;
  /** The hello of the core that backend_start brings up. */
  startHello?: Record<string, unknown>;
  /** Simulates a hidden window, which runs no animation frame. */
  noFrames?: boolean;
  /** A core that connects while the page asks core_hello; which of event and answer comes first. */
  raceHello?: { hello: Record<string, unknown>; order: "event-first" | "answer-first" };
}

export interface Recorded {
  calls: Array<{ cmd: string; args: Record<string, unknown> }>;
  shown: number;
  logs: string[];
  violations: Array<{ directive: string; blocked: string }>;
  sent: Array<{ id: number; m: string; p: unknown }>;
}

const mockSource = readFile(new URL("./mock-shell.js", import.meta.url), "utf8");

/** A new page with the mocked shell; console errors and page errors are collected. */
export async function openPage(context: BrowserContext, scenario: Scenario = {}) {
  const page = await context.newPage();
  const problems: string[] = [];
  page.on("console", (m) => {
    if (m.type() === "error") problems.push(`console: ${m.text()}`);
  });
  page.on("pageerror", (e) => problems.push(`page error: ${e.message}`));
  const setup = `window.__HV_SCENARIO__ = ${JSON.stringify({ ...scenario, methods: CORE_METHODS })};`;
  await page.addInitScript({ content: `${setup}\n${await mockSource}` });
  return { page, problems, recorded: () => page.evaluate(() => (window as unknown as { __HV_MOCK__: Recorded }).__HV_MOCK__) };
}

export async function waitForCall(page: Page, cmd: string, count = 1, timeout = 5000) {
  await page.waitForFunction(
    ([c, n]) =>
      (window as unknown as { __HV_MOCK__: Recorded }).__HV_MOCK__.calls.filter((x) => x.cmd === c).length >= (n as number),
    [cmd, count] as const,
    { timeout: slow(timeout) },
  );
}

/**
 * Pauses the page's running clock about `ms` from now. Between reading the page's time and the
 * pause, a busy machine can pass that moment, which the clock refuses ("Cannot fast-forward to the
 * past"); the pause is then asked again from a new reading, with twice the room each time.
 */
export async function pauseSoon(page: Page, ms: number): Promise<void> {
  for (let room = ms, tries = 0; ; room *= 2, tries++) {
    try {
      await page.clock.pauseAt((await page.evaluate(() => Date.now())) + room);
      return;
    } catch (e) {
      if (tries >= 4 || !String(e).includes("to the past")) throw e;
    }
  }
}

/**
 * Waits until what `selector` finds (the whole document by default) has ended every animation that
 * ends and, with `pictures`, loaded its pictures: the view as it stays, for a check of its boxes or
 * a screenshot.
 */
export async function atRest(page: Page, selector = "html", pictures = false): Promise<void> {
  await page.waitForFunction(
    ([sel, pics]) => {
      const el = document.querySelector(sel as string);
      return (
        !!el &&
        el.getAnimations({ subtree: true }).every((a) => a.playState !== "running" || a.effect?.getComputedTiming().endTime === Infinity) &&
        (!pics || [...el.querySelectorAll("img")].every((i) => i.complete))
      );
    },
    [selector, pictures] as const,
    { timeout: slow(5000) },
  );
}
