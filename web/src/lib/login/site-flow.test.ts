import { describe, expect, it } from "vitest";
import { createSiteSignIn, timeLeft, type SitePollAnswer, type SiteStartAnswer } from "./site-flow.svelte";

const flush = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

type Reply<T> = T | { fail: string } | ReturnType<typeof deferred<T>>;

/**
 * The flow on a fake clock. Core answers are queued per request (a `{fail}` rejects with that
 * text, a deferred stays open until the test settles it); `calls` lists what the flow did.
 */
function harness(startAnswer: Reply<SiteStartAnswer> = { deviceCode: "dev-1", userCode: "ABCD-EFGH", verifyUrl: "https://site.test/device", interval: 5, expiresIn: 600 }) {
  let now = 1_000_000;
  let timers: Array<{ at: number; cb: () => void; live: boolean }> = [];
  const calls: string[] = [];
  const records: Array<Record<string, unknown>> = [];
  const polls: Array<Reply<SitePollAnswer>> = [];
  const submits: Array<Reply<string | null>> = [];
  const starts: Array<Reply<SiteStartAnswer>> = [startAnswer];
  let wake: (() => void) | null = null;

  function answer<T>(r: Reply<T> | undefined): Promise<T> {
    if (r === undefined) return Promise.reject("no answer scripted");
    if (r && typeof r === "object" && "promise" in r) return r.promise;
    if (r && typeof r === "object" && "fail" in r) return Promise.reject(r.fail);
    return Promise.resolve(r as T);
  }

  const flow = createSiteSignIn({
    start: (client) => (calls.push(`start ${client}`), answer(starts.shift())),
    poll: (code) => (calls.push(`poll ${code}`), answer(polls.shift())),
    submitLogin: (login, steps) => (calls.push(`submit ${login} ${JSON.stringify(steps)}`), answer(submits.shift())),
    openUrl: async (url) => void calls.push(`open ${url}`),
    showWindow: async () => void calls.push("show"),
    record: (kind, data) => records.push({ kind, ...data }),
    client: () => "HALVOREN 0.5.4.24 ",
    now: () => now,
    after(ms, cb) {
      const t = { at: now + ms, cb, live: true };
      timers.push(t);
      return () => (t.live = false);
    },
    onWake(cb) {
      calls.push("listen");
      wake = cb;
      return () => {
        calls.push("unlisten");
        wake = null;
      };
    },
  });

  /** Moves the clock, firing the timers that come due, in order. */
  async function advance(ms: number) {
    const end = now + ms;
    for (;;) {
      const due = timers.filter((t) => t.live && t.at <= end).sort((a, b) => a.at - b.at)[0];
      if (!due) break;
      now = due.at;
      due.live = false;
      due.cb();
      await flush();
    }
    now = end;
    timers = timers.filter((t) => t.live);
  }

  return {
    flow,
    site: flow.site,
    calls,
    records,
    polls,
    submits,
    starts,
    advance,
    wake: () => wake?.(),
    listening: () => wake !== null,
    /** The delays of the scheduled polls (the code's own expiry timer left out). */
    pending: () => timers.filter((t) => t.live && t.at !== flow.site.expiresAt).map((t) => t.at - now),
    /** Whether the expiry timer at `expiresAt` is set. */
    expiryArmed: () => timers.some((t) => t.live && t.at === flow.site.expiresAt),
    polled: () => calls.filter((c) => c.startsWith("poll")).length,
  };
}

async function waiting(h: ReturnType<typeof harness>, open = true) {
  await h.flow.start(open);
  await flush();
  expect(h.site.status).toBe("waiting");
}

describe("site sign-in", () => {
  it("starts, shows the code, opens the site and polls until approved, then signs in", async () => {
    const h = harness();
    h.polls.push({ status: "pending" }, { status: "approved" });
    h.submits.push(null);
    await waiting(h);
    expect(h.site).toMatchObject({ userCode: "ABCD-EFGH", verifyUrl: "https://site.test/device", expiresAt: 1_000_000 + 600_000, error: "" });
    expect(h.calls).toEqual(["start HALVOREN 0.5.4.24", "listen", "open https://site.test/device"]);
    expect(h.pending()).toEqual([5000]);
    await h.advance(10_000);
    expect(h.site.status).toBe("approved");
    expect(h.calls.slice(3)).toEqual(["poll dev-1", "poll dev-1", "unlisten", "show", 'submit null [{"type":"site","value":"dev-1"}]']);
    expect(h.records).toEqual([
      { kind: "login.site", step: "start" },
      { kind: "login.site", step: "approved" },
    ]);
    expect(h.pending()).toEqual([]);
  });

  it("without opening, with no interval or life given: 3 s and ten minutes", async () => {
    const h = harness({ deviceCode: "d", userCode: "U", verifyUrl: "https://s" });
    await waiting(h, false);
    expect(h.calls).not.toContain("open https://s");
    expect(h.pending()).toEqual([3000]);
    expect(h.site.expiresAt).toBe(1_000_000 + 600_000);
  });

  it("a slow-down doubles the interval up to 30 s; an answer's interval sets it again", async () => {
    const h = harness({ deviceCode: "d", userCode: "U", verifyUrl: "https://s", interval: 20 });
    h.polls.push({ fail: "hv.auth.device.slow_down" }, { fail: "hv.auth.device.slow_down" }, { status: "pending", interval: 1 });
    await waiting(h);
    await h.advance(20_000);
    expect(h.pending()).toEqual([30_000]);
    await h.advance(30_000);
    expect(h.pending()).toEqual([30_000]);
    await h.advance(30_000);
    // A positive interval from the core, but never below two seconds.
    expect(h.pending()).toEqual([2000]);
    expect(h.site.status).toBe("waiting");
  });

  it("two failures then an answer reset the count; the third failure in a row ends in error", async () => {
    const h = harness();
    h.polls.push({ fail: "timeout" }, { fail: "timeout" }, { status: "pending" }, { fail: "a" }, { fail: "b" }, { fail: "hv.auth.device.slow_down" }, { fail: "c" });
    await waiting(h);
    await h.advance(5000 * 6);
    expect(h.site.status).toBe("waiting");
    await h.advance(10_000);
    expect(h.site).toMatchObject({ status: "error", error: "c" });
    expect(h.polled()).toBe(7);
    expect(h.records.at(-1)).toEqual({ kind: "login.site", step: "error", error: "c" });
    expect(h.listening()).toBe(false);
    expect(h.pending()).toEqual([]);
  });

  it("a code of ten seconds lives thirty; then the next poll ends it without asking", async () => {
    const h = harness({ deviceCode: "d", userCode: "U", verifyUrl: "https://s", interval: 40, expiresIn: 10 });
    await waiting(h);
    expect(h.site.expiresAt).toBe(1_000_000 + 30_000);
    expect(timeLeft(h.site.expiresAt, 1_000_000)).toBe("0:30");
    await h.advance(30_000);
    expect(timeLeft(h.site.expiresAt, 1_030_000)).toBe("0:00");
    expect(timeLeft(h.site.expiresAt, 1_090_000)).toBe("0:00");
    await h.advance(10_000);
    expect(h.polled()).toBe(0);
    expect(h.site).toMatchObject({ status: "expired", error: "hv.auth.device.expired" });
    expect(h.records.at(-1)).toEqual({ kind: "login.site", step: "expired" });
  });

  it("a poll that never answers does not hold off the expiry; its late answer changes nothing", async () => {
    const h = harness({ deviceCode: "d", userCode: "U", verifyUrl: "https://s", interval: 5, expiresIn: 60 });
    const stuck = deferred<SitePollAnswer>();
    h.polls.push(stuck);
    await waiting(h);
    expect(h.expiryArmed()).toBe(true);
    await h.advance(5000);
    expect(h.polled()).toBe(1);
    await h.advance(55_000);
    expect(h.site).toMatchObject({ status: "expired", error: "hv.auth.device.expired" });
    expect(h.listening()).toBe(false);
    stuck.resolve({ status: "approved" });
    await flush();
    expect(h.site.status).toBe("expired");
    expect(h.calls.some((c) => c.startsWith("submit"))).toBe(false);
    expect(h.records.filter((r) => r.step === "expired")).toHaveLength(1);
  });

  it("an approval the core calls pending after the code ran out ends expired", async () => {
    const h = harness({ deviceCode: "d", userCode: "U", verifyUrl: "https://s", interval: 5, expiresIn: 30 });
    const slow = deferred<string | null>();
    h.polls.push({ status: "approved" });
    h.submits.push(slow);
    await waiting(h);
    await h.advance(5000);
    expect(h.site.status).toBe("approved");
    await h.advance(30_000);
    expect(h.site.status).toBe("approved");
    slow.resolve("hv.auth.device.pending");
    await flush();
    expect(h.site).toMatchObject({ status: "expired", error: "hv.auth.device.expired" });
    expect(h.pending()).toEqual([]);
  });

  it.each([
    ["null", null],
    ["a text", "text"],
    ["a number", 7],
    ["a list", []],
  ])("a start answered with %s ends in error", async (_, answer) => {
    const h = harness(answer as unknown as SiteStartAnswer);
    await h.flow.start(true);
    expect(h.site).toMatchObject({ status: "error", error: "error" });
    expect(h.calls.filter((c) => c.startsWith("open"))).toEqual([]);
    expect(h.pending()).toEqual([]);
    expect(h.expiryArmed()).toBe(false);
  });

  it.each([
    ["denied", { status: "denied" }, "hv.auth.device.denied"],
    ["expired", { status: "expired" }, "hv.auth.device.expired"],
    ["expired", { status: "whatever" }, "hv.auth.device.expired"],
  ])("the site's answer ends it %s", async (status, reply, error) => {
    const h = harness();
    h.polls.push(reply);
    await waiting(h);
    await h.advance(5000);
    expect(h.site).toMatchObject({ status, error });
    expect(h.listening()).toBe(false);
  });

  it("a focus polls at once, but not while a poll is in flight", async () => {
    const h = harness();
    const slow = deferred<SitePollAnswer>();
    h.polls.push(slow, { status: "pending" });
    await waiting(h);
    h.wake();
    h.wake();
    await flush();
    expect(h.polled()).toBe(1);
    // The scheduled poll is dropped while one is on its way.
    expect(h.pending()).toEqual([]);
    slow.resolve({ status: "pending" });
    await flush();
    expect(h.pending()).toEqual([5000]);
    await h.advance(5000);
    expect(h.polled()).toBe(2);
  });

  it("another way while waiting resets it; the old flow's late answers change nothing", async () => {
    const h = harness();
    const late = deferred<SitePollAnswer>();
    h.polls.push(late);
    await waiting(h);
    await h.advance(5000);
    h.flow.reset();
    expect(h.site).toEqual({ status: "idle", userCode: "", verifyUrl: "", expiresAt: 0, error: "" });
    expect(h.listening()).toBe(false);
    late.resolve({ status: "approved" });
    await flush();
    expect(h.site.status).toBe("idle");
    expect(h.calls.some((c) => c.startsWith("submit"))).toBe(false);
    expect(h.pending()).toEqual([]);
  });

  it("a start answered after a reset, or a restart, is dropped", async () => {
    const slow = deferred<SiteStartAnswer>();
    const h = harness(slow);
    const first = h.flow.start(true);
    h.starts.push({ deviceCode: "dev-2", userCode: "NEW", verifyUrl: "https://s/2", interval: 2 });
    await h.flow.start(false);
    await flush();
    slow.resolve({ deviceCode: "dev-1", userCode: "OLD", verifyUrl: "https://s/1" });
    await first;
    expect(h.site.userCode).toBe("NEW");
    expect(h.calls.filter((c) => c.startsWith("open"))).toEqual([]);
    expect(h.pending()).toEqual([2000]);
  });

  it("a failed start ends in error with its text", async () => {
    const h = harness({ fail: "hv.auth.device.unavailable" });
    await h.flow.start(true);
    expect(h.site).toMatchObject({ status: "error", error: "hv.auth.device.unavailable" });
    expect(h.records).toEqual([{ kind: "login.site", step: "error", error: "hv.auth.device.unavailable" }]);
    expect(h.listening()).toBe(false);
  });

  it.each([
    ["hv.auth.device.pending", "waiting", ""],
    ["hv.auth.device.denied", "denied", "hv.auth.device.denied"],
    ["hv.auth.device.expired", "expired", "hv.auth.device.expired"],
    ["auth.userblocked", "error", "auth.userblocked"],
  ])("a sign-in that fails with %s after the approval ends %s", async (failure, status, error) => {
    const h = harness();
    h.polls.push({ status: "approved" }, { status: "pending" });
    h.submits.push(failure);
    await waiting(h);
    await h.advance(5000);
    expect(h.site).toMatchObject({ status, error });
    if (status === "waiting") {
      expect(h.listening()).toBe(true);
      expect(h.pending()).toEqual([5000]);
      await h.advance(5000);
      expect(h.polled()).toBe(2);
    } else {
      expect(h.listening()).toBe(false);
      expect(h.pending()).toEqual([]);
    }
  });

  it("never sends the device or user code to telemetry", async () => {
    const h = harness();
    h.polls.push({ status: "approved" });
    h.submits.push("boom");
    await waiting(h);
    await h.advance(5000);
    const text = JSON.stringify(h.records);
    expect(text).not.toContain("dev-1");
    expect(text).not.toContain("ABCD-EFGH");
  });
});
