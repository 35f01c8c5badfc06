// The page's side of the core protocol. Requests leave as one line each through the shell command
// core_send; every line the core writes comes back as the shell event "core": answers are matched
// to their request by id, pushes go to the handlers registered for their event name.
import { errorText, hv, type ShellEvent, type Unlisten } from "./hv";
import type { CoreAnswer, CoreMethod, CoreParams, CorePush, CorePushes } from "./protocol";
import { uiLog } from "./shell";
import type { CoreHello } from "./shell-internal";
import { createShapes } from "./shapes";

/** A failed request; the message is the failure text the page compares and shows. */
export class CoreError extends Error {
  constructor(text: string) {
    super(text);
    this.name = "CoreError";
  }
}

/** The failure of every request still waiting when its core went away. */
export const DISCONNECTED = "disconnected";

export interface ShellProgress {
  what: string;
  done: number;
  total: number;
}

export interface ShellWarning {
  key: string;
  params?: Record<string, unknown>;
  detail?: string;
}

/** What the boot flow learns about the core and the shell's boot. */
export interface CoreCallbacks {
  connected(hello: CoreHello, resumed: boolean): void;
  disconnected(): void;
  exited(code: number | null): void;
  status(key: string, params: Record<string, unknown> | undefined): void;
  progress(payload: ShellProgress): void;
  warning(payload: ShellWarning): void;
  error(payload: unknown): void;
}

export interface CoreShell {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen<T = unknown>(event: string, cb: (e: ShellEvent<T>) => void): Promise<Unlisten>;
}

// Request ids are numbers. Each page load takes its own block of ids (an epoch), so an answer
// that the core sends late for the previous load of the page cannot resolve a request of this
// one. Blocks of 2^24 ids and 127 epochs keep every id a positive integer below 2^31.
export const EPOCH_SPAN = 2 ** 24;
export const EPOCHS = 127;
const EPOCH_KEY = "hv:core-epoch";

/**
 * The epoch of this page load: the one after the last load's (kept in the session storage,
 * which lives as long as the webview and survives a reload), or a random one.
 */
export function loadEpoch(storage: Pick<Storage, "getItem" | "setItem"> | null, random = Math.random): number {
  let epoch = 1 + Math.floor(random() * EPOCHS);
  try {
    const last = Number(storage?.getItem(EPOCH_KEY));
    if (Number.isInteger(last) && last >= 1 && last <= EPOCHS) epoch = (last % EPOCHS) + 1;
    storage?.setItem(EPOCH_KEY, String(epoch));
  } catch {
    // No storage: the random epoch stands.
  }
  return epoch;
}

type Pending = { method: string; resolve(value: unknown): void; reject(error: CoreError): void };

/** How answers and pushes are read before anyone sees them (the page's shape checks). */
export interface CoreReader {
  answer(method: string, ok: unknown): unknown;
  push(event: string, d: unknown): unknown;
}
type Handler = (d: unknown) => void;
type ParamsArg<M extends CoreMethod> = Record<never, never> extends CoreParams<M> ? [params?: CoreParams<M>] : [params: CoreParams<M>];

function isObject(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

function helloText(hello: unknown): string {
  try {
    return JSON.stringify(hello) ?? "";
  } catch {
    return String(hello);
  }
}

function failureText(err: unknown): string {
  if (err === null || err === undefined || err === "") return "error";
  return errorText(err);
}

// A handler's exception must not keep the other handlers from their push; it still reaches the
// page's global error handler.
function rethrowLater(e: unknown) {
  setTimeout(() => {
    throw e;
  });
}

/**
 * `epoch` may be a function, asked once, at the first request: reading the session storage is a
 * round trip to another of WebKit's processes, which the page's start need not wait for.
 */
export function createCoreClient(shell: CoreShell, epoch: number | (() => number), reader?: CoreReader) {
  let sent = 0;
  let block: number | null = typeof epoch === "number" ? epoch * EPOCH_SPAN : null;
  const pending = new Map<number, Pending>();
  const handlers = new Map<string, Set<Handler>>();

  function failAll(text: string) {
    const waiting = [...pending.values()];
    pending.clear();
    for (const p of waiting) p.reject(new CoreError(text));
  }

  function coreRequest<M extends CoreMethod>(method: M, ...args: ParamsArg<M>): Promise<CoreAnswer<M>> {
    sent += 1;
    block ??= (epoch as () => number)() * EPOCH_SPAN;
    const id = block + sent;
    const line = JSON.stringify({ id, m: method, p: args[0] ?? {} });
    return new Promise<CoreAnswer<M>>((resolve, reject) => {
      const entry: Pending = { method, resolve: resolve as (v: unknown) => void, reject };
      pending.set(id, entry);
      shell.invoke("core_send", { line }).catch((e: unknown) => {
        // The entry may already be gone: the link dropped while the line was being written.
        if (pending.get(id) !== entry) return;
        pending.delete(id);
        reject(new CoreError(errorText(e)));
      });
    });
  }

  function onCoreEvent<E extends CorePush>(name: E, handler: (d: CorePushes[E]) => void): Unlisten;
  function onCoreEvent(name: string, handler: Handler): Unlisten;
  function onCoreEvent(name: string, handler: Handler): Unlisten {
    let set = handlers.get(name);
    if (!set) handlers.set(name, (set = new Set()));
    set.add(handler);
    return () => {
      handlers.get(name)?.delete(handler);
    };
  }

  function coreDispatch(payload: unknown) {
    if (!isObject(payload)) return;
    if (Object.hasOwn(payload, "id")) {
      const entry = typeof payload.id === "number" ? pending.get(payload.id) : undefined;
      if (!entry) return;
      pending.delete(payload.id as number);
      if (Object.hasOwn(payload, "err")) entry.reject(new CoreError(failureText(payload.err)));
      else {
        const ok = payload.ok === undefined ? null : payload.ok;
        entry.resolve(reader ? reader.answer(entry.method, ok) : ok);
      }
      return;
    }
    if (typeof payload.ev !== "string") return;
    const set = handlers.get(payload.ev);
    if (!set) return;
    const raw = payload.d === undefined ? null : payload.d;
    const d = reader ? reader.push(payload.ev, raw) : raw;
    for (const handler of [...set]) {
      try {
        handler(d);
      } catch (e) {
        rethrowLater(e);
      }
    }
  }

  /**
   * Subscribes to the shell's core and boot events, then joins a connected core or starts one.
   *
   * A core may connect while the page is still subscribing: its "core-connected" and the answer
   * of core_hello then tell of the same connection, in either order, and the flow hears of it
   * once. An event that came before the answer stands for it. When the answer comes first, the
   * shell's event for that connection is still on its way: the shell emits it before it relays
   * any line of the new core, so the first "core-connected" that arrives before any "core" line
   * or "core-disconnected" and carries the same hello is that event, and is dropped.
   */
  async function coreWire(cb: CoreCallbacks): Promise<Unlisten> {
    const subscriptions: Unlisten[] = [];
    const on = async <T>(event: string, fn: (payload: T) => void) => {
      subscriptions.push(await shell.listen<T>(event, (e) => fn(e.payload)));
    };
    let announced = false; // a "core-connected" arrived before core_hello answered
    let joined: string | null = null; // the hello joined through core_hello, until its event is ruled out
    await on("core", (payload) => {
      joined = null;
      coreDispatch(payload);
    });
    await on<CoreHello>("core-connected", (hello) => {
      const same = joined !== null && joined === helloText(hello);
      joined = null;
      announced = true;
      if (same) return;
      // A newer core replaced the one these requests went to: its answers will never come, and
      // the shell sends no "core-disconnected" for a replaced connection.
      failAll(DISCONNECTED);
      cb.connected(hello, false);
    });
    await on("core-disconnected", () => {
      joined = null;
      failAll(DISCONNECTED);
      cb.disconnected();
    });
    await on<number | null>("backend-exited", (code) => cb.exited(code));
    await on<{ key: string; params?: Record<string, unknown> }>("shell-status", (s) => cb.status(s?.key, s?.params));
    await on<ShellProgress>("shell-progress", (p) => cb.progress(p));
    await on<ShellWarning>("shell-warning", (w) => cb.warning(w));
    await on("shell-error", (e) => cb.error(e));
    const hello = (await shell.invoke("core_hello")) as CoreHello | null;
    if (hello !== null && hello !== undefined) {
      if (!announced) {
        joined = helloText(hello);
        cb.connected(hello, true);
      }
    } else await coreStart();
    return () => subscriptions.forEach((off) => off());
  }

  async function coreStart(): Promise<void> {
    await shell.invoke("backend_start");
  }

  return {
    coreRequest,
    onCoreEvent,
    coreDispatch,
    coreWire,
    coreStart,
    /** How many requests wait for their answer. */
    pendingCount: () => pending.size,
  };
}

export type CoreClient = ReturnType<typeof createCoreClient>;

function sessionStore(): Storage | null {
  try {
    return typeof sessionStorage === "undefined" ? null : sessionStorage;
  } catch {
    return null;
  }
}

// The page's one client, bound to the shell's page interface.
const client = createCoreClient(
  {
    invoke: (cmd, args) => hv().invoke(cmd, args),
    listen: (event, cb) => hv().listen(event, cb),
  },
  () => loadEpoch(sessionStore()),
  createShapes((line) => void uiLog(line)),
);

export const { coreRequest, onCoreEvent, coreDispatch, coreWire, coreStart } = client;
