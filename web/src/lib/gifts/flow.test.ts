import { describe, expect, it } from "vitest";
import type { ToastAction } from "../ui/toast-timer";
import { createGiftFlow, type GiftDeps } from "./flow";
import type { Gift, GiftState } from "./gifts.svelte";
import { countdownLabel } from "./rules";

const T = Date.UTC(2026, 11, 14, 12, 0, 0);
const MIN = 60_000;
const iso = (ms: number) => new Date(ms).toISOString();

type Answer = unknown | Error | ((p: Record<string, unknown>) => unknown);

const listed = (gifts: Gift[], now = T) => ({ ok: true, value: { now: iso(now), gifts } });
const TOASTED: Gift = { id: "t1", title: "Daily chest", text: "Open it", gives: "3 keys", where: ["launcher_toast"], state: "available" };
const REMINDED: Gift = { id: "r1", title: "Vote", where: ["launcher_reminder"], state: "available", image: "https://cab.example/vote.png" };

/** A gift flow over a scripted core, a fake clock and records of its toasts and events. */
function setup(core: Record<string, Answer>, signedIn = true) {
  const state: GiftState = { list: [], skew: 0, busy: {}, images: {}, now: 0 };
  const sent: Array<[string, Record<string, unknown>]> = [];
  const timers: Array<{ at: number; every: number; cb: () => void }> = [];
  const toasts: Array<{ id: number; kind: string; title: string; text: string | null; action: ToastAction | null; ms: number | null }> = [];
  const events: Array<[string, Record<string, unknown>]> = [];
  let focus: (() => void) | null = null;
  let mails = 0;
  let last = 0;
  let now = T;
  const deps: GiftDeps = {
    state,
    async request(method, params) {
      sent.push([method, params]);
      const a = core[method];
      const v = typeof a === "function" ? (a as (p: Record<string, unknown>) => unknown)(params) : a;
      const got = await v;
      if (got instanceof Error) throw got;
      if (got === undefined) throw new Error("unknown method");
      return got;
    },
    signedIn: () => signedIn,
    now: () => now,
    every(ms, cb) {
      const t = { at: now + ms, every: ms, cb };
      timers.push(t);
      return () => void timers.splice(timers.indexOf(t), 1);
    },
    onFocus(cb) {
      focus = cb;
      return () => (focus = null);
    },
    toast(kind, title, text, action, ms) {
      toasts.push({ id: ++last, kind, title, text, action, ms });
      return last;
    },
    dropToast(id) {
      const i = toasts.findIndex((t) => t.id === id);
      if (i >= 0) toasts.splice(i, 1);
    },
    tr: (k, p) => (p ? `${k} ${JSON.stringify(p)}` : k),
    record: (kind, data) => void events.push([kind, data]),
    openMail: () => void mails++,
  };
  const flow = createGiftFlow(deps);
  const settle = async () => {
    for (let i = 0; i < 5; i++) await new Promise((res) => setTimeout(res, 0));
  };
  async function advance(ms: number) {
    const end = now + ms;
    for (;;) {
      timers.sort((a, b) => a.at - b.at);
      const t = timers[0];
      if (!t || t.at > end) break;
      now = t.at;
      t.at += t.every;
      t.cb();
      await settle();
    }
    now = end;
    await settle();
  }
  return {
    state, flow, sent, toasts, events, settle, advance, core,
    mails: () => mails,
    focus: () => focus?.(),
    timers: () => timers.length,
    count: (m: string) => sent.filter(([x]) => x === m).length,
    setNow: (t: number) => void (now = t),
  };
}

describe("claiming a gift", () => {
  const gift: Gift = { id: "g1", title: "Sword", where: ["launcher_account"], state: "available" };
  // [case, answer of the claim, gift after, toast (kind|title|text) or null, telemetry, mail window]
  const cases: Array<[string, Answer, Partial<Gift>, string | null, Record<string, unknown> | null, boolean]> = [
    ["ok with a message and given texts", { ok: true, value: { state: "claimed", message: "Yours now", given: ["Sword", "", "3 keys"] } },
      { state: "claimed" }, "ok|Yours now|Sword, 3 keys", { step: "claimed", id: "g1" }, false],
    ["ok into a cooldown, no message, nothing given", { ok: true, value: { state: "cooldown", nextAt: iso(T + 5 * MIN), given: [] } },
      { state: "cooldown", nextAt: iso(T + 5 * MIN) }, "ok|gift.done|", { step: "claimed", id: "g1" }, false],
    ["refused: cooldown says nothing", { ok: false, code: "cooldown", state: "cooldown", nextAt: iso(T + 9 * MIN) },
      { state: "cooldown", nextAt: iso(T + 9 * MIN) }, null, { step: "refused", id: "g1", code: "cooldown" }, false],
    ["refused: claimed says nothing", { ok: false, code: "claimed", state: "claimed" }, { state: "claimed" }, null,
      { step: "refused", id: "g1", code: "claimed" }, false],
    ["refused: sold out with a message locks it", { ok: false, code: "sold_out", message: "All gone" },
      { state: "locked", why: "sold_out", message: "All gone" }, "warn|Sword|All gone", { step: "refused", id: "g1", code: "sold_out" }, false],
    ["refused: ended without a message does not lock", { ok: false, code: "ended" }, { state: "available" },
      "warn|Sword|gift.failed", { step: "refused", id: "g1", code: "ended" }, false],
    ["refused: e-mail not confirmed", { ok: false, code: "email", message: "Confirm first" }, { state: "locked", why: "email" },
      "warn|Sword|Confirm first", { step: "refused", id: "g1", code: "email" }, true],
    ["refused without a code", { ok: false }, { state: "available" }, "warn|Sword|gift.failed", { step: "refused", id: "g1", code: "" }, false],
    ["the request failed", new Error("disconnected"), { state: "available" }, "warn|Sword|gift.failed", null, false],
  ];
  it.each(cases)("%s", async (_name, answer, after, toast, telemetry, mail) => {
    const s = setup({ "lk.gifts": listed([{ ...gift }]), "lk.giftClaim": answer });
    s.flow.start();
    await s.settle();
    const loads = s.count("lk.gifts");
    const claiming = s.flow.claim("g1");
    expect(s.state.busy.g1).toBe(true);
    const claimed = s.state.list[0];
    // The forced load after the claim brings the cabinet's word back; keep the claimed gift to look at.
    s.core["lk.gifts"] = new Error("not now");
    await claiming;
    expect(claimed).toMatchObject(after);
    expect(s.toasts.map((t) => `${t.kind}|${t.title}|${t.text ?? ""}`)).toEqual(toast ? [toast] : []);
    expect(s.events).toEqual(telemetry ? [["gift", telemetry]] : []);
    expect(s.mails()).toBe(mail ? 1 : 0);
    expect(s.state.busy.g1).toBeUndefined();
    expect(s.count("lk.gifts")).toBe(loads + 1);
  });

  it("admits one claim per gift at a time", async () => {
    let finish: (v: unknown) => void = () => {};
    const s = setup({ "lk.gifts": listed([{ ...gift }]), "lk.giftClaim": () => new Promise((res) => (finish = res)) });
    s.flow.start();
    await s.settle();
    const first = s.flow.claim("g1");
    await s.flow.claim("g1");
    expect(s.count("lk.giftClaim")).toBe(1);
    finish({ ok: true, value: { state: "claimed" } });
    await first;
    expect(s.state.busy).toEqual({});
  });

  it("a gift waiting for the e-mail opens the e-mail window without asking the core", async () => {
    const s = setup({ "lk.gifts": listed([{ ...gift, state: "locked", why: "email" }]) });
    s.flow.start();
    await s.settle();
    await s.flow.claim("g1");
    expect(s.mails()).toBe(1);
    expect(s.count("lk.giftClaim")).toBe(0);
  });
});

describe("loading the gifts", () => {
  it("loads once a minute unless forced, learns the cabinet's clock and fetches each picture once", async () => {
    const s = setup({ "lk.gifts": listed([REMINDED], T - 5 * MIN), "lk.image": "data:image/png;base64,AAAA" });
    s.flow.start();
    await s.settle();
    expect(s.state.list.map((g) => g.id)).toEqual(["r1"]);
    expect(s.state.skew).toBe(-5 * MIN);
    expect(s.state.images[REMINDED.image!]).toBe("data:image/png;base64,AAAA");
    expect(s.sent[0]).toEqual(["lk.gifts", { where: "launcher_reminder,launcher_toast,launcher_account" }]);
    await s.flow.load();
    s.focus();
    await s.settle();
    expect(s.count("lk.gifts")).toBe(1);
    await s.advance(MIN);
    s.focus();
    await s.flow.load(true);
    expect(s.count("lk.gifts")).toBe(3);
    expect(s.count("lk.image")).toBe(1);
  });

  it("a refusal empties the list, a failed request leaves it, a bad picture leaves the rune", async () => {
    const s = setup({ "lk.gifts": listed([REMINDED, { title: "no id" } as unknown as Gift, "junk" as unknown as Gift]), "lk.image": "https://elsewhere.example/x.png" });
    s.flow.start();
    await s.settle();
    expect(s.state.list.map((g) => g.id)).toEqual(["r1"]);
    expect(s.state.images[REMINDED.image!]).toBe("");
    s.core["lk.gifts"] = new Error("timeout");
    await s.flow.load(true);
    expect(s.state.list.map((g) => g.id)).toEqual(["r1"]);
    s.core["lk.gifts"] = { ok: false, code: "auth" };
    await s.flow.load(true);
    expect(s.state.list).toEqual([]);
  });

  it("asks nothing while signed out", async () => {
    const s = setup({ "lk.gifts": listed([REMINDED]) }, false);
    await s.flow.load(true);
    expect(s.sent).toEqual([]);
  });

  it("reloads every ten minutes, and on the tick once a cooldown has ended by the cabinet's clock", async () => {
    const cooling: Gift = { id: "c1", where: ["launcher_account"], state: "cooldown", nextAt: iso(T + 4 * MIN) };
    // The cabinet runs 3 minutes ahead: the cooldown ends at the tick of the first local minute.
    const s = setup({ "lk.gifts": listed([cooling], T + 3 * MIN) });
    s.flow.start();
    await s.settle();
    await s.advance(30_000);
    expect(s.state.now).toBe(T + 30_000);
    expect(s.count("lk.gifts")).toBe(1);
    s.core["lk.gifts"] = listed([{ ...cooling, state: "available" }], T + 4 * MIN);
    await s.advance(30_000);
    expect(s.count("lk.gifts")).toBe(2);
    expect(s.state.list[0].state).toBe("available");
    await s.advance(9 * MIN);
    // The ten-minute reload; the ticks no longer find an ended cooldown.
    expect(s.count("lk.gifts")).toBe(3);
  });

  // A cooldown that ends exactly its length after the cabinet's `now`, read 29 s after the last
  // tick: the countdown counts from the answer's arrival, never one unit longer.
  it.each([
    ["a day", 24 * 60 * MIN, 'gift.inH {"n":24}'],
    ["a week", 168 * 60 * MIN, 'gift.inD {"n":7}'],
    ["three minutes", 3 * MIN, 'gift.inM {"n":3}'],
  ])("a cooldown of %s shows its whole length right after a load and right after a claim", async (_name, wait, label) => {
    const s = setup({ "lk.gifts": listed([]) });
    const tr = (k: string, p?: Record<string, unknown>) => (p ? `${k} ${JSON.stringify(p)}` : k);
    const shown = () => countdownLabel(s.state.list[0].nextAt, s.state.now, s.state.skew, tr);
    s.flow.start();
    await s.settle();
    await s.advance(29_000);
    const at = T + 29_000;
    s.core["lk.gifts"] = listed([{ id: "c1", where: ["launcher_account"], state: "cooldown", nextAt: iso(at + wait) }], at);
    await s.flow.load(true);
    expect(shown()).toBe(label);

    // The same after a claim, whose forced load fails: the claim's answer starts the cooldown now.
    s.core["lk.gifts"] = listed([{ id: "d1", where: ["launcher_account"], state: "available" }], at);
    await s.flow.load(true);
    await s.advance(29_000);
    s.core["lk.giftClaim"] = { ok: true, value: { state: "cooldown", nextAt: iso(at + 29_000 + wait) } };
    s.core["lk.gifts"] = new Error("not now");
    await s.flow.claim("d1");
    expect(shown()).toBe(label);
  });

  it("drops an answer that comes back after a stop", async () => {
    let answer: (v: unknown) => void = () => {};
    const s = setup({ "lk.gifts": () => new Promise((res) => (answer = res)) });
    s.flow.start();
    s.flow.stop();
    answer(listed([TOASTED]));
    await s.settle();
    expect(s.state.list).toEqual([]);
    expect(s.toasts).toEqual([]);
  });

  it("drops a claim's answer that comes back after a stop", async () => {
    let answer: (v: unknown) => void = () => {};
    const s = setup({ "lk.gifts": listed([{ ...REMINDED }]), "lk.giftClaim": () => new Promise((res) => (answer = res)) });
    s.flow.start();
    await s.settle();
    const claiming = s.flow.claim("r1");
    s.flow.stop();
    answer({ ok: true, value: { state: "claimed", message: "Yours" } });
    await claiming;
    expect(s.toasts).toEqual([]);
    expect(s.events).toEqual([]);
    expect(s.count("lk.gifts")).toBe(1);
  });
});

describe("gift toasts", () => {
  it("shows each available toast gift once per sign-in, and takes it away when it stops being available", async () => {
    const s = setup({ "lk.gifts": listed([TOASTED, REMINDED]), "lk.image": new Error("no") });
    s.flow.start();
    await s.settle();
    expect(s.toasts).toMatchObject([{ kind: "info", title: "Daily chest", text: "Open it — 3 keys", ms: 30_000, action: { label: "gift.take", kind: "gold" } }]);
    await s.flow.load(true);
    expect(s.toasts).toHaveLength(1);
    s.core["lk.gifts"] = listed([{ ...TOASTED, state: "cooldown", nextAt: iso(T + 60 * MIN) }]);
    await s.flow.load(true);
    expect(s.toasts).toEqual([]);
    s.core["lk.gifts"] = listed([TOASTED]);
    await s.flow.load(true);
    expect(s.toasts).toEqual([]);
    // A new sign-in starts afresh.
    s.flow.start();
    await s.settle();
    expect(s.toasts).toHaveLength(1);
  });

  it("the toast's action claims the gift and the toast is done", async () => {
    const s = setup({ "lk.gifts": listed([{ ...TOASTED, button: "Open" }]), "lk.giftClaim": { ok: true, value: { state: "claimed" } } });
    s.flow.start();
    await s.settle();
    const [toast] = s.toasts;
    expect(toast.action?.label).toBe("Open");
    toast.action?.run();
    await s.settle();
    expect(s.sent.find(([m]) => m === "lk.giftClaim")).toEqual(["lk.giftClaim", { id: "t1" }]);
    expect(s.toasts.map((t) => t.title)).toEqual(["gift.done"]);
  });
});

it("a stop empties the list, the claims and the toasts and ends the timers", async () => {
  const s = setup({ "lk.gifts": listed([TOASTED, REMINDED]), "lk.giftClaim": () => new Promise(() => {}) });
  s.flow.start();
  await s.settle();
  void s.flow.claim("r1");
  expect(s.timers()).toBe(2);
  s.flow.stop();
  expect(s.state.list).toEqual([]);
  expect(s.state.busy).toEqual({});
  expect(s.toasts).toEqual([]);
  expect(s.timers()).toBe(0);
  const asked = s.sent.length;
  s.focus();
  await s.advance(20 * MIN);
  expect(s.sent.length).toBe(asked);
});
