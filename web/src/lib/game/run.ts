// Installing, launching and following a game client: the one `GameRun` in `app.game`, the core's
// progress pushes turned into lines and byte counts, the game's output, the wait for its window,
// the step after the launch and the way the game ended. Every timer compares the run it was made
// for with the current one before it acts, so a late timer of an old run does nothing.
import type { Profile } from "../protocol";
import { clock, gb } from "../design/format";
import { diagnoseCrash, launchHint, supportCode } from "../telemetry/crash";
import { createGameLog, LOG_SHOWN } from "./log";
import { createReports } from "./reports";
import type { GameDeps, GameRun, RunKind, RunLine, WaitResult } from "./types";

export const ARM_MS = 3000;
export const CANCEL_GUARD_MS = 1500;
export const CANCEL_TERMINATE_MS = 60_000;
export const WAIT_MS = 90_000;
export const LOG_REFRESH_MS = 500;
export const SPEED_MS = 500;
const SEARCH_OS = new Set(["windows", "linux"]);
const LOG_MARKERS = /LWJGL Version:|Backend library: LWJGL|ImmediateWindowProvider/;

const message = (e: unknown): string => (e instanceof Error ? e.message : String(e));

export function newRun(uuid: string, kind: RunKind): GameRun {
  return {
    uuid, kind, state: kind === "install" ? "dl" : "launch", phase: "", stage: "", lines: [], step: 0, failAt: -1,
    total: 0, done: 0, speed: 0, startedAt: 0, endedAt: 0, exitCode: null, logOpen: false, armed: false, hint: null, failFile: "",
  };
}

export function createGame(deps: GameDeps) {
  const { app, tr } = deps;
  const log = createGameLog();
  let sample = { time: 0, bytes: 0 };
  let lastCancel: { uuid: string; time: number } | null = null;
  let wait: { listening: boolean; finish: (r: WaitResult) => void } | null = null;
  let waitDone: Promise<WaitResult> | null = null;
  let hidden = false;
  let pendingOffer: { uuid: string; run: () => void } | null = null;
  let logTimer: (() => void) | null = null;
  let lastBar: string | null = null;

  const run = (): GameRun | null => app.game as GameRun | null;
  const setRun = (g: GameRun | null) => (app.game = g as unknown as Record<string, unknown> | null);
  const profile = (uuid: string): Profile | undefined => app.profiles.find((p) => p.uuid === uuid);
  const nameOf = (uuid: string) => profile(uuid)?.name ?? uuid;
  const holds = (g: GameRun | null) => g !== null && (g.state === "dl" || g.state === "launch" || g.state === "run");
  const client = (g: GameRun) => ({ client: nameOf(g.uuid), clientUuid: g.uuid, session: g.session ?? null });
  const reports = createReports({ deps, log, run, client });
  const note = (line: string) => deps.log?.(`game: ${line}`);

  function busyText(): string | null {
    const g = run();
    if (!g) return null;
    const name = nameOf(g.uuid);
    if (g.state === "dl") return tr("busy.download", { name });
    if (g.state === "launch" || g.state === "run") return tr("busy.game", { name });
    return null;
  }

  function refreshLog(): void {
    logTimer?.();
    logTimer = null;
    app.log = log.tail(LOG_SHOWN);
  }

  function resetLog(): void {
    logTimer?.();
    logTimer = null;
    log.reset();
    app.log = "";
  }

  function addLine(g: GameRun, text: string): void {
    const last = g.lines[g.lines.length - 1];
    if (last?.cls === "now") last.cls = "ok";
    g.lines.push({ cls: "now", text });
    g.step = Math.min(5, g.lines.length - 1);
  }

  function failView(g: GameRun, text: string, hintKey: string): void {
    g.state = "fail";
    g.failAt = Math.min(4, Math.max(0, g.lines.length - 1));
    g.step = Math.min(g.step, g.failAt);
    const last = g.lines[g.lines.length - 1];
    if (last) last.cls = "bad";
    g.lines.push({ cls: "", text: g.failFile ? `${g.failFile}, ${text}` : text });
    g.lines.push({ cls: "hint", text: tr(hintKey) });
  }

  /**
   * The install gate. When the folder choice restarts the core, the choice calls `again` with the
   * server found anew, so the press that asked goes on as the same operation (a play stays a play).
   */
  async function gate(p: Profile, again: (p: Profile) => unknown): Promise<boolean> {
    if (p.installed || deps.reinstalling(p.uuid)) return true;
    const ok = await deps.ensureFolder(p, again);
    return ok && !holds(run());
  }

  async function install(p: Profile): Promise<boolean> {
    const cur = run();
    if (cur && cur.state !== "fail" && cur.state !== "crash") {
      deps.toast("warn", busyText() ?? "");
      return false;
    }
    if (!(await gate(p, (q) => void install(q)))) return false;
    delete app.clientErr[p.uuid];
    resetLog();
    sample = { time: 0, bytes: 0 };
    setRun(newRun(p.uuid, "install"));
    note(`install ${p.name}`);
    const print = app.prints[p.uuid];
    const update = app.updates[p.uuid] !== undefined;
    const started = deps.now();
    const wasInstalled = Boolean(p.installed);
    const reinstall = deps.reinstalling(p.uuid);
    if (update) await deps.backupBeforeUpdate(p);
    const name = p.name;
    try {
      await deps.request("install", { uuid: p.uuid });
    } catch (e) {
      const error = message(e);
      const g = run();
      deps.record(error === "cancelled" ? "install.cancel" : "install.fail", {
        error, ms: deps.now() - started, done: g?.done ?? 0, total: g?.total ?? 0, phase: g?.phase ?? "", file: g?.failFile || null, update,
      }, { client: name, clientUuid: p.uuid });
      setRun(null);
      note(`install of ${name} ended: ${error}`);
      if (error === "cancelled") {
        deps.toast("warn", tr("install.cancelled"), name);
      } else {
        const text = deps.errorText(error);
        app.clientErr[p.uuid] = text;
        deps.toast("err", tr("install.failed"), `${name}: ${text}`, { label: tr("client.retry"), kind: "go", run: () => void install(p) });
      }
      return false;
    }
    const g = run();
    deps.record("install.ok", { ms: deps.now() - started, bytes: g && g.total ? g.total : null, update }, { client: name, clientUuid: p.uuid });
    deps.cuePet("note");
    setRun(null);
    note(`installed ${name}${g && g.total ? `, ${g.done} of ${g.total} bytes` : ""}`);
    app.profiles = app.profiles.map((x) => (x.uuid === p.uuid ? { ...x, installed: true } : x));
    if (print) deps.acceptPrint(p.uuid, print);
    deps.toast("info", tr(update ? "install.updated" : "install.done"), name);
    if (!deps.inFront()) {
      deps.notify("download", tr(update ? "notify.updatedTitle" : "notify.dlTitle", { name }), tr("notify.dlText"), `halvoren://open/${p.uuid}`);
    }
    deps.refreshProfiles(true);
    if (!wasInstalled && !reinstall) deps.offerRestore(p);
    return true;
  }

  async function play(p: Profile): Promise<void> {
    const cur = run();
    if (cur && cur.uuid !== p.uuid && holds(cur)) {
      deps.toast("warn", busyText() ?? "");
      return;
    }
    if (cur && cur.uuid === p.uuid && holds(cur)) return;
    if (lastCancel && deps.now() - lastCancel.time < CANCEL_GUARD_MS) return;
    if (!(await gate(p, (q) => void play(q)))) return;
    deps.choose(p);
    delete app.clientErr[p.uuid];
    const logOpen = cur?.uuid === p.uuid && cur.logOpen;
    resetLog();
    if (app.updates[p.uuid] !== undefined) await deps.backupBeforeUpdate(p);
    const g = newRun(p.uuid, "play");
    g.session = deps.newUuid();
    g.logOpen = logOpen;
    pendingOffer = p.installed ? null : { uuid: p.uuid, run: () => deps.offerRestore(p) };
    addLine(g, `${tr("phase.prepare")}: ${tr("stage.checkJava")}`);
    setRun(g);
    note(`launch ${p.name}`);
    try {
      await deps.request("play", { uuid: p.uuid });
    } catch (e) {
      const now = run();
      if (!now || now.uuid !== p.uuid || now.session !== g.session) return;
      const error = message(e);
      note(`launch of ${p.name} ended: ${error}`);
      if (error === "cancelled") {
        setRun(null);
        deps.toast("warn", tr("game.launchCancelled"), p.name);
        return;
      }
      const hint = launchHint(error, now.phase);
      deps.record("game.launch.fail", { error, phase: now.phase, stage: now.stage, file: now.failFile || null, hint }, client(now));
      failView(now, deps.errorText(error), hint);
      if (!deps.inFront()) deps.notify("crash", tr("notify.crashTitle", { name: p.name }), tr("notify.failText"));
    }
  }

  // Each arming has its own number: a timer clears `armed` only while its own arming holds, so the
  // timer of an earlier press pair never disarms a later first press.
  let arming = 0;

  function disarm(g: GameRun): void {
    arming += 1;
    g.armed = false;
  }

  function arm(g: GameRun): boolean {
    if (g.armed) {
      disarm(g);
      return true;
    }
    g.armed = true;
    const mine = ++arming;
    deps.after(ARM_MS, () => {
      const now = run();
      if (mine === arming && now && now.uuid === g.uuid && now.kind === g.kind && now.session === g.session) now.armed = false;
    });
    return false;
  }

  const canCancelLaunch = (g: GameRun | null = run()) => g !== null && g.kind === "play" && g.state === "launch" && g.phase !== "STARTING";

  function armCancel(): void {
    const g = run();
    if (!g || !canCancelLaunch(g) || !arm(g)) return;
    lastCancel = { uuid: g.uuid, time: deps.now() };
    deps.request("cancel", {}).catch(() => {});
  }

  function armStop(): void {
    const g = run();
    if (!g || g.state !== "run" || !arm(g)) return;
    g.stopping = true;
    deps.request("terminate", {}).catch(() => {});
  }

  function cancelDownload(): void {
    if (run()?.state === "dl") deps.request("cancel", {}).catch(() => {});
  }

  /**
   * The game panel's back button: a run that failed or crashed is dropped; any other run goes on
   * (its end, crash view and report still need it) and only the panel closes.
   */
  function dropGame(): void {
    const g = run();
    if (!g) return;
    if (g.state === "fail" || g.state === "crash") setRun(null);
    else g.panelClosed = true;
  }

  function toggleLog(open?: boolean): void {
    const g = run();
    if (!g) return;
    g.logOpen = open ?? !g.logOpen;
    if (g.logOpen) refreshLog();
  }

  async function copyLog(): Promise<void> {
    try {
      await deps.copy(log.lines.join("\n"));
      deps.toast("info", tr("game.logCopied"));
    } catch {
      deps.toast("err", tr("game.logCopyFailed"));
    }
  }

  // --- pushes of the core ---

  function onPhase(d: { phase: string }): void {
    const g = run();
    if (!g) return;
    if (g.kind === "play" && d.phase === "STARTING" && app.prints[g.uuid]) deps.acceptPrint(g.uuid, app.prints[g.uuid]);
    g.phase = d.phase;
    g.stage = "";
    if (g.kind !== "install") addLine(g, tr(`phase.${d.phase}`));
  }

  function onStage(d: { stage: string }): void {
    const g = run();
    if (!g) return;
    g.stage = d.stage;
    const last = g.lines[g.lines.length - 1];
    if (g.kind === "play" && g.phase && last?.cls === "now") last.text = `${tr(`phase.${g.phase}`)}: ${tr(`stage.${d.stage}`)}`;
  }

  function onProgress(d: { current: number; total: number }): void {
    if (app.moving !== null) app.moving = d.total > 0 ? Math.min(1, Math.max(0, d.current / d.total)) : 0;
    const g = run();
    if (!g) return;
    const now = deps.now();
    if (now - sample.time > SPEED_MS) {
      if (sample.time > 0) g.speed = Math.max(0, ((d.current - sample.bytes) * 1000) / (now - sample.time));
      sample = { time: now, bytes: d.current };
    }
    g.total = d.total;
    g.done = d.current;
  }

  function onDownloadFailed(d: { file: string; error: string }): void {
    const g = run();
    if (!g) return;
    g.failFile = d.file;
    if (g.kind === "install") deps.toast("err", tr("game.fileFailed"), `${d.file}: ${d.error}`);
  }

  function onOutput(d: { text: string }): void {
    const text = String(d.text ?? "");
    log.append(text);
    if (wait?.listening && LOG_MARKERS.test(text)) wait.finish("log");
    if (!logTimer) logTimer = deps.after(LOG_REFRESH_MS, () => refreshLog());
  }

  // --- the game's window ---

  function startWait(pid: number | undefined): Promise<WaitResult> {
    wait?.finish("gone");
    let resolve!: (r: WaitResult) => void;
    const done = new Promise<WaitResult>((r) => (resolve = r));
    let over = false;
    let stopTimer: () => void = () => {};
    const me = {
      listening: false,
      finish(r: WaitResult) {
        if (over) return;
        over = true;
        stopTimer();
        if (wait === me) wait = null;
        if (r !== "window") deps.gameWindowCancel().catch(() => {});
        resolve(r);
      },
    };
    wait = me;
    stopTimer = deps.after(WAIT_MS, () => me.finish("timeout"));
    // The shell searches by process on Windows and, through X11, on Linux; elsewhere (or when it
    // says the search is unsupported) the game's own log tells when its window is up.
    if (pid && SEARCH_OS.has(deps.os())) {
      deps.gameWindow(pid, WAIT_MS).then(
        (r) => {
          if (r === "found") me.finish("window");
          else if (r === "unsupported") me.listening = true;
        },
        () => (me.listening = true),
      );
    } else {
      me.listening = true;
    }
    waitDone = done;
    return done;
  }

  function choice(): string {
    return deps.afterChoice() || "tray";
  }

  async function afterLaunch(): Promise<void> {
    const g = run();
    if (!g || g.state !== "run") return;
    const c = choice();
    note(`after launch: ${c}`);
    if (c === "tray") {
      hidden = true;
      await deps.toTray().catch(() => deps.minimize().catch(() => {}));
    } else if (c === "minimize") {
      hidden = true;
      await deps.minimize().catch(() => {});
    } else if (c === "close") {
      if (profile(g.uuid)?.mode === "BRIDGE") await deps.quitApp().catch(() => {});
    }
  }

  function onStarted(d: { java?: string; xmx?: number; autoRam?: boolean; pid?: number }): void {
    const g = run();
    if (g) Object.assign(g, { java: d.java, xmx: d.xmx, autoRam: d.autoRam });
    const launching = g !== null && g.kind === "play" && g.state === "launch";
    if (lastCancel && deps.now() - lastCancel.time < CANCEL_TERMINATE_MS && !launching) {
      deps.request("terminate", {}).catch(() => {});
      return;
    }
    if (!g) return;
    const last = g.lines[g.lines.length - 1];
    if (last) Object.assign(last, { cls: "good", text: tr("game.started") });
    else g.lines.push({ cls: "good", text: tr("game.started") });
    const p = profile(g.uuid);
    const ram = deps.ramShown(g.uuid);
    const mem = ram === null ? "" : ram > 0 ? gb(ram) : tr("ram.autoShort");
    const parts = [String(p?.version ?? ""), d.java ? `Java ${d.java}` : "", mem].filter((s) => s);
    g.lines.push({ cls: "", text: parts.join(", ") });
    // A cancel press armed during the launch does not carry over to the stop of the running game.
    disarm(g);
    Object.assign(g, { state: "run", step: 5, startedAt: deps.now(), opening: true });
    note(`started ${nameOf(g.uuid)}${d.pid ? `, pid ${d.pid}` : ""}`);
    deps.record("game.start", { java: d.java, xmx: d.xmx, autoRam: d.autoRam, version: p?.version, mode: p?.mode, after: choice(), pid: d.pid }, client(g));
    g.lines.push({ cls: "now", text: tr("game.opening") });
    const opening = g.lines[g.lines.length - 1];
    void startWait(d.pid).then((how) => {
      const now = run();
      if (how === "gone" || !now || now.session !== g.session) return;
      deps.record("game.window", { ms: deps.now() - now.startedAt, how }, client(now));
      note(`window ${how === "window" ? "found" : how === "log" ? "told by the log" : "not seen in time"}`);
      now.opening = false;
      const line = now.lines.find((l) => l === opening || l.text === opening.text);
      if (line) Object.assign(line, how === "timeout" ? { cls: "", text: tr("game.openSlow") } : { cls: "good", text: tr("game.opened") });
      deps.after(how === "log" ? 1500 : 500, () => void afterLaunch());
    });
  }

  function onLaunched(): void {
    if (choice() !== "close") return;
    const quit = async () => {
      await deps.request("quit", {}).catch(() => {});
      await deps.quitApp().catch(() => {});
    };
    const waiting = waitDone;
    if (!waiting) return void quit();
    void waiting.then((r) => {
      if (r !== "gone") deps.after(500, () => void quit());
    });
  }

  function onFinished(code: number | null): void {
    wait?.finish("gone");
    waitDone = null;
    const g = run();
    if (g) g.opening = false;
    refreshLog();
    deps.loadStats();
    deps.after(3000, () => deps.checkClientUpdates());
    if (hidden) {
      hidden = false;
      deps.showWindow().catch(() => {});
    }
    if (pendingOffer && g && pendingOffer.uuid === g.uuid) {
      const offer = pendingOffer;
      pendingOffer = null;
      deps.after(1500, () => offer.run());
    }
    if (!g || g.kind !== "play") return;
    g.exitCode = code;
    g.endedAt = deps.now();
    const seconds = g.startedAt ? Math.floor((g.endedAt - g.startedAt) / 1000) : 0;
    const started = g.startedAt > 0;
    const crashed = code !== null && code !== 0 && !g.stopping;
    reports.flush(crashed);
    if (g.state === "launch") {
      note(`${nameOf(g.uuid)} ended before it started, code ${code ?? "?"}`);
      deps.record("game.launch.fail", { error: `exit code ${code ?? "?"}`, code, phase: g.phase, hint: "fail.hint.java" }, client(g));
      failView(g, tr("game.exitCode", { code }), "fail.hint.java");
      if (!deps.inFront()) deps.notify("crash", tr("notify.crashTitle", { name: nameOf(g.uuid) }), tr("notify.failText"));
      return;
    }
    note(`finished ${nameOf(g.uuid)}, code ${code ?? "?"}`);
    const summary = reports.summary();
    if (crashed) {
      crash(g, code as number, seconds, started, summary);
      return;
    }
    const stopped = code !== null && code !== 0 && g.stopping;
    deps.record("game.end", { code, outcome: stopped ? "stopped" : "ok", seconds, started, ...summary }, client(g));
    setRun(null);
    deps.toast("info", tr("game.closed"), tr("game.session", { time: clock(seconds), name: nameOf(g.uuid) }));
  }

  function crash(g: GameRun, code: number, seconds: number, started: boolean, summary: Record<string, unknown>): void {
    const from = reports.mark();
    const window = log.slice(from);
    const found = diagnoseCrash(window, code);
    const offset = log.kept(from);
    g.hint = found ? { id: found.id, action: found.action, line: found.line < 0 ? -1 : found.line + offset } : null;
    const id = deps.newUuid();
    g.state = "crash";
    g.armed = false;
    g.crashCode = supportCode(id);
    const min = Math.max(1, Math.round(seconds / 60));
    g.lines = [
      { cls: "bad", text: tr("game.crashed", { code }) },
      { cls: "", text: tr("game.after", { min }) },
      { cls: "", text: tr("game.crashCode", { code: g.crashCode }) },
    ] as RunLine[];
    g.logOpen = true;
    note(`crashed ${nameOf(g.uuid)}, code ${code}, ${g.hint ? `diagnosis ${g.hint.id}` : "no diagnosis"}, support code ${g.crashCode}`);
    const line = g.hint && g.hint.line >= 0 ? (log.lines[g.hint.line] ?? "").slice(0, 300) : null;
    const data = { code, seconds, started, hint: g.hint?.id ?? null, line, java: g.java, xmx: g.xmx, codeShown: g.crashCode };
    const end = () =>
      deps.record("game.end", { code, outcome: "crash", seconds, started, ...summary, crash: id, hint: g.hint?.id ?? null }, client(g));
    deps
      .request("crash.collect", { uuid: g.uuid, since: g.startedAt, output: deps.redact(log.tail(LOG_SHOWN)), skip: reports.sent() })
      .then(
        (r) => deps.record("game.crash", { ...data, bundle: true, files: r?.files, size: r?.size }, { ...client(g), id }, r?.data ?? null),
        (e) => deps.record("game.crash", { ...data, bundle: false, collectError: message(e) }, { ...client(g), id }),
      )
      .then(end);
    if (!deps.inFront()) deps.notify("crash", tr("notify.crashTitle", { name: nameOf(g.uuid) }), tr("notify.crashText", { code }));
  }

  function onGame(d: { state: string; pid?: number; java?: string; xmx?: number; autoRam?: boolean; file?: string; code?: number | null }): void {
    if (d.state === "started") onStarted(d);
    else if (d.state === "launched") onLaunched();
    else if (d.state === "crashReport" && d.file) reports.arrive(d.file);
    else if (d.state === "finished") onFinished(typeof d.code === "number" ? d.code : null);
  }

  function syncTaskbar(): void {
    const g = run();
    let bar = "none";
    let pct: number | null = null;
    if (g && g.total > 0 && g.done < g.total && ((g.kind === "install" && g.state === "dl") || (g.kind === "play" && g.state === "launch"))) {
      bar = "normal";
      pct = Math.max(1, Math.floor((g.done / g.total) * 100));
    }
    const key = `${bar}:${pct}`;
    if (key === lastBar) return;
    lastBar = key;
    deps.winProgress(bar, pct).catch(() => {});
  }

  return {
    install, play, cancelDownload, canCancelLaunch, armCancel, armStop, dropGame, toggleLog, copyLog,
    logLinesNow: () => [...log.lines], busyText, syncTaskbar,
    windowHidden: () => void (hidden = true),
    onPhase, onStage, onProgress, onDownloadFailed, onOutput, onGame,
    /** Ends the window wait when the game is gone for good (tests and sign-out). */
    log,
  };
}

export type Game = ReturnType<typeof createGame>;
