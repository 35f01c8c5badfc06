import { describe, expect, it } from "vitest";
import type { GameRun } from "../game/types";
import type { ClientState, ServerState } from "../servers/status";
import {
  cardClasses, clickChooses, dblOpens, details, dlPct, fillHeight, mainAction, marks, say, spokenLabel, statusLine,
  type ActionInput, type Fmt,
} from "./card";
import { tickPlan } from "./ticker";

// Keys stand for themselves, with their parameters appended, so a wrong key or parameter shows.
const tr = (key: string, params?: Record<string, unknown>) => (params ? `${key}${JSON.stringify(params)}` : key);

const runOf = (over: Partial<GameRun>): GameRun => ({
  uuid: "me", kind: "play", state: "launch", phase: "", stage: "", lines: [], step: 0, failAt: -1, total: 0, done: 0, speed: 0,
  startedAt: 0, endedAt: 0, exitCode: null, logOpen: false, armed: false, hint: null, failFile: "", ...over,
});

describe("the main action", () => {
  const input = (over: Partial<ActionInput>): ActionInput => ({
    uuid: "me", run: null, client: "ready", offline: false, busy: null, size: "", updSize: "", cancellable: false, ...over,
  });
  type Row = [string, Partial<ActionInput>, { label: string; act: string | null; kind?: string; spoken?: string; part?: string; partAct?: string; disabled?: boolean; title?: string; sub?: string; clock?: boolean }];
  const rows: Row[] = [
    ["armed launch", { run: runOf({ armed: true }), client: "launch", cancellable: true }, { label: "card.sure", act: "armCancel", kind: "danger", spoken: "card.cancelSure" }],
    ["cancellable launch", { run: runOf({}), client: "launch", cancellable: true }, { label: "card.launch", act: null, part: "card.cancel", partAct: "armCancel", spoken: undefined }],
    ["launch past cancelling", { run: runOf({ phase: "STARTING" }), client: "launch" }, { label: "card.launching", act: null }],
    ["armed running game", { run: runOf({ state: "run", armed: true }), client: "run" }, { label: "card.sure", act: "armStop", kind: "danger", spoken: "card.stopSure" }],
    ["window awaited", { run: runOf({ state: "run", opening: true }), client: "run" }, { label: "card.opening", act: null, part: "card.stopShort", partAct: "armStop", clock: false }],
    ["game running", { run: runOf({ state: "run" }), client: "run" }, { label: "card.inGame", act: null, part: "card.stopShort", partAct: "armStop", clock: true }],
    ["crash", { run: runOf({ state: "crash" }), client: "crash" }, { label: "card.again", act: "play" }],
    ["failed launch", { run: runOf({ state: "fail" }), client: "fail" }, { label: "card.retryLaunch", act: "play" }],
    ["download", { run: runOf({ kind: "install", state: "dl", done: 42, total: 100 }), client: "dl" }, { label: 'card.dlBtn{"pct":42}', act: null, part: "card.cancel", partAct: "cancelDownload" }],
    ["download without a total", { run: runOf({ kind: "install", state: "dl", done: 42 }), client: "dl" }, { label: 'card.dlBtn{"pct":0}', act: null, part: "card.cancel" }],
    ["install error", { client: "err" }, { label: "card.retry", act: "install" }],
    ["not installed with a size", { client: "none", size: "1,2 GB" }, { label: "card.install", act: "install", sub: 'card.installSize{"size":"1,2 GB"}' }],
    ["not installed, size unknown", { client: "none" }, { label: "card.install", act: "install", sub: "" }],
    ["update", { client: "upd", updSize: "≈35 MB" }, { label: "card.update", act: "install", sub: 'card.updateSize{"size":"≈35 MB"}' }],
    ["ready", {}, { label: "card.play", act: "play", disabled: false }],
    ["play while another runs", { run: runOf({ uuid: "other", state: "run" }), busy: "Busy: Ash" }, { label: "card.play", act: "play", disabled: true, title: "Busy: Ash" }],
    ["install while another downloads", { run: runOf({ uuid: "other", kind: "install", state: "dl" }), client: "none", busy: "DL Ash" }, { label: "card.install", act: "install", disabled: true, title: "DL Ash" }],
    ["retry while another runs", { client: "err", busy: "Busy" }, { label: "card.retry", act: "install", disabled: true, title: "Busy" }],
    ["install offline", { client: "none", offline: true }, { label: "card.install", act: "install", disabled: true, title: "card.offlineNoDl" }],
    ["update offline", { client: "upd", offline: true }, { label: "card.update", act: "install", disabled: true, title: "card.offlineNoDl" }],
    ["busy wins over offline", { client: "upd", offline: true, busy: "Busy" }, { label: "card.update", act: "install", disabled: true, title: "Busy" }],
    ["play offline stays enabled", { offline: true }, { label: "card.play", act: "play", disabled: false }],
    ["another's crash leaves play free", { run: runOf({ uuid: "other", state: "crash" }) }, { label: "card.play", act: "play", disabled: false }],
  ];
  it.each(rows)("%s", (_name, over, want) => {
    const a = mainAction(input(over));
    expect(say(a.label, tr)).toBe(want.label);
    expect(a.act).toBe(want.act);
    if (want.kind) expect(a.kind).toBe(want.kind);
    if ("spoken" in want) expect(a.spoken ? say(a.spoken, tr) : undefined).toBe(want.spoken);
    if (want.part) {
      expect(a.part && say(a.part.label, tr)).toBe(want.part);
      if (want.partAct) expect(a.part?.act).toBe(want.partAct);
    } else expect(a.part).toBeNull();
    if (want.disabled !== undefined) expect(a.disabled).toBe(want.disabled);
    if (want.title !== undefined) expect(a.title && say(a.title, tr)).toBe(want.title);
    if (want.sub !== undefined) expect(a.sub ? say(a.sub, tr) : "").toBe(want.sub);
    if (want.clock !== undefined) expect(a.clock).toBe(want.clock);
  });

  it("speaks the download cancel with its percent", () => {
    const a = mainAction(input({ run: runOf({ kind: "install", state: "dl", done: 999, total: 1000 }), client: "dl" }));
    expect(a.part && say(a.part.spoken, tr)).toBe('card.cancelDl{"pct":99}');
  });
});

describe("the status line", () => {
  const rows: Array<[ServerState, boolean, unknown, string, string, string]> = [
    ["none", false, undefined, "—", "card.noServer", ""],
    ["none", true, undefined, "card.noLink", "card.noLink", ""],
    ["wait", false, undefined, "…", "…", ""],
    ["restart", false, undefined, "card.restart", "card.restart", "warn"],
    ["maint", false, undefined, "card.maint", "card.maint", "warn"],
    ["off", false, "off", "card.offline", "card.offline", "bad"],
    ["on", false, { online: 12, max: 100 }, "12/100", "12/100", "on"],
    ["on", false, { online: "x" }, "0/0", "0/0", "on"],
  ];
  it.each(rows)("%s (offline %s)", (state, offline, ping, text, spoken, tone) => {
    const s = statusLine(state, offline, ping);
    expect([say(s.text, tr), say(s.spoken, tr), s.tone, s.numbers]).toEqual([text, spoken, tone, state === "on"]);
  });
});

describe("the marks", () => {
  it("follow the idle pattern seeded by the uuid's first character", () => {
    // "a" is 97: entries (97, 104, 111, 118, 125) mod 5 = 2, 4, 1, 3, 0.
    expect(marks(null, "abc")).toEqual(["", "on", "on", "off", "on"]);
    // "0" is 48: 3, 0, 2, 4, 1.
    expect(marks(null, "0")).toEqual(["off", "on", "", "on", "on"]);
  });
  it.each([
    ["crash", runOf({ state: "crash", step: 2 }), ["dead", "dead", "dead", "dead", "dead"]],
    ["run", runOf({ state: "run", step: 5 }), ["on", "on", "on", "on", "on"]],
    ["launch at step 2", runOf({ step: 2 }), ["gold", "gold", "", "", ""]],
    ["failure at 3", runOf({ state: "fail", step: 3, failAt: 3 }), ["gold", "gold", "gold", "dead", ""]],
  ] as const)("of a play run: %s", (_n, run, want) => {
    expect(marks(run, "abc")).toEqual(want);
  });
});

describe("download figures", () => {
  it.each([
    [0, 100, 200, 0, 1],
    [42, 100, 200, 42, 84],
    [999, 1000, 200, 99, 200],
    [1000, 1000, 200, 99, 200],
    [1, 1e9, 200, 0, 1],
    [50, 0, 200, 0, 0],
    [50, Number.NaN, 200, 0, 0],
  ])("done %s of %s", (done, total, height, pct, fill) => {
    expect(dlPct(done, total)).toBe(pct);
    const h = fillHeight(done, total, height);
    expect(h).toBe(fill);
    expect(Number.isNaN(h)).toBe(false);
  });
});

describe("the spoken label", () => {
  const on = statusLine("on", false, { online: 3, max: 50 });
  it.each([
    ["ready", on, "ready", "Ash, 3/50"],
    ["not installed", on, "none", "Ash, 3/50, card.notInstalled"],
    ["update", on, "upd", "Ash, 3/50, card.updAvail"],
    ["download", on, "dl", 'Ash, 3/50, card.dl{"pct":42}'],
    ["running", on, "run", "Ash, 3/50, card.running"],
    ["error", on, "err", "Ash, 3/50, card.dlErr"],
    ["no server", statusLine("none", false, undefined), "ready", "Ash, card.noServer"],
  ] as const)("%s", (_n, status, client, want) => {
    expect(spokenLabel("Ash", status, client as ClientState, 42, tr)).toBe(want);
  });
});

describe("details", () => {
  const f: Fmt = {
    toMb: (b) => Math.round(b / 1048576),
    formatSpeed: (s) => `${s}B/s`,
    formatEta: (left, s) => `${left / s}s`,
    formatDate: (v) => `D(${String(v)})`,
    rankText: (r) => r.rank ?? "",
    rankStyle: (css) => (css ? `background:${String(css)}` : ""),
    wipeText: (d) => (d === "soon" ? { text: "wipe in 3", soon: true } : d ? { text: "wipe was", soon: false } : null),
  };
  const MB = 1048576;
  it("shows the download's phase, stage, megabytes, speed and time left", () => {
    const run = runOf({ kind: "install", state: "dl", phase: "ASSETS", stage: "diff", done: 3 * MB, total: 8 * MB, speed: MB });
    expect(details({ version: "1.20", client: "dl", run, stats: null, error: "" }, f, tr).map((d) => say(d.text, tr))).toEqual([
      `phase.ASSETS: stage.diff 3 card.of{"total":8} · ${MB}B/s · card.left{"eta":"5s"}`,
    ]);
    const bare = runOf({ kind: "install", state: "dl" });
    expect(say(details({ version: "", client: "dl", run: bare, stats: null, error: "" }, f, tr)[0].text, tr)).toBe("phase.CLIENT: stage.download");
  });
  it("lists version, rank, hours, last join and the wipe, warning when it is soon", () => {
    const stats = { rank: "VIP", rankBg: "#ff0000", playTime: 5400, lastJoin: 1700000000, wipeDate: "soon" };
    const got = details({ version: "1.20", client: "ready", run: null, stats, error: "" }, f, tr);
    expect(got.map((d) => [say(d.text, tr), d.cls])).toEqual([
      ["1.20", "ver"], ["VIP", "rank"], ['card.hours{"n":2}', ""], ['card.seen{"date":"D(1700000000)"}', ""], ["wipe in 3", "warn"],
    ]);
    expect(got.every((d) => d.detail)).toBe(true);
    expect(got[1].style).toBe("background:#ff0000");
    // No time played yet is still a figure; statistics without one show no hours line.
    const hours = (playTime: unknown) =>
      details({ version: "", client: "ready", run: null, stats: { playTime }, error: "" }, f, tr).map((d) => say(d.text, tr));
    expect(hours(0)).toEqual(['card.hours{"n":0}']);
    expect(hours(undefined)).toEqual([]);
    expect(hours("bad")).toEqual([]);
  });
  it("says a failed install with its error, and a missing client, apart from the details", () => {
    // Only the version among these waits for the pointer; the rest always shows.
    const lines = (client: ClientState, error = "") =>
      details({ version: "1.20", client, run: null, stats: { playTime: 10 }, error }, f, tr).map((d) => [say(d.text, tr), !!d.detail]);
    expect(lines("err", "disk full")).toEqual([["1.20", true], ["card.fileFailed", false], ["disk full", false]]);
    expect(lines("none")).toEqual([["1.20", true], ["card.notInstalled", false]]);
    const dl = details({ version: "1.20", client: "dl", run: runOf({ kind: "install", state: "dl" }), stats: null, error: "" }, f, tr);
    expect(dl.map((d) => !!d.detail)).toEqual([false]);
  });
});

describe("classes and clicks", () => {
  it("names the server and client states and the flags that hold", () => {
    expect(cardClasses({ server: "on", client: "crash", selected: true, favourite: false, hold: true, play: runOf({ state: "crash" }) })).toBe(
      "srv-on cl-crash selected hold game crashed",
    );
    expect(cardClasses({ server: "maint", client: "ready", selected: false, favourite: true, hold: false, play: null })).toBe("srv-maint cl-ready favourite");
  });
  it("chooses unless on a control or its play run is on; double click needs no window or confirmation", () => {
    expect(clickChooses(false, null)).toBe(true);
    expect(clickChooses(true, null)).toBe(false);
    expect(clickChooses(false, runOf({ state: "run" }))).toBe(false);
    expect(dblOpens(false, false, false)).toBe(true);
    expect(dblOpens(false, true, false)).toBe(false);
    expect(dblOpens(false, false, true)).toBe(false);
    expect(dblOpens(true, false, false)).toBe(false);
  });
});

describe("the ticker's plan", () => {
  it.each([
    ["12/100", "13/100", false, { how: "slide", from: "below" }],
    ["12/100", "12/200", false, { how: "slide", from: "below" }],
    ["12/100", "9/100", false, { how: "slide", from: "above" }],
    ["…", "12/100", false, { how: "fade" }],
    ["12/100", "Offline", false, { how: "fade" }],
    ["12/100", "13/100", true, { how: "none" }],
    ["5/10", "5/10", false, { how: "none" }],
  ])("%s → %s (reduced %s)", (a, b, reduced, want) => {
    expect(tickPlan(a, b, reduced)).toEqual(want);
  });
});
