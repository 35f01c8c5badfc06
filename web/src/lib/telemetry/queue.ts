// The page's telemetry events: each one is made here and handed to the shell's spool.
import { telemetryAdd } from "../shell";

export interface RecordOptions {
  id?: string;
  client?: string;
  clientUuid?: string;
  session?: string;
}

/** Makes an event of `kind`, hands it to the spool (a failure is ignored) and returns its id. */
export function recordEvent(kind: string, data: Record<string, unknown> = {}, options: RecordOptions = {}, blob?: string | null): string {
  const id = options.id || crypto.randomUUID();
  const event: Record<string, unknown> = { id, ts: Date.now(), kind, data };
  for (const key of ["client", "clientUuid", "session"] as const) if (options[key]) event[key] = options[key];
  telemetryAdd(event, blob ?? null).catch(() => {});
  return id;
}

/** Drains the spool through `send`; the uploads themselves are not part of the page yet. */
export async function telemetryUpload(_send: (batch: unknown) => Promise<unknown>): Promise<void> {}
