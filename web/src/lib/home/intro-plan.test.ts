import { describe, expect, it } from "vitest";
import { ENTRANCE as T, TAIL, WELCOME_LEAD, arc, exitPlan, introPlan, stepsOf } from "./intro-plan";

const starts = (steps: { at: number }[]) => steps.map((s) => s.at);

describe("the entrance's schedule", () => {
  it.each([
    [0, 160, 200, 320],
    [WELCOME_LEAD, 620, 660, 780],
  ])("with a lead of %i the logo, friezes and runes start later by it", (lead, logo, frieze, runes) => {
    const plan = introPlan(lead, 3, 3);
    expect(stepsOf(plan, "gate")[0].at).toBe(T.gate);
    expect(stepsOf(plan, "logo")[0]).toMatchObject({ at: logo, dur: T.logoDur });
    expect(starts(stepsOf(plan, "frieze"))).toEqual([frieze, frieze]);
    expect(starts(stepsOf(plan, "rune"))).toEqual([runes, runes + 34, runes + 68]);
  });

  it("sends rune k to card k, spare runes beyond the edge, the rest nowhere", () => {
    const plan = introPlan(0, 3, 8, { beyond: 2 });
    expect(stepsOf(plan, "rune").map((s) => s.target)).toEqual([0, 1, 2, 3, 4, -1, -1, -1]);
    expect(stepsOf(plan, "border").map((s) => s.index)).toEqual([0, 1, 2]);
    expect(stepsOf(plan, "rise")).toEqual([]);
  });

  it("builds a card in order once its rune lands", () => {
    const plan = introPlan(WELCOME_LEAD, 2, 2);
    const land = 320 + WELCOME_LEAD + 34 + T.runeDur;
    const card = (part: "border" | "fill" | "texture" | "cone") => stepsOf(plan, part)[1];
    expect(card("border")).toMatchObject({ at: land, dur: 360 });
    expect(card("fill")).toMatchObject({ at: land + 360, dur: 360 });
    expect(card("texture")).toMatchObject({ at: land + 720, dur: 8 * 18 });
    expect(card("cone")).toMatchObject({ at: land + 720 + 144, dur: 440 });
    expect(plan.end).toBe(land + 720 + 144 + 440 + TAIL);
  });

  it("without runes the visible cards rise in 60 ms apart after the runes' time", () => {
    const plan = introPlan(0, 4, 0);
    expect(stepsOf(plan, "rune")).toEqual([]);
    expect(stepsOf(plan, "border")).toEqual([]);
    const from = 320 + 660 + 200;
    expect(starts(stepsOf(plan, "rise"))).toEqual([from, from + 60, from + 120, from + 180]);
    expect(plan.end).toBe(from + 180 + 520 + TAIL);
    // With a lead the whole rise moves with the runes.
    expect(stepsOf(introPlan(WELCOME_LEAD, 1, 0), "rise")[0].at).toBe(from + WELCOME_LEAD);
  });

  it("lets visible cards that no rune reaches rise after the runes", () => {
    const plan = introPlan(0, 4, 2);
    expect(stepsOf(plan, "rise").map((s) => [s.index, s.at])).toEqual([
      [2, 1180],
      [3, 1240],
    ]);
  });

  it("slides the top bar's items out 70 ms apart once the logo is in, and ends 120 ms after the latest part", () => {
    const plan = introPlan(0, 0, 0, { bar: 3 });
    expect(starts(stepsOf(plan, "bar"))).toEqual([800, 870, 940]);
    const latest = Math.max(...plan.steps.map((s) => s.at + s.dur));
    expect(latest).toBe(940 + 420);
    expect(plan.end).toBe(latest + 120);
  });
});

describe("the exit's schedule", () => {
  it("takes the top bar's items from the right and the cards from the left", () => {
    const plan = exitPlan(3, 4);
    expect(starts(stepsOf(plan, "bar"))).toEqual([90, 60, 30, 0]);
    expect(stepsOf(plan, "bar").every((s) => s.dur === 260)).toBe(true);
    expect(starts(stepsOf(plan, "sink"))).toEqual([0, 30, 60]);
    expect(stepsOf(plan, "foot")[0].dur).toBe(340);
    expect(stepsOf(plan, "frieze").map((s) => s.dur)).toEqual([400, 400]);
    expect(plan.end).toBe(400);
    expect(exitPlan(20, 0).end).toBe(19 * 30 + 300);
  });
});

describe("a rune's path", () => {
  it("runs from start to end through 18 points, bowing above both", () => {
    const pts = arc({ x: 0, y: 100 }, { x: 200, y: 50 });
    expect(pts).toHaveLength(18);
    expect(pts[0]).toEqual({ x: 0, y: 100 });
    expect(pts[17].x).toBeCloseTo(200);
    expect(pts[17].y).toBeCloseTo(50);
    expect(Math.min(...pts.map((p) => p.y))).toBeLessThan(50);
  });
});
