// The core's announcements ("adminNotice") and plain messages ("notify"). An announcement stays on
// screen until closed and is counted on the taskbar badge; unless it is for the window only, it
// also goes out as a system notification, regardless of the player's notification switches.
import { STICKY, type ToastAction } from "../ui/toast-timer";
import { linkAction } from "./notices";
import { parseDate } from "./when";

export interface AnnounceDeps {
  /** Wall-clock epoch milliseconds. */
  now(): number;
  signedIn(): boolean;
  profiles(): ReadonlyArray<{ uuid: string; installed?: boolean }>;
  inFront(): boolean;
  toast(kind: "info" | "warn" | "err", title: string, text: string | null, action: ToastAction | null, ms: number | null): number;
  /** The ids of the sticky announcement toasts on screen (dropping a toast takes its id out). */
  announcements: Set<number>;
  /** Takes a toast off the screen (an announcement's also leaves the set and the badge). */
  dropToast(id: number): void;
  setBadge(count: number): Promise<unknown>;
  requestAttention(): Promise<unknown>;
  osNotify(title: string, body: string, link: string): Promise<unknown>;
  openUrl(url: string): void;
  refreshGifts(): void;
  tr(key: string): string;
  log(line: string): void;
}

const str = (v: unknown): string => (typeof v === "string" ? v : "");
const message = (e: unknown): string => (e instanceof Error ? e.message : String(e));

function kindOf(kind: unknown): "info" | "warn" | "err" {
  if (kind === "alert") return "err";
  if (kind === "info" || kind === "event" || kind === "vote") return "info";
  return "warn";
}

export function createAnnouncements(deps: AnnounceDeps) {
  function forPlayer(d: Record<string, unknown>): boolean {
    if (!str(d.title) || d.where === "none") return false;
    const until = parseDate(d.until, true);
    if (until !== null && until < deps.now()) return false;
    if (Array.isArray(d.profiles) && d.profiles.length > 0) {
      const installed = new Set(deps.profiles().filter((p) => p.installed !== false).map((p) => p.uuid));
      if (!d.profiles.some((u) => typeof u === "string" && installed.has(u))) return false;
    }
    return true;
  }

  /** The "adminNotice" push. */
  function announced(d: unknown): void {
    if (!deps.signedIn() || typeof d !== "object" || d === null) return;
    const a = d as Record<string, unknown>;
    if (a.kind === "gifts") {
      deps.refreshGifts();
      return;
    }
    if (!forPlayer(a)) return;
    const title = str(a.title);
    const text = str(a.text);
    const action = linkAction(a.url, a.button, deps.tr("rem.more"), deps.openUrl);
    const sticky = () => {
      deps.announcements.add(deps.toast(kindOf(a.kind), title, text || null, action, STICKY));
      void deps.setBadge(deps.announcements.size).catch(() => {});
      if (!deps.inFront()) void deps.requestAttention().catch(() => {});
    };
    if (a.where !== "os") sticky();
    if (a.where === "window") return;
    void deps.osNotify(title, text, "halvoren://home").catch((e: unknown) => {
      deps.log(`announcement: system notification not shown: ${message(e)}`);
      if (a.where === "os") sticky();
    });
  }

  /** The "notify" push: a plain information toast. */
  function notified(d: unknown): void {
    const n = typeof d === "object" && d !== null ? (d as Record<string, unknown>) : {};
    deps.toast("info", str(n.header), str(n.description) || null, null, null);
  }

  /** Sign-out: the announcements on screen were for the player who left; the badge goes with them. */
  function signedOut(): void {
    const shown = [...deps.announcements];
    if (shown.length === 0) return;
    for (const id of shown) deps.dropToast(id);
    deps.announcements.clear();
    void deps.setBadge(0).catch(() => {});
  }

  return { announced, notified, signedOut };
}
