import { beforeEach, describe, expect, it, vi } from "vitest";

const shell = vi.hoisted(() => ({ osNotify: vi.fn(), uiLog: vi.fn(async () => {}) }));
vi.mock("../shell", () => shell);

import { app } from "../app.svelte";
import { dropHeld, holdBack, notifyOS, showHeld } from "./notify";

describe("system notifications", () => {
  beforeEach(() => {
    shell.osNotify.mockReset();
    shell.uiLog.mockClear();
  });

  it.each([
    ["all on", {}, "ok", true, 1],
    ["the group off", { notices: false }, "ok", false, 0],
    ["all off", { os: false, notices: true }, "ok", false, 0],
    ["another group off", { crash: false }, "ok", true, 1],
    ["the shell fails", {}, "fail", false, 1],
  ])("%s", async (_, notify, outcome, shown, sent) => {
    app.launcher = { notify };
    shell.osNotify.mockImplementation(async () => {
      if (outcome === "fail") throw new Error("no daemon");
      return null;
    });
    expect(await notifyOS("notices", "T", "B", "halvoren://home")).toBe(shown);
    expect(shell.osNotify).toHaveBeenCalledTimes(sent);
    if (sent) expect(shell.osNotify).toHaveBeenCalledWith("T", "B", "halvoren://home");
    expect(shell.uiLog.mock.calls).toEqual(outcome === "fail" ? [["system notification not shown: no daemon"]] : []);
  });

  it("what was held back shows once at the next focus, and sign-out forgets it", () => {
    const seen: number[] = [];
    holdBack(() => seen.push(1));
    holdBack(() => seen.push(2));
    showHeld();
    showHeld();
    expect(seen).toEqual([1, 2]);
    const dropped: number[] = [];
    holdBack(
      () => seen.push(3),
      () => dropped.push(3),
    );
    dropHeld();
    showHeld();
    expect(seen).toEqual([1, 2]);
    // The sender hears that its toast was forgotten unseen, once.
    expect(dropped).toEqual([3]);
    dropHeld();
    expect(dropped).toEqual([3]);
  });
});
