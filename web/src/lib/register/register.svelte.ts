// The registration and reset panel bound to the page: the store, the core client, the sign-in
// operations, the telemetry queue and the toasts. The login screen imports it.
import { app, fx, toast } from "../app.svelte";
import { coreRequest } from "../core";
import { errorText, translate } from "../i18n/messages";
import { selectMethod, stopSite, submitLogin } from "../login/login.svelte";
import type { CoreMethod } from "../protocol";
import { recordEvent } from "../telemetry/queue";
import { createRegPanel } from "./panel.svelte";
import { clientName, regMethod } from "./rules";

/** What the login screen shows once after a sign-in with a ticket failed: the warning alert. */
export const afterTicket: { warning: string | null } = $state({ warning: null });

const request = coreRequest as unknown as (m: CoreMethod, p: Record<string, unknown>) => Promise<unknown>;

export const regFlow = createRegPanel({
  request: (method, params) => request(method as CoreMethod, params),
  client: () => clientName(app.version.shell),
  methods: () => app.methods,
  currentMethod: () => app.method,
  selectMethod,
  submitLogin,
  fx,
  record: (kind, data) => void recordEvent(kind, data),
  translate: (key, params) => translate(key, params),
  errorText,
  toast: (kind, title) => void toast(kind, title),
  signInFailed(nick, warning) {
    app.auth.login = nick;
    afterTicket.warning = warning;
  },
  now: () => Date.now(),
  after(ms, cb) {
    const t = setTimeout(cb, ms);
    return () => clearTimeout(t);
  },
});

export const regPanel = regFlow.reg;

/** True when a visible method offers registration and reset inside the launcher. */
export const inLauncher = () => regMethod(app.methods) !== null;

/** Opens registration or reset (with the sign-in form's login text); the site sign-in stops. */
export function openPanel(mode: "register" | "reset", login = ""): void {
  stopSite();
  regFlow.open(mode, login);
}
