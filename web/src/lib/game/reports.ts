// Crash reports the game writes while it keeps running. Each waits 20 s (the game may still be
// writing it, or may crash for good, and then the crash bundle covers it), then is bundled by the
// core and sent; a launch sends at most five bundles, later reports go without one.
import { diagnoseCrash } from "../telemetry/crash";
import type { GameLog } from "./log";
import { LOG_SHOWN } from "./log";
import type { EventOptions, GameDeps, GameRun } from "./types";

export const REPORT_DELAY_MS = 20_000;
export const MAX_BUNDLES = 5;
/** A report this close before a crash is left to the crash bundle. */
export const CRASH_COVERS_MS = 60_000;

interface Waiting {
  file: string;
  at: number;
  /** The log's ever-count when the report came. */
  lines: number;
}

interface ReportsDeps {
  deps: GameDeps;
  log: GameLog;
  run(): GameRun | null;
  client(g: GameRun): EventOptions;
}

const message = (e: unknown): string => (e instanceof Error ? e.message : String(e));

export function createReports({ deps, log, run, client }: ReportsDeps) {
  let state = { session: "", wait: [] as Waiting[], files: [] as string[], lastId: "", mark: 0, n: 0 };

  function send(g: GameRun, w: Waiting): void {
    state.wait = state.wait.filter((x) => x !== w);
    const id = deps.newUuid();
    state.n += 1;
    state.files.push(w.file);
    state.lastId = id;
    state.mark = Math.max(state.mark, w.lines);
    const lines = log.slice(0, w.lines);
    const found = diagnoseCrash(lines, null);
    const line = found && found.line >= 0 ? (lines[found.line] ?? "").slice(0, 300) : null;
    const data = {
      file: w.file, n: state.n, seconds: Math.floor((w.at - g.startedAt) / 1000), hint: found?.id ?? null, line, java: g.java, xmx: g.xmx,
    };
    const opts = { ...client(g), id };
    if (state.n > MAX_BUNDLES) {
      deps.record("game.ingame", { ...data, bundle: false }, opts);
      return;
    }
    const output = deps.redact(lines.slice(-LOG_SHOWN).join("\n"));
    deps.request("crash.collect", { uuid: g.uuid, since: g.startedAt, file: w.file, output }).then(
      (r) => deps.record("game.ingame", { ...data, bundle: true, files: r?.files, size: r?.size }, opts, r?.data ?? null),
      (e) => deps.record("game.ingame", { ...data, bundle: false, collectError: message(e) }, opts),
    );
  }

  return {
    arrive(file: string): void {
      const g = run();
      if (!g || g.kind !== "play" || g.state !== "run" || !g.session) return;
      if (state.session !== g.session) state = { session: g.session, wait: [], files: [], lastId: "", mark: 0, n: 0 };
      const w: Waiting = { file, at: deps.now(), lines: log.count };
      state.wait.push(w);
      const session = g.session;
      deps.after(REPORT_DELAY_MS, () => {
        const now = run();
        if (!now || now.session !== session || now.state !== "run" || !state.wait.includes(w)) return;
        send(now, w);
      });
    },
    /** The game ended: waiting reports go at once, but a crash's own bundle covers a fresh one. */
    flush(crashed: boolean): void {
      const g = run();
      if (!g || state.session !== g.session || state.wait.length === 0) return;
      let list = [...state.wait];
      const newest = list[list.length - 1];
      if (crashed && deps.now() - newest.at < CRASH_COVERS_MS) list = list.slice(0, -1);
      state.wait = [];
      for (const w of list) send(g, w);
    },
    /** The log's ever-count at the last report of this launch (0 when none). */
    mark(): number {
      return run()?.session === state.session ? state.mark : 0;
    },
    sent(): string[] {
      return run()?.session === state.session ? [...state.files] : [];
    },
    summary(): Record<string, unknown> {
      if (run()?.session !== state.session || state.files.length === 0) return {};
      return { ingame: state.files.length, crash: state.lastId };
    },
  };
}
