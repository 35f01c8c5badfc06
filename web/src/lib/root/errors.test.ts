import { afterEach, describe, expect, it } from "vitest";
import { errorHandlerStart, useErrorReport } from "./errors";

// The window's error events, played on a plain event target.
function fire(target: EventTarget, type: string, fields: Record<string, unknown>) {
  const e = new Event(type);
  Object.assign(e, fields);
  target.dispatchEvent(e);
}

describe("the uncaught errors' report", () => {
  const g = globalThis as { window?: unknown };
  afterEach(() => {
    useErrorReport(null);
    delete g.window;
  });

  it("passes errors with their stacks and only error objects among rejections", () => {
    const target = new EventTarget();
    g.window = target;
    const reports: Array<[string, string]> = [];
    const logs: string[] = [];
    useErrorReport((message, stack) => reports.push([message, stack]));
    const stop = errorHandlerStart({ console: () => {}, log: (l) => logs.push(l), toast: () => {} });
    const boom = new Error("boom");
    fire(target, "error", { message: "Uncaught Error: boom", error: boom });
    fire(target, "error", { message: "Script error.", error: null });
    fire(target, "unhandledrejection", { reason: new TypeError("x is undefined") });
    fire(target, "unhandledrejection", { reason: "disconnected" });
    stop();
    fire(target, "error", { message: "after", error: null });
    expect(reports).toEqual([
      ["Uncaught Error: boom", boom.stack],
      ["Script error.", ""],
      ["x is undefined", expect.stringContaining("TypeError: x is undefined")],
    ]);
    // The log and the toast still see every one of them.
    expect(logs).toHaveLength(4);
  });

  it("a failing report does not keep the error from the log", () => {
    const target = new EventTarget();
    g.window = target;
    const logs: string[] = [];
    useErrorReport(() => {
      throw new Error("spool gone");
    });
    const stop = errorHandlerStart({ console: () => {}, log: (l) => logs.push(l), toast: () => {} });
    fire(target, "error", { message: "m", error: new Error("m") });
    stop();
    expect(logs).toEqual(["error: Error: m"]);
  });
});
