import { describe, expect, it } from "vitest";
import { createNotices, type NoticeDeps } from "./notices";
import { nextTime, parseDate, type Seen } from "./when";

/** A wall clock and timers that only move when told. */
function fakeTime(start: Date) {
  let now = start.getTime();
  let seq = 0;
  const timers = new Map<number, { at: number; cb: () => void }>();
  return {
    now: () => now,
    after(ms: number, cb: () => void) {
      timers.set(++seq, { at: now + ms, cb });
      return seq;
    },
    cancel: (t: unknown) => void timers.delete(t as number),
    pending: () => [...timers.values()].map((t) => t.at),
    /** Moves the clock on, firing due timers in order. */
    advance(ms: number) {
      const end = now + ms;
      for (;;) {
        const due = [...timers.entries()].filter(([, t]) => t.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
        if (!due) break;
        timers.delete(due[0]);
        now = due[1].at;
        due[1].cb();
      }
      now = end;
    },
  };
}

const at = (h: number, m: number, s = 0, day = 14) => new Date(2026, 11, day, h, m, s).getTime();

function harness(notices: unknown[], start = new Date(at(8, 50)), opts: { front?: boolean; os?: "ok" | "off" | "fail" } = {}) {
  const time = fakeTime(start);
  const events: string[] = [];
  const held: Array<() => void> = [];
  const state = { lag: 0, signedIn: true, front: opts.front ?? true, os: opts.os ?? "ok", seen: {} as Record<string, Seen>, notices };
  const deps: NoticeDeps = {
    // The wall clock the notices read may lag behind the one that fires the timers.
    now: () => time.now() - state.lag,
    after: time.after,
    cancel: time.cancel,
    signedIn: () => state.signedIn,
    notices: () => state.notices,
    profiles: () => [
      { uuid: "U-1", name: "North", installed: true },
      { uuid: "u-2", name: "Ash", installed: false },
    ],
    seen: () => state.seen,
    saveSeen: (s) => void (state.seen = s),
    inFront: () => state.front,
    toast: (kind, title, text, action) => {
      events.push(`toast ${kind} ${title}${text ? ` / ${text}` : ""}${action ? ` [${action.label}]` : ""}`);
      return events.length;
    },
    dropToast: (id) => void events.push(`drop ${id}`),
    holdBack: (show) => void held.push(show),
    dropHeld: () => void (held.length = 0),
    notifyOS: async (title) => {
      if (state.os !== "ok") return false;
      events.push(`os ${title}`);
      return true;
    },
    openUrl: (u) => void events.push(`open ${u}`),
    tr: (k) => k,
    log: (l) => void events.push(`log ${l}`),
  };
  const n = createNotices(deps);
  const flush = () => new Promise((r) => setTimeout(r, 0));
  return { n, time, events, held, state, flush, shown: () => events.filter((e) => !e.startsWith("log")) };
}

describe("notice dates", () => {
  it.each([
    ["2026-12-14", false, at(0, 0)],
    ["2026-12-14", true, at(23, 59, 59)],
    ["2026-12-14T09:30", true, at(9, 30)],
    ["2026-12-14T09:30:15", false, at(9, 30, 15)],
    ["2026-02-30", false, null],
    ["2026-12-14T24:00", false, null],
    ["14.12.2026", false, null],
    ["2026-12-14 09:30", false, null],
    [null, true, null],
  ])("%s (end of day %s)", (text, end, want) => {
    expect(parseDate(text, end)).toBe(want);
  });
});

describe("next showing time", () => {
  const none = { seen: {}, shownThisRun: new Set<string>(), profiles: [{ uuid: "U-1", name: "North" }] };
  it.each([
    ["at 9:00 before nine", { id: "a", at: ["9:00"] }, at(8, 50), at(9, 0)],
    ["at 9:00 after nine is tomorrow", { id: "a", at: ["9:00"] }, at(9, 30), at(9, 0, 0, 15)],
    ["earliest of several, bad times skipped", { id: "a", at: ["25:00", "x", "18:05", "12:00"] }, at(11, 0), at(12, 0)],
    ["no times: now", { id: "a" }, at(10, 0), at(10, 0)],
    ["future from is the base", { id: "a", from: "2026-12-15" }, at(10, 0), at(0, 0, 0, 15)],
    ["from with times counts from its day", { id: "a", from: "2026-12-15T10:00", at: ["9:00", "11:00"] }, at(10, 0), at(11, 0, 0, 15)],
    ["past until", { id: "a", until: "2026-12-13" }, at(0, 1), null],
    ["plain-date until holds all day", { id: "a", until: "2026-12-14" }, at(23, 59, 58), at(23, 59, 58)],
    ["bad until is no bound", { id: "a", until: "soon" }, at(10, 0), at(10, 0)],
    ["time after until", { id: "a", at: ["9:00"], until: "2026-12-14T08:59" }, at(8, 0), null],
    ["server by name, any case", { id: "a", servers: ["NORTH"] }, at(10, 0), at(10, 0)],
    ["server by uuid, any case", { id: "a", servers: ["u-1"] }, at(10, 0), at(10, 0)],
    ["no matching server", { id: "a", servers: ["Ash"] }, at(10, 0), null],
  ])("%s", (_, notice, now, want) => {
    expect(nextTime(notice, now, none)).toBe(want);
  });

  it.each([
    ["once", { id: "a" }, { a: { n: 1, day: "2026-01-01" } }, false, false],
    ["once, never seen", { id: "a", repeat: "once" }, {}, false, true],
    ["daily, seen yesterday", { id: "a", repeat: "daily" }, { a: { n: 3, day: "2026-12-13" } }, false, true],
    ["daily, seen today", { id: "a", repeat: "daily" }, { a: { n: 3, day: "2026-12-14" } }, false, false],
    ["always with times, shown this run", { id: "a", repeat: "always", at: ["12:00"] }, {}, true, true],
    ["always without times, shown this run", { id: "a", repeat: "always" }, {}, true, false],
    ["other repeat, seen before but not this run", { id: "a", repeat: "weekly" }, { a: { n: 9, day: "2026-12-14" } }, false, true],
    ["other repeat, shown this run", { id: "a", repeat: "weekly" }, {}, true, false],
  ])("due: %s", (_, notice, seen, ran, due) => {
    const s = { seen, shownThisRun: new Set(ran ? ["a"] : []), profiles: [] };
    expect(nextTime(notice, at(10, 0), s) !== null).toBe(due);
  });
});

describe("scheduling", () => {
  it("a 9:00 notice examined at 08:50 is shown at 09:00 plus its delay; at 09:30 nothing is scheduled", () => {
    const h = harness([{ id: "n", title: "Nine", at: ["9:00"], delaySeconds: 30 }]);
    h.n.schedule();
    expect(h.time.pending()).toEqual([at(9, 0, 30)]);
    h.time.advance(at(9, 0, 29) - at(8, 50));
    expect(h.shown()).toEqual([]);
    h.time.advance(1000);
    expect(h.shown()).toEqual(["toast info Nine"]);

    const late = harness([{ id: "n", title: "Nine", at: ["9:00"] }], new Date(at(9, 30)));
    late.n.schedule();
    expect(late.time.pending()).toEqual([]);
  });

  it.each([
    ["missing delay: 10 s", undefined, at(10, 0, 10)],
    ["negative delay: at once", -50, at(10, 0)],
    ["delay above an hour is cut to an hour, then too far to schedule", 7200, null],
    ["14 minutes ahead", 840, at(10, 14)],
    ["16 minutes ahead", 960, null],
  ])("delay %s", (_, delaySeconds, want) => {
    const h = harness([{ id: "d", title: "D", delaySeconds }], new Date(at(10, 0)));
    h.n.schedule();
    expect(h.time.pending()).toEqual(want === null ? [] : [want]);
  });

  it("keeps one timer per id, cancels the timers of vanished notices, needs an id and a title", () => {
    const h = harness([{ id: "a", title: "A", delaySeconds: 60 }, { id: "b", title: "B", delaySeconds: 60 }, { title: "no id" }, { id: "c" }]);
    h.n.schedule();
    h.n.schedule();
    expect(h.n.scheduled()).toEqual(["a", "b"]);
    h.state.notices = [{ id: "b", title: "B", delaySeconds: 60 }];
    h.n.schedule();
    expect(h.n.scheduled()).toEqual(["b"]);
    h.time.advance(120_000);
    expect(h.shown()).toEqual(["toast info B"]);
  });

  it("a daily notice shown today is not shown again after a reload", () => {
    const notice = { id: "day", title: "Daily", repeat: "daily", delaySeconds: 0 };
    const first = harness([notice], new Date(at(10, 0)));
    first.n.schedule();
    first.time.advance(1);
    expect(first.shown()).toEqual(["toast info Daily"]);
    expect(first.state.seen).toEqual({ day: { n: 1, day: "2026-12-14" } });

    const reload = harness([notice], new Date(at(18, 0)));
    reload.state.seen = first.state.seen;
    reload.n.schedule();
    expect(reload.time.pending()).toEqual([]);
    const tomorrow = harness([notice], new Date(at(0, 1, 0, 15)));
    tomorrow.state.seen = first.state.seen;
    tomorrow.n.schedule();
    tomorrow.time.advance(1);
    expect(tomorrow.state.seen.day).toEqual({ n: 2, day: "2026-12-15" });
  });

  it("a repeating notice whose timer fires early is not shown twice for one minute", () => {
    const h = harness([{ id: "r", title: "Rep", repeat: "always", at: ["9:00"], delaySeconds: 0 }]);
    h.n.schedule();
    // The timer fires when the wall clock still reads a little before the minute.
    h.state.lag = 200;
    h.time.advance(at(9, 0) - at(8, 50));
    expect(h.shown()).toEqual(["toast info Rep"]);
    expect(h.time.pending()).toEqual([]);
    h.state.lag = 0;
    h.time.advance(24 * 3600_000 - 15 * 60_000);
    expect(h.time.pending()).toEqual([]);
    h.n.schedule();
    expect(h.time.pending()).toEqual([at(9, 0, 0, 15)]);
  });

  it("shows nothing when signed out or no longer due, and sign-out clears the timers and the held queue", () => {
    const h = harness([{ id: "a", title: "A", delaySeconds: 60 }, { id: "b", title: "B", delaySeconds: 120 }], undefined, { front: false, os: "off" });
    h.n.schedule();
    h.time.advance(61_000);
    expect(h.held).toHaveLength(0); // the system notification is still being decided
    return h.flush().then(() => {
      expect(h.held).toHaveLength(1);
      h.n.clear();
      expect([h.held.length, h.time.pending()]).toEqual([0, []]);

      h.n.schedule();
      h.state.signedIn = false;
      h.time.advance(600_000);
      expect(h.shown()).toEqual([]);
    });
  });

  it("a sign-out while the system notification is being decided holds nothing back for the next player", async () => {
    const h = harness([{ id: "a", title: "A", delaySeconds: 0 }], undefined, { front: false, os: "fail" });
    h.n.schedule();
    h.time.advance(1);
    h.state.signedIn = false;
    h.n.clear();
    await h.flush();
    expect(h.held).toHaveLength(0);
  });
});

describe("a sign-out under way", () => {
  // The player confirmed; the farewell plays while still signed in, then the sign-in screen comes.
  // "a" is due as the sign-out begins; "b" comes later.
  it.each([
    ["shown in front", { front: true, os: "ok" as const }, true],
    ["held back for the next focus", { front: false, os: "off" as const }, true],
    ["still with the shell", { front: false, os: "fail" as const }, false],
  ])("a notice %s goes; none shows, and the waiting one comes after the next sign-in", async (_name, opts, settled) => {
    const h = harness([{ id: "a", title: "A", delaySeconds: 0 }, { id: "b", title: "B", delaySeconds: 30 }], undefined, opts);
    h.n.schedule();
    h.time.advance(1);
    if (settled) await h.flush();
    const before = h.events.length;
    h.n.close();
    await h.flush();
    h.held.splice(0).forEach((show) => show());
    h.n.schedule();
    h.time.advance(600_000);
    await h.flush();
    const after = h.events.slice(before);
    expect(after.filter((e) => !e.startsWith("drop"))).toEqual([]);
    // What "a" put on screen goes with the player.
    expect(after.filter((e) => e.startsWith("drop"))).toEqual(
      h.events.slice(0, before).flatMap((e, i) => (e.startsWith("toast") ? [`drop ${i + 1}`] : [])),
    );

    h.n.clear();
    h.n.reopen();
    h.state.front = true;
    h.n.schedule();
    h.time.advance(31_000);
    await h.flush();
    expect(h.shown().slice(-1)).toEqual(["toast info B"]);
  });
});

describe("showing", () => {
  it("toast kinds and the link action (http and https only)", () => {
    const h = harness(
      [
        { id: 1, title: "Alert", kind: "alert", url: "https://x.example/a", button: "Read" },
        { id: 2, title: "Warn", kind: "warn", text: "t", url: "http://x.example/b" },
        { id: 3, title: "Vote", kind: "vote", url: "javascript:alert(1)" },
        { id: 4, title: "Else", kind: "party" },
      ].map((n) => ({ ...n, delaySeconds: 0 })),
      new Date(at(10, 0)),
    );
    h.n.schedule();
    h.time.advance(1);
    expect(h.shown()).toEqual(["toast err Alert [Read]", "toast warn Warn / t [notice.more]", "toast warn Vote", "toast info Else"]);
    expect(h.events).toContain("log notice 1 shown (window)");
  });

  // {window, os, both, auto} × in front or not × system notifications allowed, switched off, failing.
  const NOW = "toast info N";
  it.each([
    ["window", true, "ok", [NOW], 0],
    ["window", false, "ok", [], 1],
    ["window", false, "off", [], 1],
    ["os", true, "ok", ["os N"], 0],
    ["os", false, "ok", ["os N"], 0],
    ["os", false, "off", [], 0],
    ["os", false, "fail", [], 0],
    ["both", true, "ok", [NOW, "os N"], 0],
    ["both", false, "ok", ["os N"], 1],
    ["both", false, "fail", [], 1],
    ["auto", true, "ok", [NOW], 0],
    ["auto", true, "off", [NOW], 0],
    ["auto", false, "ok", ["os N"], 0],
    ["auto", false, "off", [], 1],
    ["auto", false, "fail", [], 1],
    ["bogus", false, "ok", ["os N"], 0],
  ] as const)("where %s, in front %s, system %s", async (where, front, os, shown, held) => {
    const h = harness([{ id: "w", title: "N", where, delaySeconds: 0 }], new Date(at(10, 0)), { front, os });
    h.n.schedule();
    h.time.advance(1);
    await h.flush();
    expect([h.shown(), h.held.length]).toEqual([shown, held]);
    for (const show of h.held.splice(0)) show();
    expect(h.shown().filter((e) => e === NOW)).toHaveLength(held || (shown as readonly string[]).includes(NOW) ? 1 : 0);
  });
});
