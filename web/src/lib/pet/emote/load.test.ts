import { describe, expect, it, vi } from "vitest";
import type { Emote } from "../types";
import { EmoteHandle, emote_load, makeEmoteLoader } from "./load";

const record = (name: string): Emote => ({ name, desc: "", loop: false, begin: 0, end: 1, back: 0, stop: 2, tracks: {} });
const flush = () => new Promise((r) => setTimeout(r, 0));

describe("emote_load", () => {
  it("starts one import for an id however often it is asked, and answers the module's record", async () => {
    const imp = vi.fn(async () => ({ default: record("Floss") }));
    const load = makeEmoteLoader({ "./emotes/floss.json": imp });
    const [a, b] = [load("floss"), load("floss")];
    expect(a).toBe(b);
    expect((await a).name).toBe("Floss");
    await load("floss");
    expect(imp).toHaveBeenCalledTimes(1);
  });

  it("forgets a failed import, so that the next request tries again", async () => {
    const imp = vi.fn().mockRejectedValueOnce(new Error("offline")).mockResolvedValueOnce({ default: record("Dig") });
    const load = makeEmoteLoader({ "./emotes/dig.json": imp });
    await expect(load("dig")).rejects.toThrow("offline");
    expect((await load("dig")).name).toBe("Dig");
    expect(imp).toHaveBeenCalledTimes(2);
  });

  it("rejects an id the registry lacks", async () => {
    const load = makeEmoteLoader({ "./emotes/floss.json": async () => ({ default: record("Floss") }) });
    await expect(load("moonwalk")).rejects.toThrow("emote moonwalk: no such pack");
    await expect(load("constructor")).rejects.toThrow("emote constructor: no such pack");
    await expect(emote_load("../catalogue")).rejects.toThrow("no such pack");
  });

  it("loads the real modules, each with its record as default and the fields beside it", async () => {
    const e = await emote_load("backflip");
    expect(e).toMatchObject({ end: 16, stop: 18 });
    expect(emote_load("backflip")).toBe(emote_load("backflip"));
    const modules = import.meta.glob<Record<string, unknown>>("./emotes/*.json");
    const m = await modules["./emotes/backflip.json"]();
    for (const k of ["name", "desc", "loop", "begin", "end", "back", "stop", "tracks"]) expect(m[k]).toEqual((m.default as Record<string, unknown>)[k]);
  });
});

describe("EmoteHandle", () => {
  it("answers null until the record arrives, then the record, with a single load", async () => {
    const load = vi.fn(async (id: string) => record(id));
    const h = new EmoteHandle("floss", load);
    expect(load).not.toHaveBeenCalled();
    expect(h.get()).toBeNull();
    await flush();
    expect(h.get()?.name).toBe("floss");
    expect(h.failed).toBe(false);
    expect(load).toHaveBeenCalledTimes(1);
  });

  it("turns failed when the load fails and never tries again", async () => {
    const load = vi.fn(async (): Promise<Emote> => {
      throw new Error("offline");
    });
    const h = new EmoteHandle("dig", load);
    expect(h.get()).toBeNull();
    await flush();
    expect(h.failed).toBe(true);
    expect(h.get()).toBeNull();
    await flush();
    expect(load).toHaveBeenCalledTimes(1);
  });
});
