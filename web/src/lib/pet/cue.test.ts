import { describe, expect, it } from "vitest";
import { cuePet, pet } from "./cue";

describe("the pet's cue", () => {
  it("holds the latest icon with its moment, 'note' by default", () => {
    cuePet("sad", () => 1200);
    expect(pet.cue).toEqual({ at: 1200, icon: "sad" });
    cuePet(undefined, () => 1500);
    expect(pet.cue).toEqual({ at: 1500, icon: "note" });
  });
});
