// The engine keeps a script whose text is all ASCII as 8-bit text and reads it faster; one
// character beyond ASCII anywhere makes the whole file 16-bit. The first chunk of this page is
// read on every start, so esbuild writes every text as escapes (`charset: "ascii"`), and this check
// fails the build where something still slips through: esbuild leaves the characters of a regular
// expression literal as they are, so those have to be written as \u escapes in the source.
import type { Plugin } from "vite";

/** The first character beyond ASCII in `code` with a little of the text around it, or null. */
export function firstNonAscii(code: string): { at: number; around: string } | null {
  for (let i = 0; i < code.length; i++) {
    if (code.charCodeAt(i) > 0x7f) return { at: i, around: code.slice(Math.max(0, i - 40), i + 20) };
  }
  return null;
}

export function asciiScripts(): Plugin {
  return {
    name: "hv-ascii-scripts",
    apply: "build",
    enforce: "post",
    generateBundle(_options, bundle) {
      for (const chunk of Object.values(bundle)) {
        if (chunk.type !== "chunk") continue;
        const hit = firstNonAscii(chunk.code);
        if (hit) this.error(`${chunk.fileName}: a character beyond ASCII at ${hit.at}, in "${hit.around}"; write it as a \\u escape in the source`);
      }
    },
  };
}
