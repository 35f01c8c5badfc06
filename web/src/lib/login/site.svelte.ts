// The site sign-in bound to the core, the shell, the login screen's submit and the document. The
// login screen starts it when a method's first step is "site" and resets it when the player takes
// another way or the screen goes away.
import { app } from "../app.svelte";
import { coreRequest } from "../core";
import { openUrl, showWindow } from "../shell";
import { recordEvent } from "../telemetry/queue";
import { hooks } from "../root/registry";
import { createSiteSignIn } from "./site-flow.svelte";

export { timeLeft, type SiteSignIn, type SiteStatus } from "./site-flow.svelte";

function onWake(cb: () => void): () => void {
  const onFocus = () => cb();
  const onVisible = () => {
    if (document.visibilityState === "visible") cb();
  };
  window.addEventListener("focus", onFocus);
  document.addEventListener("visibilitychange", onVisible);
  return () => {
    window.removeEventListener("focus", onFocus);
    document.removeEventListener("visibilitychange", onVisible);
  };
}

const flow = createSiteSignIn({
  start: (client) => coreRequest("site.start", { client }),
  poll: (deviceCode) => coreRequest("site.poll", { deviceCode }),
  // The sign-in flow (login.svelte.ts, which imports this module) lends its submit when it loads.
  submitLogin: (login, steps) => (hooks.submitLogin ? hooks.submitLogin(login, steps) : Promise.reject(new Error("no sign-in flow"))),
  openUrl,
  showWindow,
  record: (kind, data) => void recordEvent(kind, data),
  client: () => `HALVOREN ${app.version.shell}`,
  now: () => Date.now(),
  after(ms, cb) {
    const t = setTimeout(cb, ms);
    return () => clearTimeout(t);
  },
  onWake,
});

/** The site sign-in's state, for the view. */
export const siteSignIn = flow.site;

/** A new code: resets any earlier flow, asks the core and, when `open`, opens the site's page. */
export const siteStart = (open: boolean): Promise<void> => flow.start(open);
/** Opens the site's page again. */
export const siteAgain = (): void => flow.again();
/** Drops the flow: a late answer of it changes nothing. */
export const siteReset = (): void => flow.reset();
