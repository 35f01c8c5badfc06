// The boot flow of the page, bound to the real shell, core client and store. The root and the
// views import the flow's operations from here; the later flows find the ones they use in the
// registry, which this module lends them (see registry.ts).
import { tick } from "svelte";
import { app, plain, toast } from "./app.svelte";
import { createBootFlow } from "./boot";
import { coreRequest, coreStart, coreWire, onCoreEvent } from "./core";
import { applyLook } from "./design/look";
import type { CoreUser } from "./protocol";
import { held, hooks, lendPage, offerHooks, routePush, type RoutedPush } from "./root/registry";
import * as shell from "./shell";
import { recordEvent } from "./telemetry/queue";

function record(kind: string, data: Record<string, unknown>) {
  recordEvent(kind, data);
}

export const flow = createBootFlow({
  app,
  shell: {
    uiResume: shell.uiResume,
    loadSettings: shell.loadSettings,
    saveSettings: shell.saveSettings,
    shellInfo: shell.shellInfo,
    trayLabels: shell.trayLabels,
    shellReady: shell.shellReady,
    coreLogTail: shell.coreLogTail,
    onDeepLink: shell.onDeepLink,
    deepLinkTake: shell.deepLinkTake,
    onUiUpdate: shell.onUiUpdate,
    onShellUpdate: shell.onShellUpdate,
    uiState: shell.uiState,
    showWindow: () => shell.win.show(),
    uiLog: (msg) => void shell.uiLog(msg),
  },
  core: { coreWire, coreStart, coreRequest, onCoreEvent },
  page: {
    applyLook,
    record,
    toast,
    signedIn: (user: CoreUser, interactive: boolean, screen: string) =>
      import("./login/login.svelte").then((m) => m.signedIn(user, interactive, screen)),
    links: (list) => {
      if (offerHooks.links) return offerHooks.links(list);
      held.links.push(...list);
      void shell.uiLog(`deep links kept: ${list.length}`);
    },
    uiOffer: (version) => {
      if (offerHooks.uiOffer) return offerHooks.uiOffer(version);
      held.uiVersion = version;
      held.uiPending = true;
    },
    shellOffer: (version) => {
      if (offerHooks.shellOffer) return offerHooks.shellOffer(version);
      held.shellVersion = version;
    },
    plain,
    push: (name, d) => routePush(name as RoutedPush, d),
    dirsArrived: (dirs, resumed) => hooks.dirsArrived?.(dirs, resumed),
    // The taskbar's progress is set once the game's flow is there (the root's effect ran before).
    later: () => import("./root/later").then(() => void hooks.syncTaskbar?.()),
    firstLoad: () => {
      const nav = performance.getEntriesByType?.("navigation")?.[0] as PerformanceNavigationTiming | undefined;
      return nav?.type === "navigate";
    },
  },
  clock: {
    now: () => performance.now(),
    after: (ms, cb) => void setTimeout(cb, ms),
    frame: (cb) => void requestAnimationFrame(() => cb()),
    tick,
  },
});

export const { retryBoot, goOffline, restartForFolder, onceHome, persist, changeLocale } = flow;

lendPage(flow);
