// Thumbnail batches: one after another through a chain of promises, all drawn by the page's one
// off-screen viewer once the 3D library is there; each answer lands in the cache the caller gives.
import { skin_thumbnails, type ThumbEntry } from "../design/viewer";
import { threeReady } from "./three-load";

let chain: Promise<void> = Promise.resolve();

/** Queues the entries whose keys the cache does not hold yet; `done` runs after each answer. */
export function queueThumbs(entries: readonly ThumbEntry[], cache: Record<string, string>, done: () => void = () => {}): Promise<void> {
  const fresh = entries.filter((e, i) => !(e.key in cache) && entries.findIndex((x) => x.key === e.key) === i);
  if (fresh.length === 0) return chain;
  chain = chain.then(async () => {
    if (!(await threeReady())) return;
    await skin_thumbnails(fresh, (key, picture) => {
      cache[key] = picture;
      done();
    }).catch(() => {});
  });
  return chain;
}

/** The catalogue's thumbnails, kept for the whole page. */
export const catalogThumbs: Record<string, string> = {};
