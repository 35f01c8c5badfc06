import { describe, expect, it } from "vitest";
import { createToasts } from "../app.svelte";
import type { Toast } from "../ui/toast-timer";
import { createAnnouncements } from "./announce";

function harness(opts: { front?: boolean; osFails?: boolean; signedIn?: boolean } = {}) {
  const calls: string[] = [];
  const store = { toasts: [] as Toast[] };
  const toasts = createToasts(store, (n) => calls.push(`badge ${n} (closed)`));
  const a = createAnnouncements({
    now: () => new Date(2026, 11, 14, 12, 0).getTime(),
    signedIn: () => opts.signedIn ?? true,
    profiles: () => [
      { uuid: "p1", installed: true },
      { uuid: "p2", installed: false },
    ],
    inFront: () => opts.front ?? true,
    toast: toasts.toast,
    announcements: toasts.announcements,
    dropToast: toasts.dropToast,
    setBadge: async (n) => calls.push(`badge ${n}`),
    requestAttention: async () => calls.push("attention"),
    osNotify: async (title, body, link) => {
      if (opts.osFails) throw new Error("no daemon");
      calls.push(`os ${title}|${body}|${link}`);
    },
    openUrl: (u) => calls.push(`open ${u}`),
    refreshGifts: () => calls.push("gifts"),
    tr: (k) => k,
    log: (l) => calls.push(`log ${l}`),
  });
  const flush = () => new Promise((r) => setTimeout(r, 0));
  const shown = () => store.toasts.map((t) => `${t.kind} ${t.title}${t.ms === -1 ? " sticky" : ""}${t.action ? ` [${t.action.label}]` : ""}`);
  return { a, calls, store, toasts, flush, shown };
}

describe("announcements", () => {
  it("two sticky announcements set the badge to 2, closing one sets it to 1", async () => {
    const h = harness();
    h.a.announced({ kind: "info", title: "One", where: "window" });
    h.a.announced({ kind: "event", title: "Two", where: "window" });
    await h.flush();
    expect(h.calls).toEqual(["badge 1", "badge 2"]);
    h.toasts.dropToast(h.store.toasts[0].id);
    expect(h.calls.at(-1)).toBe("badge 1 (closed)");
  });

  it("sign-out takes the announcements off the screen and clears the badge for the next player", async () => {
    const h = harness();
    h.toasts.toast("info", "plain toast");
    h.a.announced({ kind: "info", title: "One", where: "window" });
    h.a.announced({ kind: "alert", title: "Two", where: "window" });
    await h.flush();
    h.a.signedOut();
    await h.flush();
    expect(h.shown()).toEqual(["info plain toast"]);
    expect(h.toasts.announcements.size).toBe(0);
    expect(h.calls.at(-1)).toBe("badge 0");
    // The next announcement counts from one again.
    h.a.announced({ kind: "info", title: "Three", where: "window" });
    await h.flush();
    expect(h.calls.at(-1)).toBe("badge 1");
  });

  it.each([
    ["signed out", { title: "T" }, { signedIn: false }],
    ["no title", { text: "x" }, {}],
    ["where none", { title: "T", where: "none" }, {}],
    ["until passed", { title: "T", until: "2026-12-13" }, {}],
    ["for servers not installed", { title: "T", profiles: ["p2", "p9"] }, {}],
  ])("ignored: %s", async (_, d, opts) => {
    const h = harness(opts);
    h.a.announced(d);
    await h.flush();
    expect([h.shown(), h.calls]).toEqual([[], []]);
  });

  it("shown: until later today, one installed server, kinds and the link action", async () => {
    const h = harness();
    h.a.announced({ kind: "alert", title: "A", until: "2026-12-14", profiles: ["p2", "p1"], url: "https://x.example", button: "Go", where: "window" });
    h.a.announced({ kind: "vote", title: "V", where: "window" });
    h.a.announced({ kind: "party", title: "P", url: "file:///etc/passwd", where: "window" });
    expect(h.shown()).toEqual(["warn P sticky", "info V sticky", "err A sticky [Go]"]);
    h.store.toasts[2].action!.run();
    expect(h.calls).toContain("open https://x.example");
  });

  it("a gifts signal refreshes the gifts and shows nothing", () => {
    const h = harness();
    h.a.announced({ kind: "gifts", title: "G" });
    expect([h.shown(), h.calls]).toEqual([[], ["gifts"]]);
  });

  it.each([
    ["window, in front", "window", true, false, ["badge 1"], 1],
    ["window, behind: attention", "window", false, false, ["badge 1", "attention"], 1],
    ["both", "both", true, false, ["badge 1", "os T|x|halvoren://home"], 1],
    ["os", "os", false, false, ["os T|x|halvoren://home"], 0],
    ["os failing: the sticky toast instead", "os", false, true, ["log announcement: system notification not shown: no daemon", "badge 1", "attention"], 1],
    ["both failing: logged", undefined, true, true, ["badge 1", "log announcement: system notification not shown: no daemon"], 1],
  ])("where %s", async (_, where, front, osFails, calls, toasts) => {
    const h = harness({ front, osFails });
    h.a.announced({ title: "T", text: "x", where });
    await h.flush();
    expect([h.calls, h.store.toasts.length]).toEqual([calls, toasts]);
  });

  it('a "notify" push is an information toast', () => {
    const h = harness();
    h.a.notified({ header: "Hello", description: "World" });
    expect(h.store.toasts.map((t) => [t.kind, t.title, t.text, t.ms])).toEqual([["info", "Hello", "World", null]]);
  });
});
