// The client window's operations bound to the page's store and core, and its registration as
// the window "client".
import { app, ask, toast } from "../app.svelte";
import { formatSize } from "../i18n/format";
import { hooks, registerWindow } from "../root/registry";
import { refresh, request } from "../servers/page";
import { telemetryAdd } from "../shell";
import { tr } from "../ui/texts";
import { createClientOps } from "./ops";
import { createRemove } from "./remove";
import type { Profile } from "../protocol";

export const ops = createClientOps({ app, request, toast: (k, title, text) => void toast(k, title, text), tr });

/** Later flows lend the client window the install of the game lifecycle. */
export const clientHooks: { install?: (p: Profile) => Promise<boolean> } = {};

const busyRun = () => {
  const g = app.game;
  return g !== null && g.state !== "fail" && g.state !== "crash";
};

export const remove = createRemove({
  request,
  ask,
  toast: (k, title, text) => void toast(k, title, text),
  tr,
  formatSize,
  record: (kind, data) => void telemetryAdd({ id: crypto.randomUUID(), ts: Date.now(), kind, data }).catch(() => {}),
  backup: refresh.backup,
  forget(p) {
    app.profiles = app.profiles.map((x) => (x.uuid === p.uuid ? { ...x, installed: false } : x));
    refresh.forgetClient(p.uuid);
    void refresh.refreshProfiles(true);
  },
  busyRun,
  busyText: () => tr("game.busy"),
  install: (p) => clientHooks.install?.(p) ?? Promise.resolve(false),
});

hooks.loadClientSettings = (uuid) => ops.loadClientSettings(uuid);
registerWindow("client", () => import("../../windows/ClientWindow.svelte"));
