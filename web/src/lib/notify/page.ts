// The notices and announcements bound to the page's store, shell and settings. The refresh calls
// the notice hooks when an info bundle arrives, at the focus catch-up and at sign-out.
import { announcements, app, dropToast, toast } from "../app.svelte";
import { page, registerPush } from "../root/registry";
import { signedInWork } from "../login/login.svelte";
import { refreshHooks } from "../servers/page";
import { openUrl, osNotify, requestAttention, setBadge, uiLog } from "../shell";
import { tr } from "../ui/texts";
import { createAnnouncements } from "./announce";
import { createNotices } from "./notices";
import { announceHooks, dropHeld, holdBack, inFront, notifyOS, showHeld } from "./notify";
import type { Seen } from "./when";

const open = (url: string) => void openUrl(url).catch(() => {});
const log = (line: string) => void uiLog(line);

export const notices = createNotices({
  now: () => Date.now(),
  after: (ms, cb) => setTimeout(cb, ms),
  cancel: (t) => clearTimeout(t as ReturnType<typeof setTimeout>),
  signedIn: () => app.user !== null,
  notices: () => (Array.isArray(app.notices) ? app.notices : []),
  profiles: () => app.profiles,
  seen: () => {
    const s = app.launcher.noticesSeen;
    return s && typeof s === "object" ? (s as Record<string, Seen>) : {};
  },
  saveSeen(seen) {
    app.launcher = { ...app.launcher, noticesSeen: seen };
    page.persist();
  },
  inFront,
  toast: (kind, title, text, action, ms) => toast(kind, title, text, action, ms),
  dropToast,
  holdBack,
  dropHeld,
  notifyOS: (title, body, link) => notifyOS("notices", title, body, link),
  openUrl: open,
  tr: (key) => tr(key),
  log,
});

const announce = createAnnouncements({
  now: () => Date.now(),
  signedIn: () => app.user !== null,
  profiles: () => app.profiles,
  inFront,
  toast: (kind, title, text, action, ms) => toast(kind, title, text, action, ms),
  announcements,
  dropToast,
  setBadge,
  requestAttention,
  osNotify: (title, body, link) => osNotify(title, body, link),
  openUrl: open,
  refreshGifts: () => announceHooks.gifts?.(),
  tr: (key) => tr(key),
  log,
});

refreshHooks.scheduleNotices = () => notices.schedule();
refreshHooks.clearNotices = () => notices.clear();
refreshHooks.showHeld = () => showHeld();
registerPush("adminNotice", (d) => announce.announced(d));
signedInWork.push({ start() {}, stop: () => announce.signedOut() });
// Notices belong to the signed-in session: from the confirmed sign-out on none shows.
signedInWork.push({ start: () => notices.reopen(), stop() {}, leaving: () => notices.close() });
registerPush("notify", (d) => announce.notified(d));
