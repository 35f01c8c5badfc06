import { describe, expect, it } from "vitest";
import { createCoreClient, type CoreShell } from "./core";
import { ANSWER_READERS, createShapes, readInfo, readProfiles, readStats, readUser, type Dropped } from "./shapes";

const GOOD = [
  { uuid: "u-a", name: "Ash", address: "a.example", installed: true, sortIndex: 2 },
  { uuid: "u-b", name: "Birch" },
];

// Entries a core that lies may send beside good ones, and what the page keeps of each.
const HOSTILE: Array<[string, unknown, unknown]> = [
  ["null", null, undefined],
  ["a number", 5, undefined],
  ["a text", "server", undefined],
  ["a list", [1, 2], undefined],
  ["an empty object", {}, undefined],
  ["a uuid that is a number", { uuid: 7, name: "Seven" }, undefined],
  ["an empty uuid", { uuid: "", name: "None" }, undefined],
  ["no name", { uuid: "u-x" }, undefined],
  ["a name that is an object", { uuid: "u-x", name: { ru: "Икс" } }, undefined],
  ["the uuid of a server before it", { uuid: "u-a", name: "Ash again" }, undefined],
  ["a name that is a number", { uuid: "u-n", name: 42 }, { uuid: "u-n", name: "42" }],
  [
    "members of the wrong types",
    { uuid: "u-m", name: "M", address: ["x"], installed: "yes", sortIndex: "1", description: { a: 1 }, dir: 5, properties: { "hv.color": 3, "hv.emblem": "e" } },
    { uuid: "u-m", name: "M", dir: "5", properties: { "hv.emblem": "e" } },
  ],
  ["properties that are a list", { uuid: "u-p", name: "P", properties: ["x"] }, { uuid: "u-p", name: "P", properties: {} }],
];

describe("the server profiles", () => {
  it.each(HOSTILE)("%s beside good servers", (_, entry, kept) => {
    const dropped: Dropped = { n: 0 };
    const out = readProfiles([...GOOD, entry], dropped);
    expect(out).toEqual(kept === undefined ? GOOD : [...GOOD, kept]);
    expect(dropped.n).toBe(kept === undefined ? 1 : 0);
  });

  it("leaves an answer that is no list to the caller, which keeps its list", () => {
    const dropped: Dropped = { n: 0 };
    expect(readProfiles({ uuid: "u-a" }, dropped)).toEqual({ uuid: "u-a" });
    expect(readProfiles(null, dropped)).toBeNull();
    expect(dropped.n).toBe(0);
  });
});

describe("the user", () => {
  it.each([
    [{ username: 12345 }, { username: "12345" }],
    [{ username: { first: "a" } }, {}],
    [{ username: null, id: 3 }, { id: 3 }],
    [{ username: "Mira" }, { username: "Mira" }],
    [null, null],
  ])("%j reads as %j", (user, read) => {
    expect(readUser(user)).toEqual(read);
  });
});

describe("the info bundle", () => {
  it("keeps news with an id each once, object reminders and notices, and readable map values", () => {
    const dropped: Dropped = { n: 0 };
    const b = readInfo(
      {
        news: [{ id: 1, title: "a" }, null, { title: "no id" }, { id: 1, title: "again" }, { id: "1", title: "text id" }, [3]],
        reminders: [{ title: "r" }, "x", 4],
        notices: [null, { id: "n" }],
        states: { "u-a": "maint", "u-b": 3, "u-c": { state: "restart" }, "u-d": null },
        sizes: { "u-a": 10, "u-b": "big", "u-c": Infinity },
        prints: { "u-a": "p1", "u-b": 2 },
        links: { vote: "https://v.example", forgot: ["x"] },
        theme: { on: true, attr: "winter" },
      },
      dropped,
    );
    expect(b.news).toEqual([{ id: 1, title: "a" }, { id: "1", title: "text id" }]);
    expect(b.reminders).toEqual([{ title: "r" }]);
    expect(b.notices).toEqual([{ id: "n" }]);
    expect(b.states).toEqual({ "u-a": "maint", "u-c": { state: "restart" } });
    expect(b.sizes).toEqual({ "u-a": 10 });
    expect(b.prints).toEqual({ "u-a": "p1" });
    expect(b.links).toEqual({ vote: "https://v.example" });
    expect(b.theme).toEqual({ on: true, attr: "winter" });
    expect(dropped.n).toBe(4 + 2 + 1 + 2 + 2 + 1 + 1);
  });

  it("counts a bundle that is no object as empty", () => {
    const dropped: Dropped = { n: 0 };
    expect(readInfo("news", dropped)).toEqual({});
    expect(dropped.n).toBe(1);
    // A bundle without states stays without them: the page then stops polling the states.
    expect(Object.hasOwn(readInfo({ news: [] }, dropped), "states")).toBe(false);
  });
});

describe("the statistics", () => {
  it("keeps object entries, their names and hidden columns only as texts", () => {
    const dropped: Dropped = { n: 0 };
    const out = readStats([{ profileUUID: 4, profile: "Ash", rank: ["r"], hide: ["rank", 2] }, "x", { profile: null }], dropped);
    expect(out).toEqual([{ profile: "Ash", hide: ["rank"] }, { profile: null }]);
    expect(dropped.n).toBe(1);
  });
});

describe("the skin catalogue and the presets", () => {
  it("keep each catalogue id and each preset slot once, the first of them", () => {
    const dropped: Dropped = { n: 0 };
    const items = [{ id: "a", title: "A" }, { id: "a", title: "A again" }, { id: 7 }, { id: "7" }, { id: 7 }, { title: "no id" }];
    const catalog = ANSWER_READERS["lk.skins"]!({ ok: true, value: { items, current: null } }, dropped);
    expect(catalog).toEqual({ ok: true, value: { items: [{ id: "a", title: "A" }, { id: 7 }, { id: "7" }], current: null } });
    expect(dropped.n).toBe(3);

    dropped.n = 0;
    const presets = [{ slot: 0, name: "first" }, { slot: 0, name: "twin" }, { slot: 2 }, { slot: "2" }, { slot: -1 }, { slot: 1.5 }];
    const lk = ANSWER_READERS["lk.skin"]!({ skin: { presetSlots: 3, presets }, rights: {} }, dropped);
    expect(lk).toEqual({ skin: { presetSlots: 3, presets: [{ slot: 0, name: "first" }, { slot: 2 }] }, rights: {} });
    expect(dropped.n).toBe(4);
    // Answers of another form are the callers' to refuse.
    expect(ANSWER_READERS["lk.skins"]!({ ok: false, message: "off" }, dropped)).toEqual({ ok: false, message: "off" });
    expect(ANSWER_READERS["lk.skin"]!(null, dropped)).toBeNull();
  });
});

describe("the core client with the shape checks", () => {
  function client() {
    const lines: string[] = [];
    const shell: CoreShell = { invoke: async () => null, listen: async () => () => {} };
    return { lines, core: createCoreClient(shell, 1, createShapes((l) => lines.push(l))) };
  }

  it("answers and pushes arrive read, and each source is logged once", async () => {
    const { lines, core } = client();
    const first = core.coreRequest("profiles");
    core.coreDispatch({ id: 1 * 2 ** 24 + 1, ok: [...GOOD, null, 5] });
    expect(await first).toEqual(GOOD);
    const second = core.coreRequest("profiles");
    core.coreDispatch({ id: 1 * 2 ** 24 + 2, ok: [{}, ...GOOD] });
    expect(await second).toEqual(GOOD);
    const pushed: unknown[] = [];
    core.onCoreEvent("profiles", (d) => pushed.push(d));
    core.coreDispatch({ ev: "profiles", d: ["x", GOOD[0]] });
    expect(pushed).toEqual([[GOOD[0]]]);
    expect(lines).toEqual(["core answer profiles: 2 unreadable entries dropped", "core push profiles: 1 unreadable entries dropped"]);
  });

  it("passes the answers of methods without a reader as they came", async () => {
    const { lines, core } = client();
    const got = core.coreRequest("settings", { uuid: "u" });
    core.coreDispatch({ id: 1 * 2 ** 24 + 1, ok: [null, 5] });
    expect(await got).toEqual([null, 5]);
    expect(lines).toEqual([]);
  });
});
