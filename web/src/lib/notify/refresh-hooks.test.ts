import { describe, expect, it } from "vitest";
import { initialApp } from "../app.svelte";
import { createRefresh, type RefreshDeps } from "../servers/refresh";

/** The refresh's moments that reach the notices: a bundle, a focus in front, the sign-out. */
describe("the notices' hooks in the refresh", () => {
  it("schedule on a bundle, show what was held at a focus in front, clear at sign-out only", async () => {
    const app = initialApp();
    app.user = { username: "Mira" };
    app.connected = true;
    const calls: string[] = [];
    let focus: () => void = () => {};
    let front = false;
    const deps = {
      app,
      request: (async (m: string) => (m === "info.all" ? { notices: [{ id: "a", title: "A" }] } : [])) as never,
      now: () => 0,
      every: () => () => {},
      after: () => {},
      onFocus: (cb: () => void) => ((focus = cb), () => {}),
      visible: () => front,
      focused: () => front,
      log: () => {},
      toast: () => 0,
      dropToast: () => {},
      tr: (k: string) => k,
      formatSize: String,
      persist: () => {},
      closeWin: () => {},
      notify: () => {},
      scheduleNotices: () => calls.push(`schedule ${JSON.stringify(app.notices)}`),
      clearNotices: () => calls.push("clear"),
      showHeld: () => calls.push("held"),
    } satisfies RefreshDeps;
    const r = createRefresh(deps);
    r.tickStart();
    await r.loadInfo();
    focus();
    front = true;
    focus();
    r.tickStart();
    r.tickStop();
    expect(calls).toEqual([`schedule [{"id":"a","title":"A"}]`, "held", "clear"]);
  });
});
