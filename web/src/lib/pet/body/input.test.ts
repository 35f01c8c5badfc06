import { describe, expect, it } from "vitest";
import type { PetAction } from "../types";
import { hitTest, mayGrab } from "./input";
import { makeSpring } from "./physics";
import { makeHost, makeState } from "./testkit";

// u = 2: the design pixel is 2/1.9, the canvas 100 x 104 of them, its floor 86 down.
function host() {
  const s = makeState({ ax: 700, ay: 580 });
  const h = makeHost(s);
  h.setFigure({ part: () => "body" });
  return { s, h };
}

describe("hit test", () => {
  it.each([
    ["top left corner", 647, 489, "body"],
    ["left of the canvas", 646, 520, null],
    ["above the canvas", 700, 488, null],
    ["bottom right corner", 752, 598, "body"],
    ["right of the canvas", 753, 520, null],
    ["below the canvas", 700, 599, null],
  ])("%s", (_n, x, y, part) => {
    const { h } = host();
    expect(hitTest(h.host, makeSpring(), x, y)).toBe(part);
  });

  it("follows the figure where the jolt draws it", () => {
    const { h } = host();
    const j = { ...makeSpring(), x: 10, y: -4 };
    expect(hitTest(h.host, j, 651, 520)).toBeNull();
    expect(hitTest(h.host, j, 652, 485)).toBe("body");
    // Pushed down, the figure is not drawn lower.
    expect(hitTest(h.host, { ...j, y: 3 }, 652, 489)).toBe("body");
  });

  it("finds nothing on a hidden pet or without a figure", () => {
    const { s, h } = host();
    s.hidden = true;
    expect(hitTest(h.host, makeSpring(), 700, 560)).toBeNull();
    s.hidden = false;
    h.setFigure(null);
    expect(hitTest(h.host, makeSpring(), 700, 560)).toBeNull();
  });
});

describe("may be grabbed", () => {
  const act = (open: boolean): PetAction => ({ id: "x", kind: "idle", open, update: () => true });
  it.each([
    ["standing", true, false, null, true],
    ["not entered", false, false, null, false],
    ["hidden", true, true, null, false],
    ["in an open action", true, false, act(true), true],
    ["in a closed action", true, false, act(false), false],
  ])("%s", (_n, entered, hidden, action, want) => {
    const { s, h } = host();
    h.setEntered(entered);
    s.hidden = hidden;
    h.host.action = () => action;
    expect(mayGrab(h.host)).toBe(want);
  });
});
