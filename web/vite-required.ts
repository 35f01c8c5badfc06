// Code the built page must carry. The pet's figure reaches its emote player only through an
// option its maker may leave out; when the page stops passing it, the minifier drops the player
// without a word and the pet stands still in every emote. This check fails the build instead.
import type { Plugin } from "vite";

/** A module (its path from the page's folder) and the export of it that must be rendered. */
export type Required = readonly [path: string, exported: string];

export const REQUIRED: readonly Required[] = [["src/lib/pet/emote/apply.ts", "emote_apply"]];

type Chunk = { modules: Record<string, { renderedExports: readonly string[] }> };

/** The required exports ("path#name") that no chunk renders. */
export function missingExports(chunks: readonly Chunk[], required: readonly Required[]): string[] {
  const rendered = new Set<string>();
  for (const chunk of chunks)
    for (const [id, m] of Object.entries(chunk.modules))
      for (const name of m.renderedExports) rendered.add(`${id.replace(/\\/g, "/")}#${name}`);
  return required
    .filter(([path, name]) => ![...rendered].some((r) => r.endsWith(`/${path}#${name}`)))
    .map(([path, name]) => `${path}#${name}`);
}

export function requiredCode(required: readonly Required[] = REQUIRED): Plugin {
  return {
    name: "hv-required-code",
    apply: "build",
    enforce: "post",
    generateBundle(_options, bundle) {
      const chunks = Object.values(bundle).flatMap((c) => (c.type === "chunk" ? [c] : []));
      const missing = missingExports(chunks, required);
      if (missing.length) this.error(`the built page carries no code of ${missing.join(", ")}; is it still passed where it is used?`);
    },
  };
}
