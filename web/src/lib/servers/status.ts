// What the page shows about one server and its client, read from the store: the server's state
// from its ping and the core's states, the client's state from the run, errors and updates, the
// sorted list and a server's statistics entry.
import type { AppState } from "../app.svelte";
import type { Profile } from "../protocol";

export type ServerState = "none" | "maint" | "restart" | "wait" | "off" | "on";
export type ClientState = "dl" | "launch" | "run" | "fail" | "crash" | "err" | "none" | "upd" | "ready";

type Store = Pick<AppState, "offline" | "pings" | "states" | "game" | "clientErr" | "updates" | "profiles" | "stats">;

const stateText = (v: unknown): string => {
  if (typeof v === "string") return v;
  if (v && typeof v === "object" && typeof (v as { state?: unknown }).state === "string") return (v as { state: string }).state;
  return "";
};

export function serverState(app: Store, p: Profile): ServerState {
  if (app.offline || !p.address) return "none";
  const state = stateText(app.states[p.uuid]);
  if (state === "maint") return "maint";
  const ping = app.pings[p.uuid];
  if (ping === undefined) return state === "restart" ? "restart" : "wait";
  if (ping === "off") {
    const props = (p.properties ?? {}) as Record<string, unknown>;
    return state === "restart" || props["hv.restart"] === "true" ? "restart" : "off";
  }
  return "on";
}

export function clientState(app: Store, p: Profile): ClientState {
  const run = app.game;
  if (run && run.uuid === p.uuid) {
    if (run.kind === "install" || run.state === "dl") return "dl";
    const s = String(run.state);
    if (s === "launch" || s === "run" || s === "fail" || s === "crash") return s;
  }
  if (app.clientErr[p.uuid]) return "err";
  if (p.installed === false) return "none";
  if (app.updates[p.uuid]) return "upd";
  return "ready";
}

/** The profiles by `sortIndex`, keeping the core's order among equals. */
export function servers(app: Pick<AppState, "profiles">): Profile[] {
  const idx = (p: Profile) => (typeof p.sortIndex === "number" ? p.sortIndex : 0);
  return app.profiles
    .map((p, i) => ({ p, i }))
    .sort((x, y) => idx(x.p) - idx(y.p) || x.i - y.i)
    .map((x) => x.p);
}

export function statsFor(app: Pick<AppState, "stats">, p: Profile): Record<string, unknown> | null {
  const list = (app.stats ?? []) as Array<Record<string, unknown>>;
  return (
    list.find((s) => s && s.profileUUID === p.uuid) ??
    list.find((s) => s && (s.profileUUID === undefined || s.profileUUID === null || s.profileUUID === "") && s.profile === p.name) ??
    null
  );
}
