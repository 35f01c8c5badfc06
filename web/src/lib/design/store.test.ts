import { afterEach, describe, expect, it, vi } from "vitest";
import { store } from "./store";

afterEach(() => vi.unstubAllGlobals());

function memory() {
  const items = new Map<string, string>();
  return {
    items,
    getItem: (k: string) => items.get(k) ?? null,
    setItem: (k: string, v: string) => void items.set(k, v),
  };
}

describe("the page's local storage", () => {
  it("keeps values as JSON under the prefix hv:", () => {
    const ls = memory();
    vi.stubGlobal("localStorage", ls);
    store.put("devTheme", "winter");
    store.put("view", { w: 3, list: [1, 2] });
    expect([...ls.items.keys()]).toEqual(["hv:devTheme", "hv:view"]);
    expect(store.get("devTheme", null)).toBe("winter");
    expect(store.get("view", null)).toEqual({ w: 3, list: [1, 2] });
    expect(store.get("missing", 7)).toBe(7);
  });

  it("gives the default for unreadable values and ignores failures", () => {
    const ls = memory();
    ls.items.set("hv:bad", "{not json");
    vi.stubGlobal("localStorage", {
      ...ls,
      setItem: () => {
        throw new Error("QuotaExceededError");
      },
    });
    expect(store.get("bad", "d")).toBe("d");
    expect(() => store.put("x", 1)).not.toThrow();
    vi.stubGlobal("localStorage", undefined);
    expect(store.get("x", "none")).toBe("none");
  });
});
