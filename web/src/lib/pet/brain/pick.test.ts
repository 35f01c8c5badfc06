import { describe, expect, it } from "vitest";
import type { ActionFactory, PetAction, PetState, PetWorld } from "../types";
import { pet_pick, pet_resolve } from "./pick";
import { fakeState } from "./testing";

describe("pet_pick", () => {
  const pool: [string, number][] = [["a", 1], ["b", 3]];

  it.each([
    [0, "a"],
    [0.25, "a"], // r lands exactly on the first weight: still the first entry
    [0.26, "b"],
    [0.999, "b"],
  ])("random %s picks %s by weight", (r, want) => {
    expect(pet_pick(pool, [], () => r)).toEqual([want]);
  });

  it("adds the extra entries after the pool's", () => {
    expect(pet_pick(pool, [["c", 4]], () => 0.9)).toEqual(["c"]);
  });

  it("never picks an entry of weight 0 or less, and answers nothing when none is left", () => {
    expect(pet_pick([["x", 0], ["y", -1], ["a", 1]], [], () => 0)).toEqual(["a"]);
    expect(pet_pick([["x", 0], ["y", 0]], [["z", -2]], () => 0.5)).toEqual([]);
    expect(pet_pick([], [], () => 0.5)).toEqual([]);
  });

  it("splits a sequence at '>' and reads pools by name", () => {
    expect(pet_pick([["dizzy>emote:freeze", 1]], [], () => 0.3)).toEqual(["dizzy", "emote:freeze"]);
    expect(pet_pick("worstDizzy", [], () => 0.999)).toEqual(["dizzy", "emote:fall2"]);
    expect(pet_pick("exit", [], () => 0)).toEqual(["exit:dig"]);
  });
});

describe("pet_resolve", () => {
  const made: { name: string; params: unknown }[] = [];
  const factory = (name: string): ActionFactory => (_w, p) => {
    made.push({ name, params: p });
    return { id: name, kind: "idle", update: () => true } as PetAction;
  };
  const table: Record<string, ActionFactory> = { joy: factory("joy"), "exit:dig": factory("exit:dig"), drop: factory("drop") };
  const env = (s: PetState = fakeState()) => ({
    s,
    world: { flight: (_s: PetState, c: unknown) => ({ id: "flight", kind: "react", update: () => true, c }) } as unknown as PetWorld,
    emotes: { floss: {}, ragdoll: {} },
    table: (n: string) => table[n] ?? null,
    families: { emote: factory("emote"), sleep: factory("sleep"), gait: factory("gait") },
  });

  it("makes the emote families only for ids in the catalogue", () => {
    made.length = 0;
    expect(pet_resolve("emote:floss", { text: "x" }, env())?.id).toBe("emote");
    expect(made[0].params).toEqual({ text: "x", emote: "floss" });
    expect(pet_resolve("sleep:ragdoll", undefined, env())?.id).toBe("sleep");
    expect(pet_resolve("gait:floss", undefined, env())?.id).toBe("gait");
    expect(pet_resolve("emote:nope", undefined, env())).toBeNull();
    expect(pet_resolve("dance:floss", undefined, env())).toBeNull();
  });

  it("takes a prefixed name of the table from the table, and unknown names give none", () => {
    expect(pet_resolve("exit:dig", undefined, env())?.id).toBe("exit:dig");
    expect(pet_resolve("joy", undefined, env())?.id).toBe("joy");
    expect(pet_resolve("nothing", undefined, env())).toBeNull();
    expect(pet_resolve(":floss", undefined, env())).toBeNull();
  });

  it("makes the fall and the flight from the carry", () => {
    const s = fakeState();
    s.carry = { vx: 1, vy: 2, lift: 3, dz: 0, th: 0, thrown: true };
    made.length = 0;
    expect(pet_resolve("drop", undefined, env(s))?.id).toBe("drop");
    expect(made[0].params).toEqual({ carry: s.carry });
    const fly = pet_resolve("fly", undefined, env(s)) as PetAction & { c: unknown };
    expect(fly.id).toBe("flight");
    expect(fly.c).toBe(s.carry);
    s.carry = null;
    expect(pet_resolve("fly", undefined, env(s))).toBeNull();
  });
});
