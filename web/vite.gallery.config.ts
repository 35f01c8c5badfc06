// The component gallery for the screen tests: a page of its own, built apart from the shipped
// page (never into dist). `HV_GALLERY_OUT` chooses the output folder.
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";
import { svelte } from "@sveltejs/vite-plugin-svelte";
import { fontAssetName } from "./vite-fonts";

const here = fileURLToPath(new URL(".", import.meta.url));

export default defineConfig({
  root: join(here, "tests/gallery"),
  publicDir: join(here, "public"),
  base: "./",
  plugins: [svelte()],
  logLevel: "warn",
  build: {
    outDir: process.env.HV_GALLERY_OUT || join(tmpdir(), "hv-gallery"),
    emptyOutDir: true,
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
