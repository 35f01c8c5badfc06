// Code the built page must carry, and code its first screen must leave for later.
//
// The pet's figure reaches its emote player only through an
// option its maker may leave out; when the page stops passing it, the minifier drops the player
// without a word and the pet stands still in every emote. This check fails the build instead.
import type { Plugin } from "vite";

/** A module (its path from the page's folder) and the export of it that must be rendered. */
export type Required = readonly [path: string, exported: string];

export const REQUIRED: readonly Required[] = [["src/lib/pet/emote/apply.ts", "emote_apply"]];

type Chunk = { isEntry?: boolean; modules: Record<string, { renderedExports: readonly string[] }> };

const normal = (id: string) => id.replace(/\\/g, "/");

/** The required exports ("path#name") that no chunk renders. */
export function missingExports(chunks: readonly Chunk[], required: readonly Required[]): string[] {
  const rendered = new Set<string>();
  for (const chunk of chunks)
    for (const [id, m] of Object.entries(chunk.modules))
      for (const name of m.renderedExports) rendered.add(`${normal(id)}#${name}`);
  return required
    .filter(([path, name]) => ![...rendered].some((r) => r.endsWith(`/${path}#${name}`)))
    .map(([path, name]) => `${path}#${name}`);
}

/**
 * Modules (paths from the page's folder) that load after the window is shown: the flows behind
 * the first screen, the later screens, the English texts, the design library as a whole and the
 * backdrop (which draws only after the first frame). Everything in the entry chunk is
 * loaded, compiled and run before the window can show, so a static import that pulls one of them
 * in again puts it back on every start.
 */
export const LATER: readonly string[] = [
  "src/lib/login/login.svelte.ts",
  "src/lib/servers/page.ts",
  "src/lib/client/page.ts",
  "src/lib/game/page.ts",
  "src/lib/settings/page.ts",
  "src/lib/register/page.ts",
  "src/lib/gifts/page.ts",
  "src/lib/links/page.ts",
  "src/lib/notify/page.ts",
  "src/screens/Home.svelte",
  "src/screens/login/Login.svelte",
  "src/lib/pet/Pet.svelte",
  "src/lib/i18n/catalogue.en.ts",
  "src/lib/design/index.ts",
  "src/lib/design/backdrop.ts",
];

/** The modules of `later` found in an entry chunk. */
export function laterInEntry(chunks: readonly Chunk[], later: readonly string[]): string[] {
  const ids = chunks.filter((c) => c.isEntry).flatMap((c) => Object.keys(c.modules).map(normal));
  return later.filter((path) => ids.some((id) => id.endsWith(`/${path}`)));
}

export function requiredCode(required: readonly Required[] = REQUIRED, later: readonly string[] = LATER): Plugin {
  return {
    name: "hv-required-code",
    apply: "build",
    enforce: "post",
    generateBundle(_options, bundle) {
      const chunks = Object.values(bundle).flatMap((c) => (c.type === "chunk" ? [c] : []));
      const missing = missingExports(chunks, required);
      if (missing.length) this.error(`the built page carries no code of ${missing.join(", ")}; is it still passed where it is used?`);
      const early = laterInEntry(chunks, later);
      if (early.length) this.error(`the first screen's code carries ${early.join(", ")}; load it with import() where it is needed`);
    },
  };
}
