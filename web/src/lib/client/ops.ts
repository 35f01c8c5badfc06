// The client window's requests: loading and saving a client's settings and its optional mods.
// Every answer that replaces the settings carries a number; only the newest request's answer is
// applied, so a slow answer to an older save never overwrites a newer one, and an answer for a
// client whose window has closed meanwhile is dropped.
import type { AppState } from "../app.svelte";
import type { CoreAnswer, CoreMethod, CoreParams } from "../protocol";
import { optionals } from "./mods";

type Request = <M extends CoreMethod>(method: M, params: CoreParams<M>) => Promise<CoreAnswer<M>>;

export interface ClientOpsDeps {
  app: Pick<AppState, "settings" | "win">;
  request: Request;
  toast(kind: "err", title: string, text?: string | null): void;
  tr(key: string): string;
}

const message = (e: unknown): string => (e instanceof Error ? e.message : String(e));

export function createClientOps(deps: ClientOpsDeps) {
  const { app } = deps;
  let latest = 0;

  const openUuid = (): string | null => (app.win?.kind === "client" && app.win.uuid ? app.win.uuid : null);

  /** Sends a request whose answer replaces the settings; true when it was applied. */
  async function replacing<M extends CoreMethod>(uuid: string, method: M, params: CoreParams<M>, failKey: string): Promise<boolean> {
    const mine = ++latest;
    try {
      const answer = await deps.request(method, params);
      if (mine !== latest || openUuid() !== uuid) return false;
      app.settings = answer as Record<string, unknown>;
      return true;
    } catch (e) {
      deps.toast("err", deps.tr(failKey), message(e));
      return false;
    }
  }

  async function loadClientSettings(uuid: string): Promise<void> {
    app.settings = null;
    await replacing(uuid, "settings", { uuid }, "settings.loadFailed");
  }

  async function saveClientSettings(changes: Record<string, unknown>): Promise<boolean> {
    const uuid = openUuid();
    if (!uuid) return false;
    return replacing(uuid, "saveSettings", { ...changes, uuid }, "settings.saveFailed");
  }

  async function toggleOptional(name: string, on: boolean): Promise<boolean> {
    const uuid = openUuid();
    if (!uuid) return false;
    try {
      await deps.request("optionals.toggle", { uuid, name, enabled: on });
    } catch (e) {
      deps.toast("err", deps.tr("settings.saveFailed"), message(e));
      return false;
    }
    return replacing(uuid, "optionals.save", { uuid }, "settings.saveFailed");
  }

  /** Sets exactly these mods on; when the core cannot, toggles each differing mod on its own. */
  async function setOptionals(names: string[]): Promise<boolean> {
    const uuid = openUuid();
    if (!uuid) return false;
    const mine = ++latest;
    try {
      const answer = await deps.request("optionals.set", { uuid, enabled: names });
      if (mine === latest && openUuid() === uuid) app.settings = answer as Record<string, unknown>;
      return true;
    } catch {
      const wanted = new Set(names);
      for (const o of optionals(app.settings)) {
        if (o.enabled === wanted.has(o.name)) continue;
        try {
          await deps.request("optionals.toggle", { uuid, name: o.name, enabled: wanted.has(o.name) });
        } catch {
          // The save below reports what the core kept.
        }
      }
      return replacing(uuid, "optionals.save", { uuid }, "settings.saveFailed");
    }
  }

  return { loadClientSettings, saveClientSettings, toggleOptional, setOptionals };
}

export type ClientOps = ReturnType<typeof createClientOps>;
