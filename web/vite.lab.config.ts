// The pet's lab page built on its own (never into dist), for the frame-time benchmark.
// `HV_LAB_OUT` chooses the output folder. The shipped page's checks of what its first screen
// carries are left out: the lab page is not that page.
import { tmpdir } from "node:os";
import { join } from "node:path";
import { defineConfig, type PluginOption } from "vite";
import shipped from "./vite.config";

const shippedOnly = (p: PluginOption) => !(p && typeof p === "object" && "name" in p && p.name === "hv-required-code");

export default defineConfig({
  ...shipped,
  plugins: (shipped.plugins ?? []).filter(shippedOnly),
  logLevel: "warn",
  build: {
    ...shipped.build,
    outDir: process.env.HV_LAB_OUT || join(tmpdir(), "hv-pet-lab"),
    emptyOutDir: true,
    rollupOptions: { ...shipped.build?.rollupOptions, input: "pet-lab.html" },
  },
});
