// The core's notices: one timer per notice that is due within the next quarter of an hour, and
// the showing itself, as a toast, a system notification or both, depending on `where` and on
// whether the window is in front.
import type { ToastAction } from "../ui/toast-timer";
import { dayOf, isDue, nextTime, noticeId, type Notice, type Seeing, type Seen } from "./when";

export const NOTICE_TOAST_MS = 20_000;
export const DEFAULT_DELAY_S = 10;
export const MAX_DELAY_S = 3600;
/** Notices further away than this wait for a later bundle. */
export const AHEAD_S = 15 * 60;

export interface NoticeDeps {
  /** Wall-clock epoch milliseconds. */
  now(): number;
  after(ms: number, cb: () => void): unknown;
  cancel(timer: unknown): void;
  signedIn(): boolean;
  /** The notices of the last info bundle. */
  notices(): unknown[];
  profiles(): ReadonlyArray<{ uuid: string; name: string; installed?: boolean }>;
  seen(): Record<string, Seen>;
  saveSeen(seen: Record<string, Seen>): void;
  inFront(): boolean;
  toast(kind: "info" | "warn" | "err", title: string, text: string | null, action: ToastAction | null, ms: number): number;
  dropToast(id: number): void;
  holdBack(show: () => void): void;
  dropHeld(): void;
  notifyOS(title: string, body: string, link: string): Promise<boolean>;
  openUrl(url: string): void;
  tr(key: string): string;
  log(line: string): void;
}

const WHERE = ["window", "os", "both", "auto"];
const str = (v: unknown): string => (typeof v === "string" ? v : "");

export function toastKind(kind: unknown): "info" | "warn" | "err" {
  if (kind === "alert") return "err";
  if (kind === "warn" || kind === "vote") return "warn";
  return "info";
}

/** The "go" action of a web address (http or https only), or null. */
export function linkAction(url: unknown, label: unknown, fallback: string, open: (u: string) => void): ToastAction | null {
  if (typeof url !== "string" || !/^https?:\/\//i.test(url)) return null;
  return { label: str(label) || fallback, kind: "go", run: () => open(url) };
}

export function createNotices(deps: NoticeDeps) {
  const timers = new Map<string, unknown>();
  const shownThisRun = new Set<string>();
  const lastShown = new Map<string, number>();
  // The notice toasts put on screen in this session (some may have timed out since).
  const onScreen = new Set<number>();
  // From the moment a sign-out begins until the next sign-in nothing is scheduled or shown.
  let closed = false;
  const inSession = () => !closed && deps.signedIn();

  const list = (): Notice[] => deps.notices().filter((n): n is Notice => typeof n === "object" && n !== null);
  const seeing = (): Seeing => ({
    seen: deps.seen(),
    shownThisRun,
    lastShown,
    profiles: deps.profiles().filter((p) => p.installed !== false),
  });

  /** Sets a timer for every notice due within the next quarter of an hour that has none yet. */
  function schedule(): void {
    const notices = list();
    const ids = new Set(notices.map(noticeId).filter((id) => id !== null));
    for (const [id, t] of timers) {
      if (ids.has(id)) continue;
      deps.cancel(t);
      timers.delete(id);
    }
    if (!inSession()) return;
    const now = deps.now();
    const s = seeing();
    for (const n of notices) {
      const id = noticeId(n);
      if (id === null || !str(n.title) || timers.has(id)) continue;
      const next = nextTime(n, now, s);
      if (next === null) continue;
      const extra = typeof n.delaySeconds === "number" && Number.isFinite(n.delaySeconds) ? n.delaySeconds : DEFAULT_DELAY_S;
      const delay = Math.min(MAX_DELAY_S, Math.max(0, (next - now) / 1000 + extra));
      if (delay > AHEAD_S) continue;
      timers.set(
        id,
        deps.after(delay * 1000, () => {
          timers.delete(id);
          show(id, n, next);
        }),
      );
    }
  }

  function show(id: string, scheduled: Notice, slot: number): void {
    // The latest bundle's version of the notice, should it have changed since it was scheduled.
    const n = list().find((x) => noticeId(x) === id) ?? scheduled;
    if (!inSession() || !isDue(n, deps.now(), seeing())) return;
    const title = str(n.title);
    const text = str(n.text);
    const action = linkAction(n.url, n.button, deps.tr("notice.more"), deps.openUrl);
    const window = () => {
      onScreen.add(deps.toast(toastKind(n.kind), title, text || null, action, NOTICE_TOAST_MS));
      deps.log(`notice ${id} shown (window)`);
    };
    const where = WHERE.includes(str(n.where)) ? str(n.where) : "auto";
    const front = deps.inFront();
    if (where === "window" || where === "both" || (where === "auto" && front)) {
      if (front) window();
      else deps.holdBack(window);
    }
    if (where === "os" || where === "both" || (where === "auto" && !front)) {
      void deps.notifyOS(title, text, "halvoren://home").then((ok) => {
        if (ok) deps.log(`notice ${id} shown (os)`);
        // A sign-out while the shell was asked leaves nothing behind for the next player.
        else if (where === "auto" && inSession()) deps.holdBack(window);
      });
    }
    const now = deps.now();
    shownThisRun.add(id);
    lastShown.set(id, Math.max(slot, now));
    const seen = deps.seen();
    const before = typeof seen[id]?.n === "number" ? seen[id].n : 0;
    deps.saveSeen({ ...seen, [id]: { n: before + 1, day: dayOf(now) } });
    schedule();
  }

  /**
   * Sign-out: no timer, nothing held back and no notice on screen survives into the next
   * player's session. A notice whose time had not come is offered again after the next sign-in.
   */
  function clear(): void {
    for (const t of timers.values()) deps.cancel(t);
    timers.clear();
    deps.dropHeld();
    for (const id of onScreen) deps.dropToast(id);
    onScreen.clear();
  }

  /** A sign-out has begun: what was waiting goes, and nothing shows until `reopen`. */
  function close(): void {
    closed = true;
    clear();
  }

  /** A player signed in. */
  function reopen(): void {
    closed = false;
  }

  return { schedule, clear, close, reopen, scheduled: () => [...timers.keys()] };
}
