import { describe, expect, it } from "vitest";
import { MAX_TOASTS, createApp, createToasts } from "./app.svelte";
import { STICKY } from "./ui/toast-timer";

describe("toasts", () => {
  it.each([
    ["seven plain toasts keep the five newest", [0, 0, 0, 0, 0, 0, 0], [7, 6, 5, 4, 3]],
    ["two sticky and four others keep both sticky and the three newest others", [STICKY, 0, STICKY, 0, 0, 0], [6, 5, 4, 3, 1]],
    ["five sticky leave no room for another", [STICKY, STICKY, STICKY, STICKY, STICKY, 0], [5, 4, 3, 2, 1]],
    ["six sticky all stay", [STICKY, STICKY, STICKY, STICKY, STICKY, STICKY, 0], [6, 5, 4, 3, 2, 1]],
  ])("%s", (_name, times, ids) => {
    const store = createApp();
    const { toast } = createToasts(store, () => {});
    for (const ms of times) toast("info", "t", null, null, ms === 0 ? null : ms);
    expect(store.toasts.map((t) => t.id)).toEqual(ids);
    expect(store.toasts.filter((t) => t.ms !== STICKY).length).toBeLessThanOrEqual(MAX_TOASTS);
  });

  it("puts the newest first with the next id and its members", () => {
    const store = createApp();
    const { toast } = createToasts(store, () => {});
    const run = () => {};
    expect(toast("ok", "first")).toBe(1);
    expect(toast("warn", "second", "why", { label: "go", kind: "go", run }, 9000)).toBe(2);
    expect(store.toasts[0]).toMatchObject({ id: 2, kind: "warn", title: "second", text: "why", ms: 9000 });
    expect(store.toasts[0].action?.run).toBe(run);
    expect(store.toasts[1]).toMatchObject({ id: 1, kind: "ok", title: "first", text: null, action: null });
  });

  it("sets the badge to the announcements left when one of them is dropped, and only then", () => {
    const store = createApp();
    const badge: number[] = [];
    const { toast, dropToast, announcements } = createToasts(store, (n) => badge.push(n));
    const a = toast("info", "announcement a", null, null, STICKY);
    const b = toast("info", "announcement b", null, null, STICKY);
    const plain = toast("ok", "plain");
    announcements.add(a).add(b);
    dropToast(plain);
    expect(badge).toEqual([]);
    dropToast(a);
    expect(badge).toEqual([1]);
    expect(store.toasts.map((t) => t.id)).toEqual([b]);
  });
});

it("gives every store its own members", () => {
  const one = createApp();
  const two = createApp();
  one.auth.pending.push(3);
  one.version.shell = "1.0";
  one.boot.step = 4;
  expect(two.auth.pending).toEqual([0]);
  expect(two.version.shell).toBe("");
  expect(two.boot.step).toBe(0);
});
