import { svelte } from "@sveltejs/vite-plugin-svelte";
import { defineConfig } from "vitest/config";

const results = process.env.HV_TEST_RESULTS;

// The page's logic, in Node without a browser. The screens have their own configuration.
export default defineConfig({
  // Compiles the Svelte modules (stores written with runes) that the logic imports.
  plugins: [svelte()],
  test: {
    include: ["src/**/*.test.ts", "pictures/**/*.test.ts"],
    environment: "node",
    reporters: results ? ["default", ["json", { outputFile: `${results}/vitest.json` }]] : ["default"],
  },
});
