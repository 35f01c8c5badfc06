import { describe, expect, it } from "vitest";
import { CORE_METHODS, CORE_PUSHES, STANDIN_CORE_METHODS, STANDIN_CORE_PUSHES } from "./protocol";

describe("the core protocol's lists", () => {
  it("name 76 distinct methods and 15 distinct pushes", () => {
    expect(new Set(CORE_METHODS).size).toBe(76);
    expect(CORE_METHODS).toHaveLength(76);
    expect(new Set(CORE_PUSHES).size).toBe(15);
    expect(CORE_PUSHES).toHaveLength(15);
  });

  it("give the stand-in core only methods and pushes of the protocol", () => {
    expect(STANDIN_CORE_METHODS.filter((m) => !(CORE_METHODS as readonly string[]).includes(m))).toEqual([]);
    expect(STANDIN_CORE_PUSHES.filter((p) => !(CORE_PUSHES as readonly string[]).includes(p))).toEqual([]);
  });
});
