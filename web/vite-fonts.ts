// The page's fonts as the build lays them out: the style sheet refers to hashed copies under
// assets/ (named <family>-<subset>-<hash>.woff2), and the same twelve files are also written under
// plain names to fonts/, beside each family's licence text, for code that loads a font by a fixed
// address (canvas drawing).
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import type { Plugin } from "vite";

const require = createRequire(import.meta.url);

export const FONT_SUBSETS = ["latin", "latin-ext", "cyrillic", "cyrillic-ext"] as const;

export const FONT_FAMILIES = [
  { name: "handjet", pkg: "@fontsource/handjet", file: "handjet", licence: "OFL-Handjet.txt" },
  { name: "jetbrainsmono", pkg: "@fontsource/jetbrains-mono", file: "jetbrains-mono", licence: "OFL-JetBrainsMono.txt" },
  { name: "tiny5", pkg: "@fontsource/tiny5", file: "tiny5", licence: "OFL-Tiny5.txt" },
] as const;

const SOURCE_NAME = /^(handjet|jetbrains-mono|tiny5)-(latin|latin-ext|cyrillic|cyrillic-ext)-400-normal\.woff2$/;

function packageDir(pkg: string): string {
  return dirname(require.resolve(`${pkg}/package.json`));
}

/** The output name of a font file that the style sheet refers to, or null for any other asset. */
export function fontAssetName(sourceName: string): string | null {
  const m = SOURCE_NAME.exec(sourceName);
  if (!m) return null;
  const family = FONT_FAMILIES.find((f) => f.file === m[1])!;
  return `assets/${family.name}-${m[2]}-[hash][extname]`;
}

/** Writes fonts/<family>-<subset>.woff2 and fonts/OFL-<Family>.txt into the build output. */
export function plainFonts(): Plugin {
  return {
    name: "hv-plain-fonts",
    apply: "build",
    generateBundle() {
      for (const family of FONT_FAMILIES) {
        const dir = packageDir(family.pkg);
        for (const subset of FONT_SUBSETS) {
          this.emitFile({
            type: "asset",
            fileName: `fonts/${family.name}-${subset}.woff2`,
            source: readFileSync(join(dir, "files", `${family.file}-${subset}-400-normal.woff2`)),
          });
        }
        this.emitFile({ type: "asset", fileName: `fonts/${family.licence}`, source: readFileSync(join(dir, "LICENSE")) });
      }
    },
  };
}
