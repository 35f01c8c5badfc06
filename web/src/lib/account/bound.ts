// The account's operations bound to the page's store, core, shell and texts. The 3D library is not
// among them: the figures load it themselves (three-load.ts).
import { app, toast } from "../app.svelte";
import { coreRequest } from "../core";
import { translate } from "../i18n/messages";
import { cutFaceOnCanvas } from "../login/flow";
import { loadSkin } from "../login/login.svelte";
import { page } from "../root/registry";
import { failText } from "../settings/settings.svelte";
import { pickPng } from "../shell";
import { createAccount } from "./flow";

export const account = createAccount({
  app,
  request: (method, params) => (coreRequest as (m: string, p?: unknown) => Promise<unknown>)(method, params),
  tr: translate,
  failText,
  toast: (kind, title, text) => void toast(kind, title, text),
  loadSkin,
  cutFace: (skin) => cutFaceOnCanvas(skin),
  pickPng,
  openWin: (tab) => page.openWin("upload", null, tab),
});
