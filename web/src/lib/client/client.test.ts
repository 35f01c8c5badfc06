import { describe, expect, it } from "vitest";
import { clientFolder, plainDirName } from "./folder";
import { javaBad, javaMissing, javaRange } from "./java";
import { modGroups, modNotes, optionals, radioGroup, snapshot, switchedBy, unchanged, atDefaults } from "./mods";
import {
  applyTyped,
  keyStep,
  ramBounds,
  ramHint,
  ramTicks,
  ramZones,
  recommendedRange,
  shownValue,
  valueAt,
  type RamInput,
} from "./ram";

const input = (o: Partial<RamInput>): RamInput => ({ ramMb: 0, totalRamMb: 0, maxRamMb: 0, safeRamMb: 0, autoRamMb: 0, range: null, ...o });

describe("memory slider", () => {
  it.each([
    ["a 1,000 MB maximum still gives 1,024–1,536", { totalRamMb: 1000 }, 1536],
    ["the total memory is the maximum", { totalRamMb: 16384, maxRamMb: 8192 }, 16384],
    ["without a total the launcher's cap", { maxRamMb: 8192 }, 8192],
    ["nothing known", {}, 1536],
  ])("bounds: %s", (_n, o, max) => {
    expect(ramBounds(input(o))).toEqual({ min: 1024, max });
  });

  it.each([
    ["the chosen amount", { ramMb: 6144, autoRamMb: 4096 }, 6144],
    ["automatic shows its amount", { autoRamMb: 5120 }, 5120],
    ["then the range's start", { range: [3072, 4096] as const }, 3072],
    ["else 4 GB", {}, 4096],
  ])("shown value: %s", (_n, o, v) => {
    expect(shownValue(input(o))).toBe(v);
  });

  it.each([
    ["ArrowRight", 4096, 4608],
    ["ArrowUp", 4300, 4608],
    ["ArrowLeft", 4096, 3584],
    ["ArrowDown", 1024, 1024],
    ["PageUp", 4096, 6144],
    ["PageDown", 2048, 1024],
    ["PageUp", 15360, 16384],
    ["Home", 8192, 1024],
    ["End", 2048, 16384],
  ])("key %s from %i gives %i", (key, from, to) => {
    expect(keyStep(key, from, 1024, 16384)).toBe(to);
  });

  it("ignores other keys and snaps drags to 512 MB inside the bounds", () => {
    expect(keyStep("a", 4096, 1024, 16384)).toBeNull();
    expect(valueAt(0.5, 1024, 16384)).toBe(8704);
    expect(valueAt(-1, 1024, 16384)).toBe(1024);
    expect(valueAt(2, 1024, 16384)).toBe(16384);
  });

  it.each([
    ["99999", { v: 16384, clamped: true }],
    ["700", { v: 1024, clamped: true }],
    ["6000", { v: 6000, clamped: false }],
    ["6 0a0 0", { v: 6000, clamped: false }],
    ["123456", { v: 12345, clamped: false }],
    ["", null],
  ])("typed %j", (text, want) => {
    expect(applyTyped(text, 1024, 16384)).toEqual(want);
  });

  it("zones and ticks with a range, a safe amount and 16 GB", () => {
    const r = input({ totalRamMb: 16384, safeRamMb: 8192, range: [4096, 6144] });
    const span = 16384 - 1024;
    const f = (mb: number) => (mb - 1024) / span;
    expect(ramZones(r)).toEqual([
      { name: "z-low", from: 0, to: f(4096) },
      { name: "z-ok", from: f(4096), to: f(6144) },
      { name: "z-more", from: f(6144), to: f(8192) },
      { name: "z-risk", from: f(8192), to: 1 },
    ]);
    const ticks = ramTicks(r);
    expect(ticks.map((t) => t.gb)).toEqual([2, 4, 6, 8, 10, 12, 14, 16]);
    expect(ticks.filter((t) => t.last)).toEqual([{ gb: 16, at: 1, last: true, end: true }]);
  });

  it.each([
    ["no range, no safe amount: one zone", input({ totalRamMb: 8192 }), ["z-more"]],
    ["no range with a safe amount", input({ totalRamMb: 8192, safeRamMb: 6144 }), ["z-more", "z-risk"]],
    ["a range beyond the safe amount drops the empty zones", input({ totalRamMb: 8192, safeRamMb: 4096, range: [6144, 8192] }), ["z-low", "z-risk"]],
    ["a range starting below the minimum has no low zone", input({ totalRamMb: 8192, range: [512, 2048] }), ["z-ok", "z-more"]],
  ])("zones: %s", (_n, r, names) => {
    expect(ramZones(r).map((z) => z.name)).toEqual(names);
  });

  it.each([
    [6144, 1, [1, 2, 3, 4, 5, 6], true],
    [7000, 1, [1, 2, 3, 4, 5, 6], false],
    [32768, 4, [4, 8, 12, 16, 20, 24, 28, 32], true],
    [65536, 8, [8, 16, 24, 32, 40, 48, 56, 64], true],
    [1000, 1, [1], false],
  ])("ticks for a %i MB maximum every %i GB", (max, _k, gbs, end) => {
    const ticks = ramTicks(input({ totalRamMb: max }));
    expect(ticks.map((t) => t.gb)).toEqual(gbs);
    expect(ticks.at(-1)?.end).toBe(end);
  });

  it.each([
    ["auto, nothing known", input({}), 0, { key: "ram.auto" }],
    ["auto, no amount, 16 GB", input({ totalRamMb: 16384 }), 0, { key: "ram.autoJava", params: { q: "4 ГБ" } }],
    ["auto below the range", input({ totalRamMb: 8192, autoRamMb: 2048, range: [4096, 6144] }), 0, { key: "ram.autoShort2", params: { v: "2 ГБ", a: "4 ГБ", total: "8 ГБ" }, warn: true }],
    ["auto within the range", input({ totalRamMb: 8192, autoRamMb: 4096, range: [4096, 6144] }), 0, { key: "ram.autoIs", params: { v: "4 ГБ", a: "4", b: "6 ГБ", total: "8 ГБ" } }],
    ["auto without a range", input({ totalRamMb: 8192, autoRamMb: 3072 }), 0, { key: "ram.autoIsNoRec", params: { v: "3 ГБ", total: "8 ГБ" } }],
    ["above the safe amount", input({ ramMb: 14336, totalRamMb: 16384, safeRamMb: 12288 }), 14336, { key: "ram.risk", params: { keep: "2 ГБ", total: "16 ГБ" }, warn: true }],
    ["below the range", input({ ramMb: 2048, totalRamMb: 16384, range: [4096, 6144] }), 2048, { key: "ram.low", params: { a: "4 ГБ" }, warn: true }],
    ["within the range", input({ ramMb: 5120, totalRamMb: 16384, range: [4096, 6144] }), 5120, { key: "ram.recYou", params: { a: "4", b: "6 ГБ", total: "16 ГБ" } }],
    ["within the range, total unknown", input({ ramMb: 5120, maxRamMb: 8192, range: [4096, 6144] }), 5120, { key: "ram.rec", params: { a: "4", b: "6 ГБ" } }],
    ["above the range", input({ ramMb: 8192, totalRamMb: 16384, range: [4096, 6144] }), 8192, { key: "ram.more", params: { a: "4", b: "6 ГБ" } }],
    ["no range, a safe amount", input({ ramMb: 4096, totalRamMb: 16384, safeRamMb: 12288 }), 4096, { key: "ram.safe", params: { safe: "12 ГБ" } }],
    ["no range, only the maximum", input({ ramMb: 4096, totalRamMb: 16384 }), 4096, { key: "ram.max", params: { max: "16 ГБ" } }],
  ])("hint: %s", (_n, r, v, hint) => {
    expect(ramHint(r, v)).toEqual(hint);
  });

  it("has no hint when nothing is known of a manual amount", () => {
    expect(ramHint(input({ ramMb: 4096 }), 4096)).toBeNull();
  });

  it.each([
    ["recRam wins", { recRam: [3072, 5120] }, { properties: { "hv.ram": "4096-8192" }, ram: 2048 }, [3072, 5120]],
    ["hv.ram with spaces", {}, { properties: { "hv.ram": "4096 - 8192" } }, [4096, 8192]],
    ["a single number in hv.ram is ignored", {}, { properties: { "hv.ram": "4096" } }, null],
    ["the pack's hint, capped by 2 GB", { maxRamMb: 16384 }, { ram: 4096 }, [4096, 6144]],
    ["the pack's hint, capped by the maximum", { maxRamMb: 5120 }, { ram: 4096 }, [4096, 5120]],
    ["the pack's hint without a maximum", {}, { ram: 4096 }, [4096, 4096]],
    ["nothing", {}, {}, null],
  ])("recommended range: %s", (_n, settings, profile, want) => {
    expect(recommendedRange(settings, profile)).toEqual(want);
  });
});

describe("Java", () => {
  it.each([
    [{ minJava: 17, maxJava: 17 }, "17"],
    [{ minJava: 17, maxJava: 21 }, "17–21"],
    [{ minJava: 17, maxJava: 99 }, "17+"],
    [{ minJava: 8 }, "8+"],
    [{}, null],
  ])("range label of %j", (profile, label) => {
    expect(javaRange(profile)).toBe(label);
  });

  const list = [
    { path: "/jvm/8", version: "8", recommended: false, compatible: false },
    { path: "/jvm/17", version: "17", recommended: true, compatible: true },
  ];
  it("warns only when the chosen (else recommended) Java is a listed incompatible one", () => {
    expect(javaBad({ javaList: list, java: "/jvm/8" })).toBe(true);
    expect(javaBad({ javaList: list, recommendedJava: "/jvm/8" })).toBe(true);
    expect(javaBad({ javaList: list, java: "/jvm/17", recommendedJava: "/jvm/8" })).toBe(false);
    expect(javaBad({ javaList: list, java: "/elsewhere" })).toBe(false);
  });
  it("says which Java is missing only with a list and a range", () => {
    expect(javaMissing({ javaList: [list[0]] }, { minJava: 17, maxJava: 21 })).toEqual({ key: "java.none", params: { range: "17–21" } });
    expect(javaMissing({ javaList: [] }, { minJava: 17 })).toEqual({ key: "java.auto" });
    expect(javaMissing({ javaList: [list[0]] }, {})).toEqual({ key: "java.auto" });
  });
});

describe("client folder", () => {
  it.each([
    ["a plain name", "server1", true],
    ["a name with spaces and dots", "My pack 1.20", true],
    ["parent", "..", false],
    ["current", ".", false],
    ["a nested path", "a/b", false],
    ["a backslash path", "a\\..\\b", false],
    ["absolute", "/etc", false],
    ["a drive", "C:evil", false],
    ["empty", "", false],
    ["a NUL", "a\0b", false],
    ["not text", 42, false],
  ])("%s", (_n, dir, ok) => {
    expect(plainDirName(dir)).toBe(ok);
    expect(clientFolder({ dir }, { updatesDir: "/home/p/.local/share/HALVOREN/updates" }) !== null).toBe(ok);
  });

  it("joins with the clients folder's own separator, once", () => {
    expect(clientFolder({ dir: "north" }, { updatesDir: "/data/updates/" })).toBe("/data/updates/north");
    expect(clientFolder({ dir: "north" }, { updatesDir: "D:\\Games\\HV" })).toBe("D:\\Games\\HV\\north");
    expect(clientFolder({ dir: "north" }, null)).toBeNull();
    expect(clientFolder({}, { updatesDir: "/data" })).toBeNull();
  });
});

const mod = (name: string, o: Record<string, unknown> = {}) => ({ name, enabled: false, visible: true, available: true, ...o });

describe("optional mods", () => {
  const settings = {
    optionals: [
      mod("JEI", { enabled: true, def: true }),
      mod("Sodium", { category: "Graphics", group: ["OptiFine"], enabled: true }),
      mod("OptiFine", { category: "Graphics", group: ["Sodium"] }),
      mod("Minimap", { category: "Maps", dependencies: ["Core lib"] }),
      mod("Hidden", { visible: false }),
    ],
  };

  it("groups visible mods by category in order, with headings and one-of marks", () => {
    const { groups, headings } = modGroups(settings);
    expect(headings).toBe(true);
    expect(groups.map((g) => [g.category, g.mods.map((m) => m.name), g.oneOf])).toEqual([
      ["", ["JEI"], false],
      ["Graphics", ["Sodium", "OptiFine"], true],
      ["Maps", ["Minimap"], false],
    ]);
    expect(radioGroup(optionals(settings)[1])).toBe(radioGroup(optionals(settings)[2]));
    expect(radioGroup(optionals(settings)[0])).toBeNull();
  });

  it("switching an alternative on notes the one it turned off", () => {
    const before = { JEI: true, Sodium: true, OptiFine: false, Minimap: false, Hidden: false };
    const after = optionals({ optionals: [mod("JEI", { enabled: true }), mod("Sodium"), mod("OptiFine", { enabled: true }), mod("Minimap"), mod("Hidden")] });
    const switched = switchedBy("OptiFine", before, after);
    expect(switched).toEqual({ Sodium: { by: "OptiFine", on: false } });
    expect(modNotes(after[1], after, switched)).toEqual([{ key: "mods.offBy", params: { name: "OptiFine" } }]);
  });

  it.each([
    ["unavailable with a condition", mod("A", { available: false, needs: "rank VIP", dependencies: ["B"], limited: true }), [], ["mods.needs", "mods.limited"]],
    ["unavailable", mod("A", { available: false }), [], ["mods.na"]],
    ["required by enabled mods", mod("Lib", { enabled: true }), [mod("X", { enabled: true, dependencies: ["Lib"] }), mod("Y", { enabled: true, dependencies: ["Lib"] })], ["mods.onFor"]],
    ["its dependencies and conflicts", mod("A", { dependencies: ["B"], conflicts: ["C"] }), [], ["mods.needsMod", "mods.conflicts"]],
  ])("notes: %s", (_n, o, others, keys) => {
    expect(modNotes(o, [o, ...others], {}).map((n) => n.key)).toEqual(keys);
  });

  it("the defaults button has nothing to do when every mod is at its default or locked", () => {
    expect(atDefaults({ optionals: [mod("A", { enabled: true, def: true }), mod("B", { enabled: true, limited: true }), mod("C", { enabled: true, available: false })] })).toBe(true);
    expect(atDefaults({ optionals: [mod("A", { enabled: false, def: true })] })).toBe(false);
  });
});

describe("undo snapshot", () => {
  const base = { ramMb: 4096, flags: { FULLSCREEN: true, AUTO_ENTER: false }, java: "/jvm/17", optionals: [mod("A", { enabled: true }), mod("B")] };
  const snap = snapshot(base);
  it.each([
    ["the same settings", {}, true],
    ["a missing false flag", { flags: { FULLSCREEN: true } }, true],
    ["a truthy flag value", { flags: { FULLSCREEN: 1, AUTO_ENTER: 0 } }, true],
    ["other memory", { ramMb: 4608 }, false],
    ["a changed flag", { flags: { FULLSCREEN: false } }, false],
    ["a new true flag", { flags: { FULLSCREEN: true, DEBUG_SKIP_FILE_MONITOR: true } }, false],
    ["other Java", { java: "/jvm/21" }, false],
    ["another mod set", { optionals: [mod("A"), mod("B", { enabled: true })] }, false],
  ])("%s", (_n, change, same) => {
    expect(unchanged(snap, { ...base, ...change })).toBe(same);
  });
  it("treats no Java as empty", () => {
    expect(unchanged(snapshot({ ...base, java: undefined }), { ...base, java: "" })).toBe(true);
  });
  it("keeps its own copy of the flags", () => {
    const s = { ...base, flags: { FULLSCREEN: true } };
    const own = snapshot(s);
    s.flags.FULLSCREEN = false;
    expect(own.flags.FULLSCREEN).toBe(true);
  });
});
