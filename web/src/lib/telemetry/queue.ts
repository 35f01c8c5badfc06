// The telemetry queue bound to the shell's spool, the core and the store. Flows import
// `recordEvent`; the boot installs `uiErrorHook`; the signed-in steps call `telemetryAfterSignIn`.
import { app } from "../app.svelte";
import { coreRequest } from "../core";
import { useErrorReport } from "../root/errors";
import { telemetryAck, telemetryAdd, telemetryTake } from "../shell";
import { createTelemetryQueue, type EventOptions, type Send } from "./spool";

export { URGENT_KINDS, type EventOptions, type TelemetryEvent } from "./spool";

/** The wait after a sign-in before its upload. */
export const SIGNED_IN_UPLOAD_MS = 4_000;
/** The page's background tick while a player is signed in. */
export const TICK_MS = 5_000;

const queue = createTelemetryQueue({
  add: (event, blob) => telemetryAdd(event, blob),
  take: (maxBytes) => telemetryTake(maxBytes),
  ack: (ids, blob) => telemetryAck(ids, blob),
  now: () => Date.now(),
});

/** Makes and spools one event; answers its id (the given one, or a new UUID). */
export function recordEvent(kind: string, data: Record<string, unknown> = {}, options: EventOptions = {}, blob?: string | null): string {
  return queue.recordEvent(kind, data, options, blob);
}

export const telemetryDue = (now: number): boolean => queue.telemetryDue(now);
export const telemetryUpload = (send: Send): Promise<void> => queue.telemetryUpload(send);

/** The core request that takes a batch. */
export const sendToCore: Send = (batch) => coreRequest("telemetry.send", batch);

/** Installs the interface error reporting: at most five "ui.error" events per page load. */
export function uiErrorHook(): void {
  useErrorReport(queue.reportUiError);
}

/** A player is signed in, the core is there, the page is online and no restart is coming. */
export function sessionUsable(): boolean {
  return app.user !== null && app.connected && !app.offline && !app.expectRestart;
}

/** One beat of the background tick: an upload when the session allows it and one is due. */
export function telemetryTick(): void {
  if (sessionUsable() && telemetryDue(Date.now())) void telemetryUpload(sendToCore);
}

let ticking: ReturnType<typeof setInterval> | null = null;

/**
 * The signed-in steps' part: one upload four seconds after the sign-in when the session is still
 * usable, and the uploads on the five-second tick from then on (started once per page load).
 */
export function telemetryAfterSignIn(): void {
  setTimeout(() => {
    if (sessionUsable()) void telemetryUpload(sendToCore);
  }, SIGNED_IN_UPLOAD_MS);
  ticking ??= setInterval(telemetryTick, TICK_MS);
}
