// The telemetry queue bound to the shell's spool, the core and the store. Flows import
// `recordEvent`; the boot installs `uiErrorHook`; the sign-in uploads after its wait and the
// servers' refresh tick calls `telemetryTick`.
import { app } from "../app.svelte";
import { coreRequest } from "../core";
import { useErrorReport } from "../root/errors";
import { telemetryAck, telemetryAdd, telemetryTake } from "../shell";
import { createTelemetryQueue, sessionUsable, type EventOptions, type Send } from "./spool";

export { URGENT_KINDS, type EventOptions, type TelemetryEvent } from "./spool";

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

/** One beat of the background tick: an upload when the session allows it and one is due. */
export function telemetryTick(): void {
  if (sessionUsable(app) && telemetryDue(Date.now())) void telemetryUpload(sendToCore);
}
