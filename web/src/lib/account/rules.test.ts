import { describe, expect, it } from "vitest";
import { MB, firstTab, presetIsWorn, presetSlots, slotUse, texCheck, texRules, toLk, uploadTabs, type Lk } from "./rules";

const tr = (key: string, p?: Record<string, unknown>) => (p ? `${key} ${JSON.stringify(p)}` : key);
const lk = (rights: Lk["rights"], skin: Lk["skin"] = {}): Lk => ({ skin, rights });

describe("texCheck", () => {
  it.each([
    ["plain 64x64 skin", "SKIN", 64, 64, null, ""],
    ["plain 64x32 skin", "SKIN", 64, 32, null, ""],
    ["64x64 cape", "CAPE", 64, 64, null, 'up.badSize {"w":64,"h":64}'],
    ["HD skin with the right", "SKIN", 128, 64, lk({ hdSkin: true }), ""],
    ["HD skin without the right", "SKIN", 128, 64, lk({ hdSkin: false }), "up.noHd"],
    ["HD skin without a cabinet", "SKIN", 256, 256, null, ""],
    ["square HD cape", "CAPE", 128, 128, lk({ hdCloak: true }), 'up.badSize {"w":128,"h":128}'],
    ["HD cape with the right", "CAPE", 128, 64, lk({ hdCloak: true }), ""],
    ["1024 under the default limit", "SKIN", 1024, 1024, lk({ hdSkin: true }), ""],
    ["1024 over a 512 limit", "SKIN", 1024, 1024, lk({ hdSkin: true }, { hdMax: 512 }), 'up.badSize {"w":1024,"h":1024}'],
    ["odd size", "SKIN", 100, 50, null, 'up.badSize {"w":100,"h":50}'],
  ] as const)("%s", (_, kind, w, h, state, want) => {
    expect(texCheck(kind, { size: 1000, w, h }, state, tr)).toBe(want);
  });

  it("refuses a file over the limit before looking at its size in pixels", () => {
    expect(texCheck("SKIN", { size: 3.5 * MB, w: 64, h: 64 }, null, tr)).toBe('up.big {"mb":3}');
    expect(texCheck("SKIN", { size: 3.5 * MB, w: 64, h: 64 }, lk({}, { maxMb: 4 }), tr)).toBe("");
    expect(texCheck("SKIN", { size: 3 * MB, w: 64, h: 64 }, null, tr)).toBe("");
    expect(texCheck("SKIN", { size: NaN, w: 64, h: 64 }, null, tr)).toBe('up.big {"mb":3}');
  });
});

describe("texRules", () => {
  it("tells the HD limit by right, rank or neither, then the cabinet's own lines", () => {
    expect(texRules("SKIN", null, tr)).toEqual(['up.ruleSkin {"mb":3}', 'up.hdAny {"dims":"1024×1024"}', "up.rulesSkin"]);
    expect(texRules("CAPE", lk({ hdCloak: true }, { hdMax: 512, cloakRules: ["no logos"] }), tr)).toEqual([
      'up.ruleCape {"mb":3}',
      'up.hdYes {"dims":"512×256"}',
      "no logos",
    ]);
    expect(texRules("SKIN", lk({ from: { hdSkin: "Knight" } }), tr)[1]).toBe('up.hdFrom {"dims":"1024×1024","rank":"Knight"}');
    expect(texRules("SKIN", lk({}), tr)[1]).toBe('up.hdRight {"dims":"1024×1024"}');
  });
});

describe("presets", () => {
  it("shows the used slots, the first free one and closes a slot beyond the rank", () => {
    const skin = { presetSlots: 2, presets: [{ slot: 0 }, { slot: 3 }] };
    expect(presetSlots(skin).map((s) => [s.slot, s.preset !== null, s.closed])).toEqual([
      [0, true, false],
      [1, false, false],
      [3, true, true],
    ]);
    expect(slotUse(skin)).toEqual({ used: 1, all: 2 });
  });

  it("keeps an extra preset beyond the rank open and offers no free slot when all are used", () => {
    const skin = { presetSlots: 1, presets: [{ slot: 0 }, { slot: 2, extra: true }] };
    expect(presetSlots(skin).map((s) => [s.slot, s.closed])).toEqual([
      [0, false],
      [2, false],
    ]);
  });

  it("counts a preset as worn only with an own skin of the same model and the same cape", () => {
    const worn = { own: { skin: true, cloak: true }, skin: "a", cape: "c", slim: true };
    expect(presetIsWorn({ slot: 0, skin: "a", cape: "c", slim: true }, worn)).toBe(true);
    expect(presetIsWorn({ slot: 0, skin: "a", cape: "c", slim: false }, worn)).toBe(false);
    expect(presetIsWorn({ slot: 0, skin: "a", cape: null, slim: true }, worn)).toBe(false);
    expect(presetIsWorn({ slot: 0, skin: "a", slim: true }, { ...worn, own: { skin: true } })).toBe(true);
    expect(presetIsWorn({ slot: 0, skin: "a", cape: "c", slim: true }, { ...worn, own: { skin: true } })).toBe(false);
    expect(presetIsWorn({ slot: 0, skin: "a", cape: "c", slim: true }, { ...worn, own: {} })).toBe(false);
  });
});

describe("the upload window's tabs", () => {
  it("offers the kinds the server takes, presets and catalogue with a cabinet, and falls back to the first", () => {
    const state = toLk({ skin: {}, rights: {} });
    expect(uploadTabs({ available: ["SKIN"] }, state)).toEqual(["SKIN", "PRESETS", "CATALOG"]);
    expect(uploadTabs(null, null)).toEqual([]);
    expect(firstTab("CAPE", ["SKIN", "PRESETS"])).toBe("SKIN");
    expect(firstTab("CATALOG", ["PRESETS", "CATALOG"])).toBe("CATALOG");
    expect(firstTab(null, ["PRESETS", "CATALOG"])).toBe("PRESETS");
    expect(toLk({ skin: {} })).toBeNull();
  });
});
