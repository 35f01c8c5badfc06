// Deep links, the interface switch and the launcher update offer bound to the page's store,
// shell and core. The boot flow hands over what the shell sends through the registry's `offerHooks`.
import { app, confirm, toast } from "../app.svelte";
import { coreRequest } from "../core";
import { busyText, install, play } from "../game/page";
import { formatSize } from "../i18n/format";
import { signedInWork, webAuthOpen } from "../login/login.svelte";
import { holdBack, inFront, notifyOS } from "../notify/notify";
import { held, offerHooks, page } from "../root/registry";
import { choose, refreshHooks } from "../servers/page";
import { clientState } from "../servers/status";
import * as shell from "../shell";
import { tr } from "../ui/texts";
import { createLinks } from "./links";
import { createLauncherOffer, createUiSwitch } from "./offers";

function every(ms: number, cb: () => void): () => void {
  const t = setInterval(cb, ms);
  return () => clearInterval(t);
}
const log = (line: string) => void shell.uiLog(line);

export const links = createLinks({
  app,
  every,
  after: (ms, cb) => void setTimeout(cb, ms),
  log,
  toast: (kind, title, text) => void toast(kind, title, text),
  tr,
  formatSize,
  go: (screen) => page.go(screen),
  openWin: (kind, id) => page.openWin(kind, id),
  closeWin: () => page.closeWin(),
  choose,
  clientState: (p) => clientState(app, p),
  busyText,
  confirm,
  install,
  play,
});

// A reload while the web sign-in window is open would lose the sign-in it waits for.
export const uiSwitch = createUiSwitch({ app, every, uiApply: shell.uiApply, log, toast, tr, held: () => webAuthOpen() });

export const launcherOffer = createLauncherOffer({
  shellPending: shell.shellPending,
  coreCheck: () => coreRequest("core.check"),
  log,
  toast,
  tr,
  inFront,
  notifyOS: (title, body, link) => notifyOS("launcher", title, body, link),
  holdBack,
  busy: () => busyText() !== null,
  appRestart: shell.appRestart,
});

export const { checkLauncherUpdate } = launcherOffer;

offerHooks.links = (list) => list.forEach((raw) => links.handleLink(raw));
offerHooks.uiOffer = (version) => uiSwitch.offer(version);
offerHooks.shellOffer = (version) => launcherOffer.offer(version);
// What the boot flow kept before this module was there.
for (const raw of held.links.splice(0)) links.handleLink(raw);
if (held.uiPending) uiSwitch.offer(held.uiVersion);
if (held.shellVersion) launcherOffer.offer(held.shellVersion);

refreshHooks.checkLauncherUpdate = () => void checkLauncherUpdate();
signedInWork.push({ start() {}, stop: () => links.signedOut() });
