// The pet's figure in Chromium with a software WebGL: it renders the chibi on its canvas, and the
// lids found for the built-in skin change the head's pixels when the eyes shut, nothing else.
import { mkdir, mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import { svelte } from "@sveltejs/vite-plugin-svelte";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { encodePng } from "../../src/lib/design/png";
import { openBrowser, openPage } from "./support/browser";
import { serveFolder, type Served } from "./support/server";
import { slow } from "./support/slowdown";

// Pictures of the figure go here (never into the repository).
const SHOTS = process.env.HV_SHOTS || join(tmpdir(), "hv-gallery-shots");
let served: Served;
let out: string;
let browser: Awaited<ReturnType<typeof openBrowser>>;

beforeAll(async () => {
  out = await mkdtemp(join(tmpdir(), "hv-pet-rig-"));
  await build({
    configFile: false,
    root: fileURLToPath(new URL("../pet-rig", import.meta.url)),
    base: "./",
    plugins: [svelte()],
    logLevel: "error",
    build: { outDir: out, emptyOutDir: true, assetsInlineLimit: 0, reportCompressedSize: false },
  });
  served = await serveFolder(out);
  browser = await openBrowser();
}, slow(120_000));

afterAll(async () => {
  await browser?.close();
  await served?.close();
  if (out) await rm(out, { recursive: true, force: true });
});

type Shot = { w: number; h: number; data: number[]; eyes: number[][]; body: number[] };

describe("the pet's figure", () => {
  it("renders the chibi and shuts its eyes by swapping the head's texture", async () => {
    const { page, problems } = await openPage(browser.context);
    await page.goto(served.url);
    await page.waitForFunction(() => document.documentElement.dataset.ready === "1");
    type Api = { open(): Promise<boolean>; shot(shut: boolean): Shot };
    const found = await page.evaluate(() => (window as unknown as { __petRig: Api }).__petRig.open());
    expect(found).toBe(true);
    const open = await page.evaluate(() => (window as unknown as { __petRig: Api }).__petRig.shot(false));
    const shut = await page.evaluate(() => (window as unknown as { __petRig: Api }).__petRig.shot(true));
    const again = await page.evaluate(() => (window as unknown as { __petRig: Api }).__petRig.shot(false));

    // The figure covers a good part of its canvas.
    let covered = 0;
    for (let i = 3; i < open.data.length; i += 4) if (open.data[i] > 0) covered++;
    expect(covered).toBeGreaterThan(open.w * open.h * 0.05);

    /** Pixels within `r` of a point that differ between two shots. */
    const changed = (a: Shot, b: Shot, [x, y]: number[], r: number) => {
      let n = 0;
      for (let j = Math.max(0, y - r); j <= Math.min(a.h - 1, y + r); j++)
        for (let i = Math.max(0, x - r); i <= Math.min(a.w - 1, x + r); i++) {
          const o = (j * a.w + i) * 4;
          if (Math.abs(a.data[o] - b.data[o]) + Math.abs(a.data[o + 1] - b.data[o + 1]) + Math.abs(a.data[o + 2] - b.data[o + 2]) > 30) n++;
        }
      return n;
    };
    const r = Math.round(open.w / 60);
    for (const eye of open.eyes) expect(changed(open, shut, eye, r)).toBeGreaterThan(0);
    expect(changed(open, shut, open.body, r * 3)).toBe(0);
    // Opening the eyes again gives back the skin's own face.
    for (const eye of open.eyes) expect(changed(open, again, eye, r)).toBe(0);
    // The canvas's own pixels as pictures to look at.
    await mkdir(SHOTS, { recursive: true });
    await writeFile(join(SHOTS, "pet-rig-open.png"), encodePng(open.w, open.h, new Uint8ClampedArray(open.data)));
    await writeFile(join(SHOTS, "pet-rig-shut.png"), encodePng(shut.w, shut.h, new Uint8ClampedArray(shut.data)));
    expect(problems.filter((p) => !/WebGL|GPU|swiftshader/i.test(p))).toEqual([]);
    await page.close();
  });

  it("smooths only around the figure and draws the same pixels as smoothing the whole canvas", async () => {
    const { page } = await openPage(browser.context);
    await page.goto(served.url);
    await page.waitForFunction(() => document.documentElement.dataset.ready === "1");
    type Api = { open(): Promise<boolean>; smoothing(item: string): { drawn: number[]; whole: number[]; item: boolean } };
    expect(await page.evaluate(() => (window as unknown as { __petRig: Api }).__petRig.open())).toBe(true);
    const r = await page.evaluate(() => (window as unknown as { __petRig: Api }).__petRig.smoothing("apple"));
    expect(r.item).toBe(true);
    let differ = 0;
    let shown = 0;
    for (let i = 0; i < r.whole.length; i++) if (r.drawn[i] !== r.whole[i]) differ++;
    for (let i = 3; i < r.whole.length; i += 4) if (r.whole[i] > 0) shown++;
    expect(shown).toBeGreaterThan(0);
    expect(differ).toBe(0);
    await page.close();
  });
});
