// A small test page of its own (a folder under web/tests holding an index.html and its module),
// built with the page's plugins into a temporary folder and served with the page's content
// security policy. Screens that cannot be reached in the built page yet are checked this way.
import { mkdir, mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { svelte } from "@sveltejs/vite-plugin-svelte";
import type { BrowserContext } from "playwright-core";
import { build } from "vite";
import { afterAll, beforeAll } from "vitest";
import { catalogueAsJson } from "../../../vite-catalogue";
import { plainFonts } from "../../../vite-fonts";
import { openBrowser } from "./browser";
import { serveFolder, type Served } from "./server";

/** Builds and serves web/tests/<folder> (with its own public folder, or the page's with `pictures`). */
export async function serveTestPage(folder: string, o: { pictures?: boolean } = {}): Promise<Served> {
  const out = await mkdtemp(join(tmpdir(), `hv-${folder}-`));
  await build({
    configFile: false,
    root: fileURLToPath(new URL(`../../${folder}`, import.meta.url)),
    ...(o.pictures ? { publicDir: fileURLToPath(new URL("../../../public", import.meta.url)) } : {}),
    base: "./",
    logLevel: "error",
    plugins: [svelte(), plainFonts(), catalogueAsJson()],
    build: { outDir: out, emptyOutDir: true, assetsInlineLimit: 0, reportCompressedSize: false, target: "es2022" },
  });
  const served = await serveFolder(out);
  return {
    ...served,
    async close() {
      await served.close();
      await rm(out, { recursive: true, force: true });
    },
  };
}

/** Where the screen checks save their screenshots. */
export const SHOTS = process.env.HV_SHOTS || join(tmpdir(), "hv-gallery-shots");

/** What a test file's checks run against: its test page served, and a browser. */
export interface TestPage {
  served: Served;
  browser: Awaited<ReturnType<typeof openBrowser>>;
  context: BrowserContext;
}

/** Serves what `serve` gives and opens a browser before the file's checks; closes both after them. */
function useServed(serve: () => Promise<Served>, timeout?: number): TestPage {
  const t = {} as TestPage;
  beforeAll(async () => {
    t.served = await serve();
    t.browser = await openBrowser();
    t.context = t.browser.context;
    await mkdir(SHOTS, { recursive: true });
  }, timeout);
  afterAll(async () => {
    await t.browser?.close();
    await t.served?.close();
  });
  return t;
}

/** Serves web/tests/<folder> and opens a browser before the file's checks; closes both after them. */
export const useTestPage = (folder: string): TestPage => useServed(() => serveTestPage(folder), 120_000);

/** Serves the built page (web/dist) and opens a browser before the file's checks; closes both after them. */
export const useBuiltPage = (): TestPage => useServed(() => serveFolder(fileURLToPath(new URL("../../../dist", import.meta.url))));
