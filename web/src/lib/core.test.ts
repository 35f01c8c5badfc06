import { describe, expect, it, vi } from "vitest";
import { CoreError, EPOCH_SPAN, EPOCHS, createCoreClient, loadEpoch, type CoreCallbacks, type CoreShell } from "./core";

type Listener = (e: { event: string; payload: unknown }) => void;

// A shell whose core_send, core_hello and backend_start are scripted per test.
function fakeShell(opts: { send?: (line: string) => Promise<unknown>; hello?: unknown; whileHello?: () => void } = {}) {
  const listeners = new Map<string, Listener>();
  const calls: Array<{ cmd: string; args?: Record<string, unknown> }> = [];
  const subscribed: string[] = [];
  const shell: CoreShell = {
    async invoke(cmd, args) {
      calls.push({ cmd, args });
      if (cmd === "core_send") return (opts.send ?? (async () => null))(String(args?.line));
      if (cmd === "core_hello") {
        opts.whileHello?.();
        return opts.hello ?? null;
      }
      return null;
    },
    async listen(event, cb) {
      subscribed.push(event);
      listeners.set(event, cb as Listener);
      return () => listeners.delete(event);
    },
  };
  return {
    shell,
    calls,
    subscribed,
    emit: (event: string, payload: unknown) => listeners.get(event)?.({ event, payload }),
    lines: () => calls.filter((c) => c.cmd === "core_send").map((c) => JSON.parse(String(c.args?.line))),
  };
}

// Records how a promise settled, without letting a rejection go unhandled.
function track<T>(p: Promise<T>) {
  const state: { ok?: T; err?: unknown; done: boolean } = { done: false };
  p.then(
    (v) => Object.assign(state, { ok: v, done: true }),
    (e) => Object.assign(state, { err: e, done: true }),
  );
  return state;
}
const flush = () => new Promise((r) => setTimeout(r, 0));

function callbacks(): CoreCallbacks & { log: unknown[][] } {
  const log: unknown[][] = [];
  const rec =
    (name: string) =>
    (...a: unknown[]) =>
      log.push([name, ...a]);
  return {
    log,
    connected: rec("connected"),
    disconnected: rec("disconnected"),
    exited: rec("exited"),
    status: rec("status"),
    progress: rec("progress"),
    warning: rec("warning"),
    error: rec("error"),
  };
}

describe("requests and answers", () => {
  it("sends compact lines with consecutive ids and an empty object for missing params", async () => {
    const f = fakeShell();
    const core = createCoreClient(f.shell, 3);
    core.coreRequest("init");
    core.coreRequest("ping", { uuid: "u1" });
    await flush();
    const texts = f.calls.map((c) => c.args?.line);
    const base = 3 * EPOCH_SPAN;
    expect(texts).toEqual([`{"id":${base + 1},"m":"init","p":{}}`, `{"id":${base + 2},"m":"ping","p":{"uuid":"u1"}}`]);
  });

  it("asks for an epoch given as a function once, at the first request", async () => {
    const f = fakeShell();
    let asked = 0;
    const core = createCoreClient(f.shell, () => (asked += 1, 5));
    expect(asked).toBe(0);
    core.coreRequest("init");
    core.coreRequest("stats");
    await flush();
    expect(asked).toBe(1);
    expect(f.lines().map((l) => l.id)).toEqual([5 * EPOCH_SPAN + 1, 5 * EPOCH_SPAN + 2]);
  });

  it("matches answers by id, in any order", async () => {
    const f = fakeShell();
    const core = createCoreClient(f.shell, 1);
    const first = track(core.coreRequest("dirs"));
    const second = track(core.coreRequest("stats"));
    await flush();
    const [a, b] = f.lines();
    core.coreDispatch({ id: b.id, ok: ["s"] });
    await flush();
    expect(second).toMatchObject({ done: true, ok: ["s"] });
    expect(first.done).toBe(false);
    core.coreDispatch({ id: a.id, ok: { free: 1 } });
    await flush();
    expect(first).toMatchObject({ done: true, ok: { free: 1 } });
    expect(core.pendingCount()).toBe(0);
  });

  it.each([
    ["ok null", { ok: null }, { ok: null }],
    ["no ok member", {}, { ok: null }],
    ["ok false", { ok: false }, { ok: false }],
    ["err text", { err: "auth.require2fa" }, { err: "auth.require2fa" }],
    ["err empty", { err: "" }, { err: "error" }],
    ["err null", { err: null }, { err: "error" }],
    ["err beside ok", { ok: 1, err: "busy" }, { err: "busy" }],
  ])("answer with %s", async (_name, answer, expected) => {
    const f = fakeShell();
    const core = createCoreClient(f.shell, 1);
    const r = track(core.coreRequest("tryAuth"));
    await flush();
    core.coreDispatch({ id: f.lines()[0].id, ...answer });
    await flush();
    if ("err" in expected) {
      expect(r.err).toBeInstanceOf(CoreError);
      expect((r.err as CoreError).message).toBe(expected.err);
    } else {
      expect(r).toMatchObject({ done: true, ok: expected.ok });
    }
  });

  it("drops answers whose id is not waiting, and never treats an answer as a push", async () => {
    const f = fakeShell();
    const core = createCoreClient(f.shell, 1);
    const notify = vi.fn();
    core.onCoreEvent("notify", notify);
    const r = track(core.coreRequest("perm", { name: "launcher.debug.advanced" }));
    await flush();
    const id = f.lines()[0].id;
    core.coreDispatch({ id: 5, ev: "notify", d: { header: "h", description: "d" } });
    core.coreDispatch({ id: String(id), ok: true }); // same digits, wrong type
    core.coreDispatch({ id, ev: "notify", ok: true });
    await flush();
    expect(notify).not.toHaveBeenCalled();
    expect(r).toMatchObject({ done: true, ok: true });
    core.coreDispatch({ id, ok: false }); // a second answer for the same id
    await flush();
    expect(r.ok).toBe(true);
  });

  it("fails at once with the shell's text when core_send is refused, leaving nothing waiting", async () => {
    const f = fakeShell({ send: () => Promise.reject("core is not connected") });
    const core = createCoreClient(f.shell, 1);
    const r = track(core.coreRequest("init"));
    await flush();
    expect(r.err).toBeInstanceOf(CoreError);
    expect((r.err as CoreError).message).toBe("core is not connected");
    expect(core.pendingCount()).toBe(0);
  });
});

describe("pushes", () => {
  it("go to every handler of the event in registration order, with d", () => {
    const core = createCoreClient(fakeShell().shell, 1);
    const seen: string[] = [];
    core.onCoreEvent("phase", (d) => seen.push(`a:${d.phase}`));
    const off = core.onCoreEvent("phase", (d) => seen.push(`b:${d.phase}`));
    core.onCoreEvent("stage", () => seen.push("stage"));
    core.coreDispatch({ ev: "phase", d: { phase: "download" } });
    off();
    core.coreDispatch({ ev: "phase", d: { phase: "launch" } });
    core.coreDispatch({ ev: "logout" }); // no handlers
    core.coreDispatch(42);
    core.coreDispatch(null);
    core.coreDispatch([{ ev: "phase" }]);
    expect(seen).toEqual(["a:download", "b:download", "a:launch"]);
  });

  it("reach the later handlers when an earlier one throws", () => {
    vi.useFakeTimers();
    try {
      const core = createCoreClient(fakeShell().shell, 1);
      const later = vi.fn();
      core.onCoreEvent("notify", () => {
        throw new Error("broken handler");
      });
      core.onCoreEvent("notify", later);
      core.coreDispatch({ ev: "notify", d: { header: "h", description: "" } });
      expect(later).toHaveBeenCalledWith({ header: "h", description: "" });
      expect(() => vi.runAllTimers()).toThrow("broken handler");
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("wiring and the link's life", () => {
  it("subscribes in order, then joins a connected core without starting one", async () => {
    const f = fakeShell({ hello: { link: "1.2", java: "21" } });
    const core = createCoreClient(f.shell, 1);
    const cb = callbacks();
    await core.coreWire(cb);
    expect(f.subscribed).toEqual([
      "core",
      "core-connected",
      "core-disconnected",
      "backend-exited",
      "shell-status",
      "shell-progress",
      "shell-warning",
      "shell-error",
    ]);
    expect(cb.log).toEqual([["connected", { link: "1.2", java: "21" }, true]]);
    expect(f.calls.map((c) => c.cmd)).toEqual(["core_hello"]);
  });

  it("starts a core when none is connected and routes the shell's boot events", async () => {
    const f = fakeShell({ hello: null });
    const core = createCoreClient(f.shell, 1);
    const cb = callbacks();
    await core.coreWire(cb);
    expect(f.calls.map((c) => c.cmd)).toEqual(["core_hello", "backend_start"]);
    f.emit("shell-status", { key: "boot.downloadJava", params: { version: "21" } });
    f.emit("shell-progress", { what: "java", done: 1, total: 2 });
    f.emit("shell-warning", { key: "update.failed", params: { version: "0.6" }, detail: "x" });
    f.emit("shell-error", "noJava");
    f.emit("backend-exited", 1);
    f.emit("core-connected", { link: "1.2" });
    f.emit("core", { ev: "shutdown" });
    expect(cb.log).toEqual([
      ["status", "boot.downloadJava", { version: "21" }],
      ["progress", { what: "java", done: 1, total: 2 }],
      ["warning", { key: "update.failed", params: { version: "0.6" }, detail: "x" }],
      ["error", "noJava"],
      ["exited", 1],
      ["connected", { link: "1.2" }, false],
    ]);
  });

  it("rejects every waiting request with 'disconnected' when the link drops, before telling the flow", async () => {
    let connected = true;
    const f = fakeShell({ send: async () => (connected ? null : Promise.reject("core is not connected")) });
    const core = createCoreClient(f.shell, 1);
    const cb = callbacks();
    await core.coreWire(cb);
    const waiting = ["info.all", "profiles", "skin"].map((m) => track(core.coreRequest(m as "skin")));
    await flush();
    let pendingAtCallback = -1;
    cb.disconnected = () => (pendingAtCallback = core.pendingCount());
    connected = false;
    f.emit("core-disconnected", null);
    await flush();
    expect(waiting.map((w) => (w.err as CoreError).message)).toEqual(["disconnected", "disconnected", "disconnected"]);
    expect(pendingAtCallback).toBe(0);
    const after = track(core.coreRequest("init"));
    await flush();
    expect((after.err as CoreError).message).toBe("core is not connected");
  });

  it("rejects requests sent to a replaced core when a newer one connects, and serves the new one", async () => {
    const f = fakeShell();
    const core = createCoreClient(f.shell, 1);
    const cb = callbacks();
    await core.coreWire(cb);
    const old = track(core.coreRequest("ping", { uuid: "a" }));
    await flush();
    const oldId = f.lines()[0].id;
    f.emit("core-connected", { link: "2" });
    await flush();
    expect((old.err as CoreError).message).toBe("disconnected");
    expect(cb.log.at(-1)).toEqual(["connected", { link: "2" }, false]);
    const fresh = track(core.coreRequest("ping", { uuid: "a" }));
    await flush();
    f.emit("core", { id: oldId, ok: "late answer of the old core" });
    f.emit("core", { id: f.lines()[1].id, ok: { online: 3 } });
    await flush();
    expect(fresh.ok).toEqual({ online: 3 });
  });

  describe("a core that connects while the page subscribes", () => {
    const hello = { link: "1.2", java: "21" };

    it("is reported once when its event comes before core_hello's answer", async () => {
      let emitNow = () => {};
      const f = fakeShell({ hello, whileHello: () => emitNow() });
      emitNow = () => f.emit("core-connected", hello);
      const core = createCoreClient(f.shell, 1);
      const cb = callbacks();
      await core.coreWire(cb);
      expect(cb.log).toEqual([["connected", hello, false]]);
      expect(f.calls.map((c) => c.cmd)).toEqual(["core_hello"]);
    });

    it("is reported once when core_hello answers first, and what the flow asked meanwhile stays waiting", async () => {
      const f = fakeShell({ hello });
      const core = createCoreClient(f.shell, 1);
      const cb = callbacks();
      let resume: ReturnType<typeof track> | null = null;
      cb.connected = (h, resumed) => {
        cb.log.push(["connected", h, resumed]);
        resume = track(core.coreRequest("resume"));
      };
      await core.coreWire(cb);
      f.emit("core-connected", { ...hello }); // the shell's event for the same connection, late
      await flush();
      expect(cb.log).toEqual([["connected", hello, true]]);
      expect(resume!.done).toBe(false);
      f.emit("core", { id: f.lines()[0].id, ok: { user: null } });
      await flush();
      expect(resume!.ok).toEqual({ user: null });
    });

    it.each([
      ["after the core's first line", (f: ReturnType<typeof fakeShell>) => f.emit("core", { ev: "notify", d: {} }), hello],
      ["after the link dropped", (f: ReturnType<typeof fakeShell>) => f.emit("core-disconnected", null), hello],
      ["with another hello", () => {}, { link: "1.3", java: "21" }],
    ])("still reports a later connection %s", async (_name, between, next) => {
      const f = fakeShell({ hello });
      const core = createCoreClient(f.shell, 1);
      const cb = callbacks();
      await core.coreWire(cb);
      between(f);
      f.emit("core-connected", next);
      expect(cb.log.filter((l) => l[0] === "connected")).toEqual([
        ["connected", hello, true],
        ["connected", next, false],
      ]);
    });
  });

  it("lets a request whose send fails after the link dropped settle only once", async () => {
    let refuse: (e: string) => void = () => {};
    const f = fakeShell({ send: () => new Promise((_, reject) => (refuse = reject)) });
    const core = createCoreClient(f.shell, 1);
    await core.coreWire(callbacks());
    const r = track(core.coreRequest("init"));
    await flush();
    f.emit("core-disconnected", null);
    refuse("Broken pipe (os error 32)");
    await flush();
    expect((r.err as CoreError).message).toBe("disconnected");
  });
});

describe("ids across page loads", () => {
  function memoryStorage(initial?: string) {
    const m = new Map<string, string>(initial === undefined ? [] : [["hv:core-epoch", initial]]);
    return { getItem: (k: string) => m.get(k) ?? null, setItem: (k: string, v: string) => void m.set(k, v) };
  }

  it.each([
    ["nothing kept", undefined, 0.5, 64],
    ["kept 5", "5", 0.5, 6],
    ["kept the last epoch", String(EPOCHS), 0.5, 1],
    ["kept garbage", "x1", 0, 1],
    ["kept out of range", "900", 0.999, EPOCHS],
  ])("epoch with %s", (_name, kept, random, expected) => {
    const storage = memoryStorage(kept);
    expect(loadEpoch(storage, () => random)).toBe(expected);
    expect(storage.getItem("hv:core-epoch")).toBe(String(expected));
  });

  it("falls back to a random epoch when the storage fails", () => {
    const broken = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {},
    };
    expect(loadEpoch(broken, () => 0.25)).toBe(1 + Math.floor(0.25 * EPOCHS));
    expect(loadEpoch(null, () => 0)).toBe(1);
  });

  it("keeps every id a positive integer below 2^31", () => {
    const highest = EPOCHS * EPOCH_SPAN + (EPOCH_SPAN - 1);
    expect(Number.isSafeInteger(highest) && highest < 2 ** 31).toBe(true);
  });

  it("never resolves a request of a reloaded page with a late answer meant for the previous load", async () => {
    const storage = memoryStorage();
    const f1 = fakeShell();
    const before = createCoreClient(f1.shell, loadEpoch(storage));
    before.coreRequest("info.all").catch(() => {});
    before.coreRequest("profiles").catch(() => {});
    await flush();
    const lateIds = f1.lines().map((l) => l.id);

    const f2 = fakeShell(); // the page reloaded: same core, a new client
    const after = createCoreClient(f2.shell, loadEpoch(storage));
    const mine = [track(after.coreRequest("init")), track(after.coreRequest("resume"))];
    await flush();
    const myIds = f2.lines().map((l) => l.id);
    expect(myIds.some((id) => lateIds.includes(id))).toBe(false);
    for (const id of lateIds) after.coreDispatch({ id, ok: "meant for the previous page" });
    await flush();
    expect(mine.map((m) => m.done)).toEqual([false, false]);
    after.coreDispatch({ id: myIds[0], ok: { offline: false } });
    await flush();
    expect(mine[0].ok).toEqual({ offline: false });
  });
});
