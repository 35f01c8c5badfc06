// The pet's lab page built on its own (never into dist), for the frame-time benchmark.
// `HV_LAB_OUT` chooses the output folder.
import { tmpdir } from "node:os";
import { join } from "node:path";
import { defineConfig, mergeConfig } from "vite";
import shipped from "./vite.config";

export default mergeConfig(
  shipped,
  defineConfig({
    logLevel: "warn",
    build: {
      outDir: process.env.HV_LAB_OUT || join(tmpdir(), "hv-pet-lab"),
      emptyOutDir: true,
      rollupOptions: { input: "pet-lab.html" },
    },
  }),
);
