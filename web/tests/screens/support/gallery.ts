// The component gallery, built into a temporary folder (never into dist) and served with the
// page's content security policy, as the shell would serve it.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import { build } from "vite";
import { serveFolder, type Served } from "./server";

const CONFIG = fileURLToPath(new URL("../../../vite.gallery.config.ts", import.meta.url));

export async function serveGallery(): Promise<Served> {
  const out = await mkdtemp(join(tmpdir(), "hv-gallery-"));
  await build({ configFile: CONFIG, logLevel: "error", build: { outDir: out, emptyOutDir: true } });
  const served = await serveFolder(out);
  return {
    ...served,
    async close() {
      await served.close();
      await rm(out, { recursive: true, force: true });
    },
  };
}

/** Opens the gallery with the given query and waits until it has mounted and its fonts are in. */
export async function openGallery(page: Page, served: Served, query = ""): Promise<void> {
  await page.goto(served.url + (query ? `?${query}` : ""));
  await page.waitForFunction(() => document.documentElement.dataset.ready === "1");
  await page.evaluate(() => document.fonts.ready.then(() => undefined));
}

/** Calls a function of the gallery's test interface. */
export function gallery<T>(page: Page, fn: string, ...args: unknown[]): Promise<T> {
  return page.evaluate(
    ([name, list]) => {
      const api = (window as unknown as { __gallery: Record<string, (...a: unknown[]) => unknown> }).__gallery;
      return api[name as string](...(list as unknown[])) as T;
    },
    [fn, args] as const,
  );
}
