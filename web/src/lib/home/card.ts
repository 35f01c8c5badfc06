// The server card's decisions, from plain inputs: the status line, the five marks, the main action,
// the spoken label, the download figures, the details lines and the style classes. Texts are
// answered as catalogue keys with their parameters (or as raw text) so the card translates them.
import type { GameRun } from "../game/types";
import type { ClientState, ServerState } from "../servers/status";

/** A text of the card: a catalogue key with parameters, or a text shown as it is. */
export type Txt = { key: string; params?: Record<string, unknown> } | { raw: string };

export type Tr = (key: string, params?: Record<string, unknown>) => string;

export const say = (t: Txt, tr: Tr): string => ("raw" in t ? t.raw : tr(t.key, t.params));

const k = (key: string, params?: Record<string, unknown>): Txt => (params ? { key, params } : { key });

// ---- status line ------------------------------------------------------------------------------

export type Tone = "" | "warn" | "bad" | "on";

export interface StatusLine {
  text: Txt;
  /** What a screen reader says in place of the text. */
  spoken: Txt;
  tone: Tone;
  /** The "online/max" numbers of a reachable server (shown through the ticker, with a lit dot). */
  numbers: boolean;
}

const count = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : Number(v) || 0);

export function statusLine(state: ServerState, offline: boolean, ping: unknown): StatusLine {
  const line = (text: Txt, tone: Tone = "", spoken: Txt = text): StatusLine => ({ text, spoken, tone, numbers: false });
  switch (state) {
    case "none":
      return offline ? line(k("card.noLink")) : line({ raw: "—" }, "", k("card.noServer"));
    case "wait":
      return line({ raw: "…" });
    case "restart":
      return line(k("card.restart"), "warn");
    case "maint":
      return line(k("card.maint"), "warn");
    case "off":
      return line(k("card.offline"), "bad");
    case "on": {
      const p = (ping && typeof ping === "object" ? ping : {}) as { online?: unknown; max?: unknown };
      const text = { raw: `${count(p.online)}/${count(p.max)}` };
      return { text, spoken: text, tone: "on", numbers: true };
    }
  }
}

// ---- the run as the card sees it --------------------------------------------------------------

/** The run when it belongs to this card, else null. */
export const runOf = (run: GameRun | null | undefined, uuid: string): GameRun | null => (run && run.uuid === uuid ? run : null);

/** The run of this card when it is a play (the game panel and the marks follow it). */
export const playOf = (run: GameRun | null | undefined, uuid: string): GameRun | null => {
  const r = runOf(run, uuid);
  return r && r.kind === "play" ? r : null;
};

// ---- marks ------------------------------------------------------------------------------------

export type Mark = "" | "on" | "off" | "dead" | "gold" | "hot";

const IDLE: readonly Mark[] = ["on", "on", "", "off", "on"];

/** The five marks: a play run's progress, else the server's own idle pattern. */
export function marks(play: GameRun | null, uuid: string): Mark[] {
  const five = [0, 1, 2, 3, 4];
  if (play) {
    if (play.state === "crash") return five.map(() => "dead");
    if (play.state === "run") return five.map(() => "on");
    return five.map((i) => (play.state === "fail" && i === play.failAt ? "dead" : i < play.step ? "gold" : ""));
  }
  const seed = uuid.length > 0 ? uuid.charCodeAt(0) : 0;
  return five.map((i) => IDLE[(i * 7 + seed) % 5]);
}

// ---- download figures -------------------------------------------------------------------------

const known = (n: number) => Number.isFinite(n) && n > 0;

/** The percent done, never 100 before the end; 0 without a total. */
export function dlPct(done: number, total: number): number {
  if (!known(total)) return 0;
  return Math.max(0, Math.min(99, Math.floor((Math.max(0, done || 0) / total) * 100)));
}

/** The download fill's height in design pixels: at least 1 once a total is known, else empty. */
export function fillHeight(done: number, total: number, height: number): number {
  if (!known(total)) return 0;
  return Math.max(1, Math.round((Math.min(Math.max(0, done || 0), total) / total) * height));
}

// ---- main action ------------------------------------------------------------------------------

export type ActName = "armCancel" | "armStop" | "play" | "cancelDownload" | "install";

export interface ActionPart {
  label: Txt;
  spoken: Txt;
  act: ActName;
  /** "cancel" or "stop": the attribute the part carries. */
  role: "cancel" | "stop";
}

export interface MainAction {
  /** Which rule decided, for the card's class and the tests. */
  rule: string;
  label: Txt;
  /** A smaller second line (the download size). */
  sub: Txt | null;
  kind: "play" | "go" | "gold" | "danger" | "warn" | "plain";
  spoken: Txt | null;
  act: ActName | null;
  busy: boolean;
  disabled: boolean;
  title: Txt | null;
  /** The playing clock follows the label. */
  clock: boolean;
  part: ActionPart | null;
}

export interface ActionInput {
  uuid: string;
  /** The one run of the launcher, whichever server it belongs to. */
  run: GameRun | null;
  client: ClientState;
  offline: boolean;
  /** What the run of another server is doing (`busyText`), null when none holds the launcher. */
  busy: string | null;
  /** The install size text, empty when unknown. */
  size: string;
  /** The update size text ("≈" in front when approximate), empty when unknown. */
  updSize: string;
  /** Whether this card's launch may still be cancelled (`canCancelLaunch`). */
  cancellable: boolean;
}

export function mainAction(i: ActionInput): MainAction {
  const base = (rule: string, label: Txt, more: Partial<MainAction> = {}): MainAction => ({
    rule, label, sub: null, kind: "play", spoken: null, act: null, busy: false, disabled: false, title: null, clock: false, part: null, ...more,
  });
  const r = runOf(i.run, i.uuid);
  const play = r && r.kind === "play" ? r : null;
  if (play?.state === "launch") {
    if (play.armed) return base("launchArmed", k("card.sure"), { kind: "danger", spoken: k("card.cancelSure"), act: "armCancel" });
    if (i.cancellable) {
      return base("launchCancel", k("card.launch"), {
        busy: true,
        part: { label: k("card.cancel"), spoken: k("card.cancelLaunch"), act: "armCancel", role: "cancel" },
      });
    }
    return base("launching", k("card.launching"), { busy: true });
  }
  if (play?.state === "run") {
    if (play.armed) return base("runArmed", k("card.sure"), { kind: "danger", spoken: k("card.stopSure"), act: "armStop" });
    return base("running", k(play.opening ? "card.opening" : "card.inGame"), {
      clock: !play.opening,
      part: { label: k("card.stopShort"), spoken: k("card.stop"), act: "armStop", role: "stop" },
    });
  }
  if (play?.state === "crash") return base("crash", k("card.again"), { act: "play" });
  if (play?.state === "fail") return base("fail", k("card.retryLaunch"), { act: "play" });
  if (i.client === "dl") {
    const pct = r ? dlPct(r.done, r.total) : 0;
    return base("dl", k("card.dlBtn", { pct }), {
      kind: "go",
      busy: true,
      part: { label: k("card.cancel"), spoken: k("card.cancelDl", { pct }), act: "cancelDownload", role: "cancel" },
    });
  }
  // The remaining actions start something: not while another server's run holds the launcher, and
  // no download in offline mode.
  const held = (a: MainAction, downloads: boolean): MainAction => {
    if (i.busy) return { ...a, disabled: true, title: { raw: i.busy } };
    if (downloads && i.offline) return { ...a, disabled: true, title: k("card.offlineNoDl") };
    return a;
  };
  if (i.client === "err") return held(base("err", k("card.retry"), { kind: "warn", act: "install" }), false);
  if (i.client === "none") {
    return held(base("install", k("card.install"), { kind: "go", act: "install", sub: i.size ? k("card.installSize", { size: i.size }) : null }), true);
  }
  if (i.client === "upd") {
    return held(base("update", k("card.update"), { kind: "gold", act: "install", sub: i.updSize ? k("card.updateSize", { size: i.updSize }) : null }), true);
  }
  return held(base("play", k("card.play"), { act: "play" }), false);
}

// ---- spoken label -----------------------------------------------------------------------------

const CLIENT_WORD: Partial<Record<ClientState, string>> = {
  none: "card.notInstalled",
  upd: "card.updAvail",
  dl: "card.dl",
  run: "card.running",
  err: "card.dlErr",
};

/** The card's accessible name: the server's name, its status and what its client is doing. */
export function spokenLabel(name: string, status: StatusLine, client: ClientState, pct: number, tr: Tr): string {
  const parts = [name, say(status.spoken, tr)];
  const word = CLIENT_WORD[client];
  if (word) parts.push(tr(word, word === "card.dl" ? { pct } : undefined));
  return parts.filter((p) => p !== "").join(", ");
}

// ---- details ----------------------------------------------------------------------------------

export interface DetailLine {
  text: Txt;
  /** "rank" (a chip styled by the rank colour), "warn" (a wipe soon), "bad" (an error) or plain. */
  cls: "" | "rank" | "warn" | "bad" | "ver";
  style?: string;
  /** One of the card's details (version and statistics), which by default show only while the card
   *  is under the pointer or holds the keyboard focus; the download, an install error and "not
   *  installed" always show. */
  detail?: true;
}

export interface Fmt {
  toMb(bytes: number): number;
  formatSpeed(bytesPerSecond: number): string;
  formatEta(bytesLeft: number, bytesPerSecond: number): string;
  formatDate(value: unknown): string;
  rankText(record: { rank?: string | null; rankEnd?: number | null }): string;
  rankStyle(css: unknown): string;
  wipeText(date: unknown): { text: string; soon: boolean } | null;
}

export interface DetailInput {
  version: string;
  client: ClientState;
  /** This card's run, when it has one. */
  run: GameRun | null;
  stats: Record<string, unknown> | null;
  /** The error of a failed install. */
  error: string;
}

/** The download line of this card's run: phase, stage, megabytes, speed and time left. */
export function downloadLine(run: GameRun, f: Fmt, tr: Tr): string {
  const phase = run.phase ? tr(`phase.${run.phase}`) : tr("phase.CLIENT");
  const stage = run.stage ? tr(`stage.${run.stage}`) : tr("stage.download");
  let text = `${phase}: ${stage}`;
  if (known(run.total)) {
    text += ` ${f.toMb(Math.max(0, run.done || 0))} ${tr("card.of", { total: f.toMb(run.total) })}`;
    if (known(run.speed)) {
      text += ` · ${f.formatSpeed(run.speed)} · ${tr("card.left", { eta: f.formatEta(run.total - (run.done || 0), run.speed) })}`;
    }
  }
  return text;
}

/** The lines under the status: download figures, an install error, "not installed", or the stats. */
export function details(i: DetailInput, f: Fmt, tr: Tr): DetailLine[] {
  if (i.client === "dl" && i.run) return [{ text: { raw: downloadLine(i.run, f, tr) }, cls: "" }];
  const out: DetailLine[] = [];
  if (i.version) out.push({ text: { raw: i.version }, cls: "ver", detail: true });
  if (i.client === "err") {
    out.push({ text: k("card.fileFailed"), cls: "bad" });
    if (i.error) out.push({ text: { raw: i.error }, cls: "bad" });
    return out;
  }
  if (i.client === "none") {
    out.push({ text: k("card.notInstalled"), cls: "" });
    return out;
  }
  const s = i.stats;
  if (!s) return out;
  const rank = f.rankText({ rank: typeof s.rank === "string" ? s.rank : null, rankEnd: typeof s.rankEnd === "number" ? s.rankEnd : null });
  if (rank) out.push({ text: { raw: rank }, cls: "rank", style: f.rankStyle(s.rankBg), detail: true });
  // Hours played come with the statistics, none played included; a missing figure shows nothing.
  const time = s.playTime === null || s.playTime === undefined || s.playTime === "" ? NaN : Number(s.playTime);
  if (Number.isFinite(time) && time >= 0) out.push({ text: k("card.hours", { n: Math.round(time / 3600) }), cls: "", detail: true });
  if (s.lastJoin !== undefined && s.lastJoin !== null && s.lastJoin !== "") {
    const date = f.formatDate(s.lastJoin);
    if (date) out.push({ text: k("card.seen", { date }), cls: "", detail: true });
  }
  const wipe = f.wipeText(s.wipeDate);
  if (wipe) out.push({ text: { raw: wipe.text }, cls: wipe.soon ? "warn" : "", detail: true });
  return out;
}

// ---- style classes ----------------------------------------------------------------------------

export interface ClassInput {
  server: ServerState;
  client: ClientState;
  selected: boolean;
  favourite: boolean;
  /** Its client window is open. */
  hold: boolean;
  play: GameRun | null;
}

export function cardClasses(i: ClassInput): string {
  const state = i.play?.state;
  const flags: Array<[string, boolean]> = [
    ["selected", i.selected],
    ["favourite", i.favourite],
    ["hold", i.hold],
    ["game", i.play !== null],
    ["launching", state === "launch"],
    ["running", state === "run"],
    ["crashed", state === "crash"],
    ["failed", state === "fail"],
  ];
  return [`srv-${i.server}`, `cl-${i.client}`, ...flags.filter(([, on]) => on).map(([name]) => name)].join(" ");
}

// ---- clicks -----------------------------------------------------------------------------------

/** Whether a click chooses the server: not on a control, and not while its play run is on. */
export const clickChooses = (onControl: boolean, play: GameRun | null): boolean => !onControl && play === null;

/** Whether a double click opens the client window: off controls, with no window or confirmation. */
export const dblOpens = (onControl: boolean, windowOpen: boolean, confirmOpen: boolean): boolean => !onControl && !windowOpen && !confirmOpen;
