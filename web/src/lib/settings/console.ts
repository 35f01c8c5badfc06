// The core console: its lines (the last 1,000), whether the core unlocked it, and the requests
// that open, feed and close it. The core decides what a line may do; the page only shows its
// answers, refusals included.
import type { AppState } from "../app.svelte";
import type { CoreClient } from "../core";

/** Lines kept on the console screen. */
export const CONSOLE_LINES = 1000;

export interface ConsoleDeps {
  app: AppState;
  request: CoreClient["coreRequest"];
  failText(e: unknown): string;
  go(screen: "console"): void;
}

/** The lines with more appended, cut to the last 1,000. */
export function appendLines(lines: readonly string[], ...more: string[]): string[] {
  const all = [...lines, ...more];
  return all.length > CONSOLE_LINES ? all.slice(all.length - CONSOLE_LINES) : all;
}

export function createConsole(deps: ConsoleDeps) {
  const { app, request } = deps;
  const add = (...more: string[]) => (app.console.lines = appendLines(app.console.lines, ...more));

  async function openConsole() {
    deps.go("console");
    app.console.failed = false;
    try {
      const a = await request("console.open");
      app.console.unlocked = a?.unlocked === true;
    } catch {
      app.console.failed = true;
    }
  }

  async function consoleExec(line: string) {
    add(`> ${line}`);
    try {
      const a = await request("console.exec", { line });
      app.console.unlocked = a?.unlocked === true;
    } catch (e) {
      add(deps.failText(e));
    }
  }

  function closeConsole() {
    request("console.close").catch(() => {});
  }

  /** A "console" push: its text joins the lines. */
  function pushed(d: { text?: unknown } | null | undefined) {
    if (d && typeof d.text === "string") add(d.text);
  }

  return { openConsole, consoleExec, closeConsole, pushed };
}
