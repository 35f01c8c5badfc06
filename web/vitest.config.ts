import { defineConfig } from "vitest/config";

const results = process.env.HV_TEST_RESULTS;

// The page's logic, in Node without a browser. The screens have their own configuration.
export default defineConfig({
  test: {
    include: ["src/**/*.test.ts"],
    environment: "node",
    reporters: results ? ["default", ["json", { outputFile: `${results}/vitest.json` }]] : ["default"],
  },
});
