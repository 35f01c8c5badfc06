// Shell commands that only the core client, the boot flow and the emblem service call. The rest
// of the page goes through shell.ts.
import { call } from "./hv";

/** The connected core's hello without its token member. */
export type CoreHello = Record<string, unknown>;

export interface EmblemInfo {
  key: string | null;
  rev: string | null;
  frames: number | null;
  cols: number | null;
  rows: number | null;
  delays: number[] | null;
  sizes: number[] | null;
  color: string | null;
}

export interface EmblemSheets {
  base: string;
  rev: string;
  frames: number;
  cols: number;
  rows: number;
  delays: number[];
  sizes: number[];
}

export const coreSend = (line: string) => call<null>("core_send", { line });
export const coreHello = () => call<CoreHello | null>("core_hello");
export const backendStart = () => call<null>("backend_start");

export const emblemGet = (url: string) => call<EmblemInfo>("emblem_get", { url });
export const emblemCheck = (url: string) => call<EmblemInfo | null>("emblem_check", { url });
export const emblemSheets = (sheets: EmblemSheets) => call<EmblemInfo>("emblem_sheets", { ...sheets });
