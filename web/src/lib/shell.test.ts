import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { afterEach, describe, expect, it } from "vitest";
import type { HvBridge } from "./hv";
import * as shell from "./shell";
import * as internal from "./shell-internal";
import { listenFileDrop } from "./webview";

type Call = { cmd: string; args: Record<string, unknown> | undefined };

// Installs a page interface whose commands answer through `answer` and records every call.
function installBridge(answer: (cmd: string) => Promise<unknown> = async () => null) {
  const calls: Call[] = [];
  const listeners: Record<string, (e: { event: string; payload: unknown }) => void> = {};
  const bridge = {
    invoke: (cmd: string, args?: Record<string, unknown>) => {
      calls.push({ cmd, args });
      return answer(cmd);
    },
    listen: async (event: string, cb: (e: { event: string; payload: unknown }) => void) => {
      listeners[event] = cb;
      return () => delete listeners[event];
    },
    window: {
      onDragDropEvent: async (cb: (e: { payload: unknown }) => void) => {
        listeners["drag-drop"] = (e) => cb({ payload: e.payload });
        return () => {};
      },
    },
  };
  (globalThis as { window?: unknown }).window = { __HV__: bridge as unknown as HvBridge };
  return { calls, emit: (event: string, payload: unknown) => listeners[event]?.({ event, payload }) };
}

afterEach(() => {
  delete (globalThis as { window?: unknown }).window;
});

describe("command wrappers", () => {
  it.each<[string, () => Promise<unknown>, string, Record<string, unknown>]>([
    ["osNotify without a link", () => shell.osNotify("t", "b"), "os_notify", { title: "t", body: "b", link: null }],
    ["osNotify with a link", () => shell.osNotify("t", "b", "halvoren://home"), "os_notify", { title: "t", body: "b", link: "halvoren://home" }],
    ["winProgress rounds", () => shell.winProgress("normal", 41.6), "win_progress", { state: "normal", value: 42 }],
    ["winProgress without a value", () => shell.winProgress("indeterminate"), "win_progress", { state: "indeterminate", value: null }],
    ["telemetryTake without a budget", () => shell.telemetryTake(), "telemetry_take", {}],
    ["telemetryAck without a blob", () => shell.telemetryAck(["a"]), "telemetry_ack", { ids: ["a"], blob: null }],
    ["uiApply", () => shell.uiApply(true, { screen: "home" }), "ui_apply", { onlyHidden: true, resume: { screen: "home" } }],
    ["gameWindow", () => shell.gameWindow(4242, 90000), "game_window", { pid: 4242, timeoutMs: 90000 }],
    ["pickSave", () => shell.pickSave("T", "a.zip", "zip"), "pick_save", { title: "T", name: "a.zip", ext: "zip" }],
  ])("%s", async (_name, run, cmd, args) => {
    const b = installBridge();
    await run();
    expect(b.calls).toEqual([{ cmd, args }]);
  });

  it("rejects with the shell's plain error text", async () => {
    installBridge(() => Promise.reject("invalid args `count` for command `set_badge`: boom"));
    await expect(shell.setBadge(-1)).rejects.toBe("invalid args `count` for command `set_badge`: boom");
  });

  it("turns a failure that is not a text into one", async () => {
    installBridge(() => Promise.reject(new Error("Command nope not found")));
    await expect(shell.shellInfo()).rejects.toBe("Command nope not found");
  });

  it("uiLog never rejects, and everything fails with a text outside the shell", async () => {
    installBridge(() => Promise.reject("log gone"));
    await expect(shell.uiLog("hello")).resolves.toBeUndefined();
    delete (globalThis as { window?: unknown }).window;
    await expect(shell.uiLog("hello")).resolves.toBeUndefined();
    await expect(shell.shellReady()).rejects.toBe("bridge unavailable");
  });

  it("together with the internal module covers exactly the shell's command table", async () => {
    const dummies: Record<string, unknown[]> = {
      emblemSheets: [{ base: "b", rev: "r", frames: 1, cols: 1, rows: 1, delays: [], sizes: [] }],
    };
    const commandsOf = async (mod: Record<string, unknown>) => {
      const b = installBridge();
      for (const [name, fn] of Object.entries(mod)) {
        if (typeof fn !== "function" || /^on[A-Z]/.test(name)) continue;
        await (fn as (...a: unknown[]) => Promise<unknown>)(...(dummies[name] ?? ["x", "y", "z"]));
      }
      return new Set(b.calls.map((c) => c.cmd));
    };
    const page = await commandsOf(shell);
    const owned = await commandsOf(internal);
    const source = readFileSync(fileURLToPath(new URL("../../../src/shell/commands.cpp", import.meta.url)), "utf8");
    const table = source.slice(source.indexOf("const std::vector<CommandSpec>& table()"), source.indexOf("return t;"));
    const shellCommands = [...table.matchAll(/^\s*\{"([a-z_]+)",\s*(\{|$)/gm)].map((m) => m[1]);
    expect(shellCommands).toHaveLength(43);
    expect([...owned].sort()).toEqual(["backend_start", "core_hello", "core_send", "emblem_check", "emblem_get", "emblem_sheets"]);
    expect(page.size).toBe(37);
    expect([...page, ...owned].sort()).toEqual([...shellCommands].sort());
  });
});

describe("the window", () => {
  it("asks whether it is maximised once for the questions made while one is on its way", async () => {
    const answers: Array<(v: boolean) => void> = [];
    let asked = 0;
    const window = {
      isMaximized: () => (asked += 1, new Promise<boolean>((resolve) => answers.push(resolve))),
    };
    (globalThis as { window?: unknown }).window = { __HV__: { window } as unknown as HvBridge };
    const first = shell.win.isMaximized();
    const second = shell.win.isMaximized();
    expect(asked).toBe(1);
    answers[0](true);
    expect(await Promise.all([first, second])).toEqual([true, true]);
    const third = shell.win.isMaximized();
    expect(asked).toBe(2);
    answers[1](false);
    expect(await third).toBe(false);
  });
});

describe("events", () => {
  it.each<[string, unknown, string[], boolean]>([
    ["drop", { type: "drop", paths: ["/home/u/skin.png"], position: { x: 1, y: 2 } }, ["/home/u/skin.png"], false],
    ["drop without paths", { type: "drop" }, [], false],
    ["enter", { type: "enter", paths: ["/a"] }, [], true],
    ["over", { type: "over", position: { x: 0, y: 0 } }, [], true],
    ["leave", { type: "leave" }, [], false],
  ])("file drop %s", async (_name, payload, paths, hovering) => {
    const b = installBridge();
    const seen: Array<[string[], boolean]> = [];
    await listenFileDrop((p, h) => seen.push([p, h]));
    b.emit("drag-drop", payload);
    expect(seen).toEqual([[paths, hovering]]);
  });

  it("update notices pass the version, null when the built-in interface is to be served", async () => {
    const b = installBridge();
    const ui: Array<string | null> = [];
    const shellVersions: Array<string | null> = [];
    let links = 0;
    await shell.onUiUpdate((v) => ui.push(v));
    await shell.onShellUpdate((v) => shellVersions.push(v));
    await shell.onDeepLink(() => links++);
    b.emit("ui-update", { version: "0.6.0" });
    b.emit("ui-update", { version: null });
    b.emit("shell-update", { version: "0.5.5.30" });
    b.emit("deep-link", {});
    expect(ui).toEqual(["0.6.0", null]);
    expect(shellVersions).toEqual(["0.5.5.30"]);
    expect(links).toBe(1);
  });
});
