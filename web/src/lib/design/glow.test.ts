import { describe, expect, it } from "vitest";
import { GLINT_MS, glintFill } from "./glow";

describe("a glint's fill", () => {
  // The run's three stretches (0-360, 360-1080 and 1080-2400 ms), each in twelve held steps.
  it.each([
    [0, 0, 30],
    [29, 0, 30],
    [30, 1 / 12, 60],
    [359, 11 / 12, 360],
    [360, 1, 420],
    [1079, 1 - (0.4 * 11) / 12, 1080],
    [1080, 0.6, 1190],
    [2399, 0.6 / 12, GLINT_MS],
  ])("at %d ms is %f and next changes at %d ms", (t, fill, next) => {
    const f = glintFill(t);
    expect(f.fill).toBeCloseTo(fill, 9);
    expect(f.next).toBeCloseTo(next, 9);
  });

  it("is over, unlit, at the end of its run", () => {
    expect(glintFill(GLINT_MS)).toEqual({ fill: 0, next: null });
    expect(glintFill(GLINT_MS + 500)).toEqual({ fill: 0, next: null });
  });

  it("only ever waits forward", () => {
    for (let t = 0; t < GLINT_MS; t += 7) expect(glintFill(t).next!).toBeGreaterThan(t);
  });
});
