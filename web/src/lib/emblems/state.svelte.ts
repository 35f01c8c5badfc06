// The emblem answers of this page load: one request per picture address, the answers in a
// reactive record so that every view drawing an emblem renders again when its answer arrives.
import { emblemCheck, emblemGet, emblemSheets, type EmblemInfo } from "../shell-internal";

/** A ready set of sheets the core announced for a picture address. */
export interface CoreEmblem {
  src: string;
  base: string;
  rev: string;
  frames: number;
  cols: number;
  rows: number;
  delays: number[];
  sizes: number[];
}

/** An answer that has passed the shape check: every member the drawing needs is present. */
export interface Emblem {
  key: string;
  rev: string;
  frames: number;
  cols: number;
  rows: number;
  delays: number[];
  sizes: number[];
  color: string | null;
}

/** The wait before the one freshness check of an address, in ms. */
export const CHECK_AFTER_MS = 8000;

/** Address -> answer, or null once the request failed. A missing address was not asked yet. */
export const emblems: Record<string, Emblem | null> = $state({});
const requested = new Set<string>();
const descriptors = new Map<string, CoreEmblem>();

const posInt = (v: unknown): v is number => Number.isInteger(v) && (v as number) > 0;
const numbers = (v: unknown, ok: (n: unknown) => boolean): v is number[] => Array.isArray(v) && v.every(ok);

/** The shell's answer as an `Emblem`, or null when any member has the wrong shape. */
export function emblemShape(v: unknown): Emblem | null {
  if (!v || typeof v !== "object") return null;
  const o = v as Record<string, unknown>;
  if (typeof o.key !== "string" || !/^[0-9a-f]{16}$/i.test(o.key)) return null;
  if (typeof o.rev !== "string" || !/^[0-9a-z]{1,64}$/i.test(o.rev)) return null;
  if (!posInt(o.frames) || !posInt(o.cols) || !posInt(o.rows)) return null;
  if (!numbers(o.delays, (n) => typeof n === "number" && Number.isFinite(n) && n >= 0)) return null;
  if (!numbers(o.sizes, posInt) || o.sizes.length === 0) return null;
  const color = typeof o.color === "string" && /^#[0-9a-f]{6}$/i.test(o.color) ? o.color : null;
  return {
    key: o.key,
    rev: o.rev,
    frames: o.frames,
    cols: o.cols,
    rows: o.rows,
    delays: [...o.delays],
    sizes: [...o.sizes],
    color,
  };
}

/** Records the core's sheets for its picture address; the request of that address tries them first. */
export function coreEmblemAdd(c: CoreEmblem): string {
  descriptors.set(c.src, c);
  return c.src;
}

async function fromCore(c: CoreEmblem): Promise<Emblem | null> {
  try {
    const { base, rev, frames, cols, rows, delays, sizes } = c;
    return emblemShape(await emblemSheets({ base, rev, frames, cols, rows, delays, sizes }));
  } catch {
    return null;
  }
}

async function run(address: string): Promise<void> {
  const core = descriptors.get(address);
  if (core) {
    const got = await fromCore(core);
    if (got) {
      emblems[address] = got;
      return;
    }
  }
  try {
    emblems[address] = emblemShape(await emblemGet(address));
  } catch {
    emblems[address] = null;
  }
  if (core) return;
  setTimeout(() => {
    emblemCheck(address).then(
      (fresh) => {
        const checked = emblemShape(fresh);
        if (checked) emblems[address] = checked;
      },
      () => {},
    );
  }, CHECK_AFTER_MS);
}

const running = new Map<string, Promise<void>>();

/** Starts the one request of an address in this page load. */
export function emblemRequest(address: string): void {
  if (requested.has(address)) return;
  requested.add(address);
  running.set(
    address,
    new Promise((done) => queueMicrotask(() => void run(address).finally(done))),
  );
}

/** Settles once the addresses' requests have stored their answers (or their failures). */
export function emblemsAnswered(addresses: readonly string[]): Promise<void> {
  return Promise.all(addresses.map((a) => running.get(a))).then(() => undefined);
}

/** The emblem's accent colour, or null; asks for the emblem when it was not asked yet. */
export function emblemColor(address: string): string | null {
  if (!(address in emblems)) emblemRequest(address);
  return emblems[address]?.color ?? null;
}

/** Forgets every answer, request and descriptor (a fresh page load, for tests). */
export function emblemsReset(): void {
  for (const k of Object.keys(emblems)) delete emblems[k];
  requested.clear();
  running.clear();
  descriptors.clear();
}
