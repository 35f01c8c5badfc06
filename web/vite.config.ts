import { defineConfig } from "vite";
import { svelte } from "@sveltejs/vite-plugin-svelte";
import { asciiScripts } from "./vite-ascii";
import { catalogueAsJson } from "./vite-catalogue";
import { fontAssetName, plainFonts } from "./vite-fonts";
import { requiredCode } from "./vite-required";

export default defineConfig({
  // Relative addresses: the same output is served from the built-in table and from a package.
  base: "./",
  plugins: [svelte(), plainFonts(), catalogueAsJson(), asciiScripts(), requiredCode()],
  // Texts as escapes: see vite-ascii.ts.
  esbuild: { charset: "ascii" },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // The content security policy allows scripts, fonts and styles only from the page's own
    // origin, so nothing is inlined as a data: address.
    assetsInlineLimit: 0,
    reportCompressedSize: false,
    rollupOptions: {
      output: {
        assetFileNames(info) {
          const name = info.names?.[0] ?? "";
          return fontAssetName(name) ?? "assets/[name]-[hash][extname]";
        },
      },
    },
  },
});
