// The sign-in bound to the page: the store, the core client, the shell, the root's navigation and
// the telemetry queue. The login screen and the boot flow import the operations from here.
import { app, confirm, fx, toast } from "../app.svelte";
import { coreRequest } from "../core";
import { reduce } from "../design/motion";
import { translate } from "../i18n/messages";
import type { CoreMethod } from "../protocol";
import { hooks, page, registerPush } from "../root/registry";
import { openUrl, webAuth, webAuthCancel } from "../shell";
import { recordEvent, sendToCore, telemetryUpload } from "../telemetry/queue";
import { createLoginFlow, cutFaceOnCanvas, type SignedInWork } from "./flow";
import { siteReset, siteStart } from "./site.svelte";

/**
 * The work that the signed-in steps start in their order (server states, the info bundle, the
 * e-mail state, the gifts, the periodic tick) and the sign-out stops. Each later feature adds its
 * entry here.
 */
export const signedInWork: SignedInWork[] = [];

/** Where the top bar's logo was when the player signed out: the emblem flies back from there. */
export const emblemReturn: { from: DOMRect | null } = { from: null };

const login = createLoginFlow({
  app,
  request: (method, params) => (coreRequest as (m: CoreMethod, p?: unknown) => Promise<unknown>)(method as CoreMethod, params),
  record: (kind, data) => void recordEvent(kind, data),
  upload: () => void telemetryUpload(sendToCore).catch(() => {}),
  webAuth,
  webAuthCancel,
  openUrl,
  translate: (key) => translate(key),
  toast: (kind, title) => void toast(kind, title),
  confirm,
  enter: (from, screen) => page.startIntro(from, screen),
  reducedMotion: () => reduce.matches,
  takeOnceHome: () => page.takeAfterRestart(),
  cutFace: cutFaceOnCanvas,
  fx,
  work: signedInWork,
  signingOut: () => {
    emblemReturn.from = document.querySelector("[data-testid=topbar-logo]")?.getBoundingClientRect() ?? null;
  },
  after: (ms, cb) => void setTimeout(cb, ms),
  random: Math.random,
});

export const {
  resetLoginFlow,
  currentMethod,
  methodSteps,
  selectMethod,
  submitLogin,
  startDeviceFlow,
  confirmDeviceFlow,
  webLogin,
  cancelWebLogin,
  webAuthOpen,
  loadSkin,
  signedIn,
  logout,
} = login;

/** Starts the site sign-in of a method whose first step is "site". */
export const startSite = (open: boolean) => siteStart(open);
/** Stops the site sign-in ("another way", the panels, the login screen going away). */
export const stopSite = () => siteReset();

registerPush("authorized", (user) => {
  app.user = user;
});
registerPush("logout", () => login.loggedOutByCore());
hooks.askSignOut = () => logout();
hooks.submitLogin = (login, steps) => submitLogin(login, steps);
