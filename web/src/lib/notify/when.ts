// The calendar side of the core's notices: their date and time-of-day texts, whether a notice is
// due, and the next moment it is to be shown. Everything works in local time on epoch milliseconds
// and takes the current time as an argument.

export interface Notice {
  id?: unknown;
  title?: unknown;
  text?: unknown;
  kind?: unknown;
  url?: unknown;
  button?: unknown;
  where?: unknown;
  repeat?: unknown;
  at?: unknown;
  from?: unknown;
  until?: unknown;
  servers?: unknown;
  delaySeconds?: unknown;
}

/** What the player saw of a notice: times shown and the local day of the last showing. */
export interface Seen {
  n: number;
  day: string;
}

/** What the next-time rule needs besides the notice. */
export interface Seeing {
  /** `noticesSeen` from the settings. */
  seen: Record<string, Seen>;
  /** Ids shown since the page was loaded. */
  shownThisRun: ReadonlySet<string>;
  /** Names and uuids of the installed profiles. */
  profiles: ReadonlyArray<{ uuid: string; name: string }>;
  /** Per id, the moment of the last showing: a next time is always later than it. */
  lastShown?: ReadonlyMap<string, number>;
}

const DATE = /^(\d{4})-(\d{2})-(\d{2})(?:T(\d{2}):(\d{2})(?::(\d{2}))?)?$/;
const TIME = /^(\d{1,2}):(\d{2})$/;

/**
 * A notice date as local epoch ms, or null when the text has none of the accepted forms or names
 * no real moment. A plain date means the start of the day, or its last second with `endOfDay`.
 */
export function parseDate(text: unknown, endOfDay = false): number | null {
  if (typeof text !== "string") return null;
  const m = DATE.exec(text);
  if (!m) return null;
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const timed = m[4] !== undefined;
  const h = timed ? Number(m[4]) : endOfDay ? 23 : 0;
  const mi = timed ? Number(m[5]) : endOfDay ? 59 : 0;
  const s = m[6] !== undefined ? Number(m[6]) : !timed && endOfDay ? 59 : 0;
  if (h > 23 || mi > 59 || s > 59) return null;
  const at = new Date(y, mo - 1, d, h, mi, s);
  // Rejects days such as February 30th, which Date would roll into March.
  if (at.getFullYear() !== y || at.getMonth() !== mo - 1 || at.getDate() !== d) return null;
  return at.getTime();
}

/** The valid times of day of an `at` list as [hour, minute] pairs. */
export function timesOfDay(at: unknown): Array<[number, number]> {
  if (!Array.isArray(at)) return [];
  const out: Array<[number, number]> = [];
  for (const t of at) {
    const m = typeof t === "string" ? TIME.exec(t.trim()) : null;
    if (!m) continue;
    const [h, mi] = [Number(m[1]), Number(m[2])];
    if (h < 24 && mi < 60) out.push([h, mi]);
  }
  return out;
}

const pad = (n: number) => String(n).padStart(2, "0");

/** The local date of a moment as "YYYY-MM-DD". */
export function dayOf(ms: number): string {
  const d = new Date(ms);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

export const noticeId = (n: Notice): string | null => (typeof n.id === "string" || typeof n.id === "number" ? String(n.id) : null);

/** Whether the notice may be shown again, by its `repeat` rule. */
export function isDue(n: Notice, now: number, s: Seeing): boolean {
  const id = noticeId(n);
  if (id === null) return false;
  const seen = s.seen[id];
  switch (n.repeat ?? "once") {
    case "once":
      return !seen;
    case "daily":
      return seen?.day !== dayOf(now);
    case "always":
      return timesOfDay(n.at).length > 0 || !s.shownThisRun.has(id);
    default:
      return !s.shownThisRun.has(id);
  }
}

function forServers(n: Notice, s: Seeing): boolean {
  if (!Array.isArray(n.servers) || n.servers.length === 0) return true;
  const wanted = new Set(n.servers.filter((x): x is string => typeof x === "string").map((x) => x.toLowerCase()));
  return s.profiles.some((p) => wanted.has(String(p.uuid).toLowerCase()) || wanted.has(String(p.name).toLowerCase()));
}

/** The next moment the notice is to be shown, or null when there is none. */
export function nextTime(n: Notice, now: number, s: Seeing): number | null {
  const until = parseDate(n.until, true);
  if (until !== null && until < now) return null;
  if (!isDue(n, now, s)) return null;
  if (!forServers(n, s)) return null;
  const from = parseDate(n.from);
  const base = from !== null && from > now ? from : now;
  const id = noticeId(n);
  const last = id === null ? undefined : s.lastShown?.get(id);
  const times = timesOfDay(n.at);
  if (times.length === 0) return until !== null && base > until ? null : base;
  // A showing fires at its moment or a little later: the next one must lie after it, or the same
  // minute could be shown twice when a timer fires early.
  const floor = last === undefined ? now : Math.max(now, last);
  const day = new Date(base);
  let best: number | null = null;
  for (const ahead of [0, 1]) {
    for (const [h, mi] of times) {
      const t = new Date(day.getFullYear(), day.getMonth(), day.getDate() + ahead, h, mi, 0).getTime();
      if (t > floor && t >= base && (best === null || t < best)) best = t;
    }
  }
  if (best === null || (until !== null && best > until)) return null;
  return best;
}
