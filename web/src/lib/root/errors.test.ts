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

  it.each([
    ["WebKit's resize observer notice", "ResizeObserver loop completed with undelivered notifications.", null, false],
    ["an older engine's resize observer notice", "ResizeObserver loop limit exceeded", undefined, false],
    ["an error object whose message reads like the notice", "ResizeObserver loop limit exceeded", new Error("ResizeObserver loop limit exceeded"), true],
    ["another event without an error object", "Script error.", null, true],
  ])("tells %s apart: logged, and shown and reported only when it is an error", (_name, message, error, shown) => {
    const target = new EventTarget();
    g.window = target;
    const reports: string[] = [];
    const logs: string[] = [];
    const toasts: string[] = [];
    useErrorReport((m) => reports.push(m));
    const stop = errorHandlerStart({ console: () => {}, log: (l) => logs.push(l), toast: (_t, text) => toasts.push(text) });
    fire(target, "error", { message, error });
    stop();
    expect(logs).toHaveLength(1);
    expect(logs[0]).toContain(message);
    expect(toasts.length).toBe(shown ? 1 : 0);
    expect(reports.length).toBe(shown ? 1 : 0);
  });
});
