import { describe, expect, it } from "vitest";

describe("the rig's module", () => {
  it("loads without a page (its styles and the store come along) and offers the pet's names", async () => {
    const rig = await import("./index");
    for (const name of ["pet_rig", "pet_draw", "makeFigure", "eyelid_find", "eyelid_try", "season_now"] as const) expect(typeof rig[name]).toBe("function");
    // Asked without inputs, the season reads the `season` setting from the store.
    const { app } = await import("../../app.svelte");
    expect(rig.season_now(new Date(2026, 11, 14))).toBe("winter");
    app.launcher = { season: false };
    expect(rig.season_now(new Date(2026, 11, 14))).toBeNull();
    app.launcher = {};
    // The first import compiles the pet's modules and the store, which a busy machine stretches
    // far past the default five seconds.
  }, 60_000);
});
