import { describe, expect, it } from "vitest";
import type { ActionFactory } from "../types";
import { entrySideOf } from "./curves";
import { makeAnyEntries } from "./entries-any";
import { drive, fakeKit, fakeState, fakeWorld } from "./entries-fake";
import type { PetKit } from "./entries-kit";
import { makeSideEntries } from "./entries-side";
import { makeTopEntries } from "./entries-top";
import { makeExits } from "./exits";
import { makeFamilies } from "./families";
import { makeSleep } from "./sleep";

function everything(kit: PetKit): [string, ActionFactory, Record<string, unknown>][] {
  const plain = { ...makeSideEntries(kit), ...makeTopEntries(kit), ...makeAnyEntries(kit), ...makeExits(kit), ...makeSleep(kit) };
  const fam = makeFamilies(kit);
  return [
    ...Object.entries(plain).map(([n, f]) => [n, f, {}] as [string, ActionFactory, Record<string, unknown>]),
    ...(["emote", "gait", "sleep"] as const).map((k) => [`${k}:x`, fam[k], { emote: "x" }] as [string, ActionFactory, Record<string, unknown>]),
  ];
}

describe("every entry, exit and emote kind", () => {
  const names = everything(fakeKit()).map(([n]) => n);
  it("covers the whole list", () => {
    expect(names.sort()).toEqual([
      "cart", "chest", "dash", "emote:x", "exit:dig", "exit:suicide", "gait:x", "goat", "headroll", "kneeslide",
      "leap", "march", "pearl", "peek", "portal", "rise", "rope", "scare", "sleep", "sleep:x", "sleepfront",
      "spider", "tackle", "thrusters", "waddle", "wake", "wide", "witch",
    ]);
  });

  it.each(names)("%s has its kind and openness and clears what it set when it ends mid-way", (name) => {
    const kit = fakeKit();
    const entry = everything(kit).find(([n]) => n === name)!;
    const a = entry[1](fakeWorld(), entry[2]);
    expect(a.id).toBe(name);
    const kind = name.startsWith("exit:") || name.startsWith("sleep") || name === "wake" ? "react" : name.startsWith("emote:") ? "idle" : "entry";
    expect(a.kind).toBe(kind);
    expect(!!a.open).toBe(kind !== "entry" && !name.startsWith("exit:"));
    const s = fakeState();
    const r = drive(a, s, kit, { max: 1.2 });
    expect(r.end).toBe(Infinity);
    // An entry snaps into its first pose once its emotes are there.
    const loading = kit.loads.length ? Math.round(0.1 * 60) : 0;
    expect(r.frames.findIndex((f) => f.snap)).toBe(kind === "entry" ? loading : -1);
    s.item = "x";
    a.end!(s);
    expect([s.fx.draw, s.clip, s.item, s.em, s.em2, s.prop, s.oy]).toEqual([null, null, null, null, null, null, 0]);
  });
});

describe("the entry side", () => {
  it.each([
    [100, 0.9, -1],
    [240, 0.9, -1],
    [760, 0.1, 1],
    [500, 0.3, -1],
    [500, 0.7, 1],
  ] as const)("home at x %d (random %d) comes in from %d", (x, r, side) => {
    expect(entrySideOf(fakeState({ home: { x, y: 590 } }), () => r)).toBe(side);
  });
});
