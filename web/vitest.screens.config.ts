import { availableParallelism } from "node:os";
import { defineConfig } from "vitest/config";
import PlaywrightJson from "./tests/screens/support/playwright-json";
import { slowdown } from "./tests/screens/support/slowdown";

const results = process.env.HV_TEST_RESULTS;
// A busy machine stretches every wait and time-out of the run alike (see slowdown.ts).
const factor = slowdown();
// Test files run side by side, each with a Chromium of its own on a fresh profile and its own
// server on a free port. HV_SCREEN_WORKERS sets how many at once.
const workers = Number(process.env.HV_SCREEN_WORKERS) || Math.max(1, Math.floor(availableParallelism() / 2));

// The screens: the built page in Debian's Chromium with a mocked shell. Run after `npm run build`.
export default defineConfig({
  test: {
    include: ["tests/screens/**/*.test.ts"],
    environment: "node",
    globalSetup: ["tests/screens/support/dist-present.ts"],
    env: { HV_TEST_SLOWDOWN: String(factor) },
    testTimeout: 30_000 * factor,
    // What a screen shows after a click can take longer than a second on a busy machine; a
    // state that never comes still fails, after five (stretched).
    expect: { poll: { timeout: 5_000 * factor } },
    hookTimeout: 60_000 * factor,
    fileParallelism: workers > 1,
    maxWorkers: workers,
    minWorkers: 1,
    reporters: results ? ["default", new PlaywrightJson(`${results}/playwright.json`)] : ["default"],
  },
});
