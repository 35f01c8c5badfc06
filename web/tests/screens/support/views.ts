// The views page (tests/views): one screen part wired as the page wires it, built into a
// temporary folder and served with the page's content security policy.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { svelte } from "@sveltejs/vite-plugin-svelte";
import type { Page } from "playwright-core";
import { build } from "vite";
import { serveFolder, type Served } from "./server";

const ROOT = fileURLToPath(new URL("../../views", import.meta.url));

export async function serveViews(): Promise<Served> {
  const out = await mkdtemp(join(tmpdir(), "hv-views-"));
  await build({
    configFile: false,
    root: ROOT,
    base: "./",
    plugins: [svelte()],
    logLevel: "error",
    build: { outDir: out, emptyOutDir: true, assetsInlineLimit: 0, reportCompressedSize: false },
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

/** Opens one view and waits until it has mounted. */
export async function openView(page: Page, served: Served, query: string): Promise<void> {
  await page.goto(`${served.url}?${query}`);
  await page.waitForFunction(() => document.documentElement.dataset.ready === "1");
  await page.evaluate(() => document.fonts.ready.then(() => undefined));
}
