import { describe, expect, it } from "vitest";
import { createClientOps } from "./ops";

/** A core whose answers the test releases one by one, in any order. */
function slowCore() {
  const waiting: Array<{ m: string; p: Record<string, unknown>; ok(v: unknown): void; fail(e: Error): void }> = [];
  const request = (m: string, p: unknown) =>
    new Promise((ok, fail) => waiting.push({ m, p: p as Record<string, unknown>, ok, fail }));
  return { waiting, request };
}

function setup(uuid = "u1") {
  const core = slowCore();
  const app = { settings: null as Record<string, unknown> | null, win: { kind: "client" as const, uuid, tab: null } };
  const toasts: string[] = [];
  const ops = createClientOps({ app, request: core.request as never, toast: (_k, t, x) => toasts.push(`${t}: ${x}`), tr: (k) => k });
  return { core, app, toasts, ops };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

describe("saving a client's settings", () => {
  it.each([
    ["answers in order", [0, 1], 5120],
    ["the older answer comes last", [1, 0], 5120],
  ])("applies only the newest save's answer: %s", async (_n, order, want) => {
    const { core, app, ops } = setup();
    void ops.saveClientSettings({ ramMb: 4608 });
    void ops.saveClientSettings({ ramMb: 5120 });
    expect(core.waiting.map((w) => [w.m, w.p])).toEqual([
      ["saveSettings", { uuid: "u1", ramMb: 4608 }],
      ["saveSettings", { uuid: "u1", ramMb: 5120 }],
    ]);
    for (const i of order) core.waiting[i].ok({ ramMb: core.waiting[i].p.ramMb });
    await flush();
    expect(app.settings).toEqual({ ramMb: want });
  });

  it("drops an answer for a window that closed or changed client, and toasts failures", async () => {
    const { core, app, ops, toasts } = setup();
    void ops.loadClientSettings("u1");
    app.win = { kind: "client", uuid: "u2", tab: null };
    core.waiting[0].ok({ ramMb: 1 });
    await flush();
    expect(app.settings).toBeNull();
    void ops.saveClientSettings({ ramMb: 2048 });
    core.waiting[1].fail(new Error("hv.denied"));
    await flush();
    expect(toasts).toEqual(["settings.saveFailed: hv.denied"]);
  });

  it("falls back to single toggles when setting the mods at once fails", async () => {
    const { core, app, ops } = setup();
    app.settings = { optionals: [{ name: "A", enabled: true }, { name: "B", enabled: false }, { name: "C", enabled: true }] };
    const done = ops.setOptionals(["B", "C"]);
    core.waiting[0].fail(new Error("unknown method"));
    for (let i = 1; i <= 3; i++) {
      await flush();
      if (core.waiting[i].m === "optionals.save") core.waiting[i].ok({ optionals: [] });
      else core.waiting[i].fail(new Error("ignored"));
    }
    await done;
    expect(core.waiting.map((w) => [w.m, w.p.name ?? "", w.p.enabled ?? ""])).toEqual([
      ["optionals.set", "", ["B", "C"]],
      ["optionals.toggle", "A", false],
      ["optionals.toggle", "B", true],
      ["optionals.save", "", ""],
    ]);
    expect(app.settings).toEqual({ optionals: [] });
  });
});
