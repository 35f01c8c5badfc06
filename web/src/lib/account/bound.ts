// The account's operations bound to the page's store, core, shell and texts, and the 3D library
// registered with the design library the first time a screen with a figure loads.
import * as skinview3d from "skinview3d";
import { app, toast } from "../app.svelte";
import { coreRequest } from "../core";
import { use } from "../design/viewer";
import { translate } from "../i18n/messages";
import { cutFaceOnCanvas } from "../login/flow";
import { loadSkin } from "../login/login.svelte";
import { openWin } from "../root/page";
import { failText } from "../settings/settings.svelte";
import { pickPng } from "../shell";
import { createAccount } from "./flow";

use({ skinview3d });

export const account = createAccount({
  app,
  request: (method, params) => (coreRequest as (m: string, p?: unknown) => Promise<unknown>)(method, params),
  tr: translate,
  failText,
  toast: (kind, title, text) => void toast(kind, title, text),
  loadSkin,
  cutFace: (skin) => cutFaceOnCanvas(skin),
  pickPng,
  openWin: (tab) => openWin("upload", null, tab),
});
