// Writes the screen tests' outcome in the layout of Playwright's JSON reporter (the suites and the
// "stats" record with expected, unexpected, flaky and skipped), which the project's test summary reads.
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, relative } from "node:path";
import type { Reporter, TestModule } from "vitest/node";

export default class PlaywrightJson implements Reporter {
  private started = Date.now();
  constructor(private readonly outputFile: string) {}

  onTestRunStart() {
    this.started = Date.now();
  }

  onTestRunEnd(modules: ReadonlyArray<TestModule>, unhandled: ReadonlyArray<unknown>, reason: string) {
    const stats = { startTime: new Date(this.started).toISOString(), duration: Date.now() - this.started, expected: 0, unexpected: 0, flaky: 0, skipped: 0 };
    const suites = modules.map((mod) => {
      const specs = [...mod.children.allTests()].map((test) => {
        const result = test.result();
        const status = result.state === "passed" ? "expected" : result.state === "failed" ? "unexpected" : "skipped";
        stats[status] += 1;
        return {
          title: test.fullName,
          ok: status !== "unexpected",
          tests: [
            {
              status,
              results: [
                {
                  status: result.state === "passed" ? "passed" : result.state === "failed" ? "failed" : "skipped",
                  duration: test.diagnostic()?.duration ?? 0,
                  errors: (result.errors ?? []).map((e) => ({ message: e.message })),
                },
              ],
            },
          ],
        };
      });
      // A file that failed to load has no tests but must not pass silently.
      if (mod.state() === "failed" && specs.length === 0) stats.unexpected += 1;
      return { title: relative(process.cwd(), mod.moduleId), file: relative(process.cwd(), mod.moduleId), specs };
    });
    stats.unexpected += unhandled.length;
    const errors = unhandled.map((e) => ({ message: e instanceof Error ? e.message : String(e) }));
    // A run that failed before any test could (a broken set-up) still counts as a failure.
    if (reason !== "passed" && stats.unexpected === 0) {
      stats.unexpected = 1;
      errors.push({ message: `the run ended as ${reason}` });
    }
    mkdirSync(dirname(this.outputFile), { recursive: true });
    writeFileSync(this.outputFile, JSON.stringify({ config: { runner: "vitest with playwright-core" }, suites, errors, stats }, null, 2));
  }
}
