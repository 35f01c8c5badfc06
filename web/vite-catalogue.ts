// The message catalogues as the build ships them: each one a single JSON text for JSON.parse. The
// engine reads JSON far faster than a script literal of a thousand members, and keeps no compiled
// code for it; the texts are the same.
import { readFileSync } from "node:fs";
import type { Plugin } from "vite";

const CATALOGUE_FILE = /[\\/]src[\\/]lib[\\/]i18n[\\/]catalogue\.([a-z]+)\.ts$/;
const DECLARATION = /^export const ([A-Za-z_$][\w$]*)(?::[^=]+)? = \{/m;
const ENDING = /\}\s*(?:satisfies Record<string, string>\s*)?;\s*$/;

/**
 * The module text for a catalogue source: `export const <name> = JSON.parse("…")`. The source is
 * a commented object literal of string members; anything else fails the build.
 */
export function catalogueModule(source: string, file = "catalogue"): string {
  const decl = DECLARATION.exec(source);
  if (!decl || !ENDING.test(source)) throw new Error(`${file}: not a catalogue object literal`);
  const literal = source.slice(decl.index + decl[0].length - 1).replace(ENDING, "}");
  const texts: unknown = new Function(`return (${literal});`)();
  if (typeof texts !== "object" || texts === null || Object.values(texts).some((t) => typeof t !== "string"))
    throw new Error(`${file}: a member that is not a text`);
  return `export const ${decl[1]} = /* @__PURE__ */ JSON.parse(${JSON.stringify(JSON.stringify(texts))});\n`;
}

export function catalogueAsJson(): Plugin {
  return {
    name: "hv-catalogue-json",
    enforce: "pre",
    apply: "build",
    load(id) {
      const file = id.split("?")[0];
      if (!CATALOGUE_FILE.test(file)) return null;
      return catalogueModule(readFileSync(file, "utf8"), file);
    },
  };
}
