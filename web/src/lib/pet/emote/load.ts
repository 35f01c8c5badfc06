// Loading emotes on demand: each emote is its own module, fetched on first use and kept.
import type { Emote } from "../types";

/** An emote module: the record as its default export, each field beside it. */
export type EmoteModule = Emote & { default: Emote };

/** Module key -> import, keyed "./emotes/<id>.json". */
export type EmoteRegistry = Record<string, () => Promise<unknown>>;

// Not eager: the build makes one chunk per emote, and none is fetched until it is asked for.
const MODULES: EmoteRegistry = import.meta.glob("./emotes/*.json");

export const emote_key = (id: string): string => `./emotes/${id}.json`;

/** A loader over a registry, with its own cache of promises. */
export function makeEmoteLoader(registry: EmoteRegistry): (id: string) => Promise<Emote> {
  const cache = new Map<string, Promise<Emote>>();
  return (id) => {
    const known = cache.get(id);
    if (known) return known;
    const load = Object.prototype.hasOwnProperty.call(registry, emote_key(id)) ? registry[emote_key(id)] : undefined;
    if (!load) return Promise.reject(new Error(`emote ${id}: no such pack`));
    const p = load().then((m) => ((m as { default?: Emote }).default ?? m) as Emote);
    cache.set(id, p);
    // A failed import is forgotten, so that the next request tries again.
    p.catch(() => {
      if (cache.get(id) === p) cache.delete(id);
    });
    return p;
  };
}

/** The record of emote `id`; the same promise for every call until an import fails. */
export const emote_load: (id: string) => Promise<Emote> = makeEmoteLoader(MODULES);

/** A lazy handle for one action: the first `get` starts the one load it will ever make. */
export class EmoteHandle {
  private record: Emote | null = null;
  private started = false;
  /** True once the load has failed. */
  failed = false;

  constructor(
    readonly id: string,
    private readonly load: (id: string) => Promise<Emote> = emote_load,
  ) {}

  /** The record once it has arrived, else null (starting the load on the first call). */
  get(): Emote | null {
    if (!this.started) {
      this.started = true;
      this.load(this.id).then(
        (e) => {
          this.record = e;
        },
        () => {
          this.failed = true;
        },
      );
    }
    return this.record;
  }
}
