import { defineConfig } from "vitest/config";
import PlaywrightJson from "./tests/screens/support/playwright-json";

const results = process.env.HV_TEST_RESULTS;

// The screens: the built page in Debian's Chromium with a mocked shell. Run after `npm run build`.
export default defineConfig({
  test: {
    include: ["tests/screens/**/*.test.ts"],
    environment: "node",
    globalSetup: ["tests/screens/support/dist-present.ts"],
    testTimeout: 30_000,
    // What a screen shows after a click can take longer than a second on a busy machine; a
    // state that never comes still fails, after five.
    expect: { poll: { timeout: 5_000 } },
    hookTimeout: 60_000,
    fileParallelism: false,
    reporters: results ? ["default", new PlaywrightJson(`${results}/playwright.json`)] : ["default"],
  },
});
