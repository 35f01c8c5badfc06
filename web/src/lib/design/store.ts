// A little local storage for the page, under the prefix "hv:". Values are kept as JSON; a
// failure to read gives the default and a failure to write is ignored.

export const STORE_PREFIX = "hv:";

function storage(): Storage | null {
  try {
    return typeof localStorage !== "undefined" ? localStorage : null;
  } catch {
    return null;
  }
}

export const store = {
  get<T>(key: string, def: T): T {
    try {
      const raw = storage()?.getItem(STORE_PREFIX + key);
      if (raw === null || raw === undefined) return def;
      return JSON.parse(raw) as T;
    } catch {
      return def;
    }
  },
  put(key: string, value: unknown): void {
    try {
      storage()?.setItem(STORE_PREFIX + key, JSON.stringify(value));
    } catch {
      // Full or refused: the page goes on without it.
    }
  },
};
