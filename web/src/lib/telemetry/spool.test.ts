import { describe, expect, it } from "vitest";
import type { TelemetryBatch } from "../shell";
import { redactText, redactValue } from "./redact";
import { MAX_ROUNDS, createTelemetryQueue, type SendAnswer } from "./spool";

type Take = TelemetryBatch | Error;

/** The queue over a scripted spool: `batches` are answered in order, then empty batches. */
function harness(opts: { batches?: Take[]; add?: (event: Record<string, unknown>, blob: string | null) => unknown } = {}) {
  let now = 1_000_000;
  const added: Array<{ event: Record<string, unknown>; blob: string | null }> = [];
  const acks: Array<{ ids: string[]; blob: string | null }> = [];
  const batches = [...(opts.batches ?? [])];
  let takes = 0;
  let n = 0;
  const q = createTelemetryQueue({
    add: async (event, blob) => {
      added.push({ event, blob: blob ?? null });
      return opts.add?.(event, blob ?? null);
    },
    take: async () => {
      takes += 1;
      const b = batches.shift() ?? { events: [], blob: null, install: "inst", shell: "0.5.4.24" };
      if (b instanceof Error) throw b.message;
      return b;
    },
    ack: async (ids, blob) => {
      acks.push({ ids, blob });
    },
    now: () => now,
    uuid: () => `uuid-${++n}`,
  });
  return {
    q,
    added,
    acks,
    takes: () => takes,
    advance: (ms: number) => (now += ms),
    now: () => now,
  };
}

const batch = (ids: string[], blob: string | null = null): TelemetryBatch => ({
  events: ids.map((id) => ({ id, kind: "k" })),
  blob: blob ? { id: blob, size: 10 } : null,
  install: "inst",
  shell: "0.5.4.24",
});

function sender(answers: Array<SendAnswer | Error>) {
  const sent: unknown[] = [];
  const send = async (b: unknown) => {
    sent.push(b);
    const a = answers.shift() ?? { events: true, blob: true };
    if (a instanceof Error) throw a;
    return a;
  };
  return { sent, send };
}

describe("telemetry upload rounds", () => {
  it("an empty first batch sends nothing and waits a minute", async () => {
    const h = harness();
    const { sent, send } = sender([]);
    expect(h.q.telemetryDue(h.now())).toBe(true);
    await h.q.telemetryUpload(send);
    expect(sent).toEqual([]);
    expect(h.acks).toEqual([]);
    expect(h.q.telemetryDue(h.now() + 59_999)).toBe(false);
    expect(h.q.telemetryDue(h.now() + 60_000)).toBe(true);
  });

  it("drains at most six batches and acknowledges what the core took", async () => {
    const seven = Array.from({ length: 7 }, (_, i) => batch([`e${i}a`, `e${i}b`]));
    const h = harness({ batches: seven });
    const { sent, send } = sender([]);
    await h.q.telemetryUpload(send);
    expect(sent).toHaveLength(MAX_ROUNDS);
    expect(h.acks.map((a) => a.ids)).toEqual(seven.slice(0, 6).map((b) => b.events.map((e) => e.id)));
    expect(sent[0]).toEqual({ install: "inst", shell: "0.5.4.24", events: seven[0].events });
    expect(h.takes()).toBe(6);
  });

  it("a refusal of the events stops the upload with nothing removed", async () => {
    const h = harness({ batches: [batch(["a"]), batch(["b"])] });
    const { sent, send } = sender([{ events: false, blob: false }]);
    await h.q.telemetryUpload(send);
    expect(sent).toHaveLength(1);
    expect(h.acks).toEqual([]);
    expect(h.q.telemetryDue(h.now() + 60_000)).toBe(true);
  });

  it.each([
    ["the core request", () => harness({ batches: [batch(["a"]), batch(["b"])] }), [new Error("disconnected")]],
    ["the spool's take", () => harness({ batches: [new Error("spool unreadable")] }), []],
  ])("a failure of %s skips the rest and waits five minutes", async (_what, make, answers) => {
    const h = make();
    const { send } = sender(answers as Array<SendAnswer | Error>);
    await h.q.telemetryUpload(send);
    expect(h.acks).toEqual([]);
    expect(h.q.telemetryDue(h.now() + 299_999)).toBe(false);
    expect(h.q.telemetryDue(h.now() + 300_000)).toBe(true);
  });

  it("sends the blob only when the batch has one and acknowledges it only when answered", async () => {
    const h = harness({ batches: [batch(["a"], "b1"), batch(["b"], "b2"), batch(["c"])] });
    const { sent, send } = sender([{ events: true, blob: false }, { events: true, blob: true }, { events: true, blob: true }]);
    await h.q.telemetryUpload(send);
    expect(sent.map((b) => (b as { blob?: unknown }).blob)).toEqual([{ id: "b1", size: 10 }, { id: "b2", size: 10 }, undefined]);
    expect(sent[2]).not.toHaveProperty("blob");
    expect(h.acks).toEqual([
      { ids: ["a"], blob: null },
      { ids: ["b"], blob: "b2" },
      { ids: ["c"], blob: null },
    ]);
  });

  it("a blob taken alone and delivered is acknowledged without events", async () => {
    const h = harness({ batches: [batch([], "big")] });
    const { send } = sender([{ events: false, blob: true }]);
    await h.q.telemetryUpload(send);
    expect(h.acks).toEqual([{ ids: [], blob: "big" }]);
  });

  it("runs one upload at a time, and an urgent event makes the next one due at once", async () => {
    const h = harness({ batches: [batch(["a"])] });
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    let calls = 0;
    const slow = async () => {
      calls += 1;
      await gate;
      return { events: true, blob: false };
    };
    const first = h.q.telemetryUpload(slow);
    await Promise.resolve();
    await Promise.resolve();
    expect(h.q.telemetryDue(h.now() + 10 ** 9)).toBe(false);
    h.q.recordEvent("game.crash", {});
    expect(h.q.telemetryDue(h.now())).toBe(false);
    await h.q.telemetryUpload(slow);
    release();
    await first;
    expect(calls).toBe(1);
    // The crash arrived after the upload had cleared the flag: it goes with the next upload at once.
    expect(h.q.telemetryDue(h.now())).toBe(true);
    await h.q.telemetryUpload(slow);
    expect(h.q.telemetryDue(h.now())).toBe(false);
    h.q.recordEvent("game.end.summary", {});
    expect(h.q.telemetryDue(h.now())).toBe(false);
    h.q.recordEvent("game.end", {});
    expect(h.q.telemetryDue(h.now())).toBe(true);
  });
});

describe("recordEvent", () => {
  it("makes the event with the given options only when they are set", async () => {
    const h = harness();
    const id = h.q.recordEvent("game.start", { java: 17 }, { client: "Sky", clientUuid: "", session: "s1" });
    const own = h.q.recordEvent("game.crash", {}, { id: "fixed" }, "QkxPQg==");
    await h.q.spooled();
    expect(id).toBe("uuid-1");
    expect(own).toBe("fixed");
    expect(h.added).toEqual([
      { event: { id: "uuid-1", ts: h.now(), kind: "game.start", data: { java: 17 }, client: "Sky", session: "s1" }, blob: null },
      { event: { id: "fixed", ts: h.now(), kind: "game.crash", data: {} }, blob: "QkxPQg==" },
    ]);
  });

  it("spools an event again without its blob when the blob is refused, and says why", async () => {
    const h = harness({
      add: (_e, blob) => {
        if (blob) throw "disk full";
      },
    });
    h.q.recordEvent("game.crash", { code: 1 }, { id: "c1" }, "QkxPQg==");
    await h.q.spooled();
    expect(h.added).toHaveLength(2);
    expect(h.added[1]).toEqual({ event: { id: "c1", ts: h.now(), kind: "game.crash", data: { code: 1, blobError: "disk full" } }, blob: null });
  });

  it("ignores a refused event without a blob", async () => {
    const h = harness({
      add: () => {
        throw "event too large";
      },
    });
    expect(h.q.recordEvent("boot.ok", {})).toBe("uuid-1");
    await h.q.spooled();
    expect(h.added).toHaveLength(1);
  });

  it("masks sign-in secrets in the texts it spools", async () => {
    const h = harness();
    h.q.recordEvent("boot.fail", { tail: "java --username Steve --accessToken abc.def.ghi --version 1.20", nested: [{ out: 'x "accessToken":"s3cr3t" y' }] });
    await h.q.spooled();
    const text = JSON.stringify(h.added[0].event);
    expect(text).not.toContain("abc.def.ghi");
    expect(text).not.toContain("s3cr3t");
    expect(text).toContain("--username Steve");
  });

  it("reports at most five interface errors per load, cut to their limits", async () => {
    const h = harness();
    for (let i = 0; i < 7; i++) h.q.reportUiError(`boom ${i}`.padEnd(600, "!"), "at f".padEnd(2500, "."));
    await h.q.spooled();
    expect(h.added).toHaveLength(5);
    const data = h.added[0].event.data as { error: string; stack: string };
    expect(data.error).toHaveLength(500);
    expect(data.stack).toHaveLength(2000);
    expect(h.added.map((a) => a.event.kind)).toEqual(Array(5).fill("ui.error"));
  });
});

describe("redaction", () => {
  it.each([
    ["--accessToken eyJabc.def.ghi --uuid 1234", "--accessToken *** --uuid 1234"],
    ["--accessToken=abc123 --width 854", "--accessToken=*** --width 854"],
    ['{"accessToken":"abc\\"123","name":"Steve"}', '{"accessToken":"***","name":"Steve"}'],
    ['{"refresh_token" : "r-1", "clientToken":"c-2"}', '{"refresh_token" : "***", "clientToken":"***"}'],
    ["Authorization: Bearer abc.DEF-123_x=", "Authorization: Bearer ***"],
    ["Session ID is token:0123abcd:4f5e6a", "Session ID is token:***"],
    ["GET /api?sessionId=deadbeef&page=2", "GET /api?sessionId=***&page=2"],
    ["password: hunter2", "password: ***"],
    ["saw eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig in a line", "saw *** in a line"],
    ["[Render thread/INFO]: Setting user: Steve", "[Render thread/INFO]: Setting user: Steve"],
    ["Loaded 7 tokens from the lexer", "Loaded 7 tokens from the lexer"],
  ])("%j becomes %j", (from, to) => {
    expect(redactText(from)).toBe(to);
  });

  it("leaves numbers, flags and keys alone in structured data", () => {
    expect(redactValue({ n: 3, ok: true, none: null, list: ["token=abc"] })).toEqual({ n: 3, ok: true, none: null, list: ["token=***"] });
  });
});
