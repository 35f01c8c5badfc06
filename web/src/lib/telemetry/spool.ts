// The page's telemetry queue: events are made here and handed to the shell's spool at once; the
// spool is drained in rounds through the core. Per page load it keeps only the urgent flag, the
// running mark, the next upload time and the count of interface errors reported.
import type { AppState } from "../app.svelte";
import type { TelemetryBatch } from "../shell";
import { newUuid } from "./crash";
import { redactValue } from "./redact";

/** Kinds that ask for an upload at the next chance. */
export const URGENT_KINDS: ReadonlySet<string> = new Set([
  "game.crash",
  "game.ingame",
  "game.end",
  "game.launch.fail",
  "boot.fail",
  "install.fail",
  "login.fail",
  "ui.error",
]);

/** Bytes asked of the spool per round. */
export const BATCH_BYTES = 204_800;
export const MAX_ROUNDS = 6;
export const NEXT_UPLOAD_MS = 60_000;
export const RETRY_UPLOAD_MS = 300_000;
export const UI_ERROR_LIMIT = 5;
export const UI_ERROR_TEXT_MAX = 500;
export const UI_ERROR_STACK_MAX = 2_000;

/**
 * Whether uploads may run: a player is signed in, the core is there, the page is online and no
 * core restart is coming.
 */
export function sessionUsable(app: Pick<AppState, "user" | "connected" | "offline" | "expectRestart">): boolean {
  return app.user !== null && app.connected && !app.offline && !app.expectRestart;
}

export interface EventOptions {
  id?: string;
  client?: string | null;
  clientUuid?: string | null;
  session?: string | null;
}

export interface TelemetryEvent {
  id: string;
  ts: number;
  kind: string;
  data: Record<string, unknown>;
  client?: string;
  clientUuid?: string;
  session?: string;
}

export interface SendAnswer {
  events?: unknown;
  blob?: unknown;
}

export type Send = (batch: { install: string; shell: string; events: unknown[]; blob?: unknown }) => Promise<SendAnswer>;

export interface SpoolDeps {
  add(event: Record<string, unknown>, blob?: string | null): Promise<unknown>;
  take(maxBytes: number): Promise<TelemetryBatch>;
  ack(ids: string[], blob: string | null): Promise<unknown>;
  now(): number;
  uuid?: () => string;
}

function failureText(e: unknown): string {
  if (typeof e === "string") return e;
  if (e instanceof Error) return e.message;
  return String(e);
}

export function createTelemetryQueue(deps: SpoolDeps) {
  const uuid = deps.uuid ?? (() => newUuid());
  let urgent = false;
  let running = false;
  let nextAt = 0;
  let uiErrors = 0;
  const adding = new Set<Promise<void>>();

  // A refusal of the spool is ignored, except that an attachment is never allowed to take its
  // event down with it: the event is spooled again without it and says why.
  async function spool(event: TelemetryEvent, blob: string | null): Promise<void> {
    try {
      await deps.add(event as unknown as Record<string, unknown>, blob);
    } catch (e) {
      if (blob === null) return;
      const bare = { ...event, data: { ...event.data, blobError: failureText(e) } };
      await deps.add(bare as unknown as Record<string, unknown>, null).catch(() => {});
    }
  }

  function recordEvent(kind: string, data: Record<string, unknown> = {}, options: EventOptions = {}, blob?: string | null): string {
    const id = options.id || uuid();
    const event: TelemetryEvent = { id, ts: deps.now(), kind, data: redactValue(data ?? {}) };
    if (options.client) event.client = options.client;
    if (options.clientUuid) event.clientUuid = options.clientUuid;
    if (options.session) event.session = options.session;
    if (URGENT_KINDS.has(kind)) urgent = true;
    const done = spool(event, blob ?? null);
    adding.add(done);
    void done.finally(() => adding.delete(done));
    return id;
  }

  /** Resolves when every event recorded so far has been handed to the spool. */
  async function spooled(): Promise<void> {
    while (adding.size > 0) await Promise.all([...adding]);
  }

  function telemetryDue(now: number): boolean {
    return !running && (urgent || now >= nextAt);
  }

  async function telemetryUpload(send: Send): Promise<void> {
    if (running) return;
    running = true;
    urgent = false;
    let failed = false;
    try {
      for (let round = 0; round < MAX_ROUNDS; round++) {
        const batch = await deps.take(BATCH_BYTES);
        const events = Array.isArray(batch?.events) ? batch.events : [];
        const blob = batch?.blob ?? null;
        if (events.length === 0 && !blob) break;
        const body: Parameters<Send>[0] = { install: batch.install, shell: batch.shell, events };
        if (blob) body.blob = blob;
        const answer = await send(body);
        const ids = answer?.events ? events.map((e) => String(e.id)) : [];
        const blobId = answer?.blob && blob ? blob.id : null;
        if (ids.length === 0 && blobId === null) break;
        await deps.ack(ids, blobId);
      }
    } catch {
      failed = true;
    } finally {
      nextAt = deps.now() + (failed ? RETRY_UPLOAD_MS : NEXT_UPLOAD_MS);
      running = false;
    }
  }

  /** One uncaught interface error; no more than five per page load are reported. */
  function reportUiError(message: string, stack: string): void {
    if (uiErrors >= UI_ERROR_LIMIT) return;
    uiErrors += 1;
    recordEvent("ui.error", {
      error: String(message ?? "").slice(0, UI_ERROR_TEXT_MAX),
      stack: String(stack ?? "").slice(0, UI_ERROR_STACK_MAX),
    });
  }

  return { recordEvent, spooled, telemetryDue, telemetryUpload, reportUiError };
}

export type TelemetryQueue = ReturnType<typeof createTelemetryQueue>;
