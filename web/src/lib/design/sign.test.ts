import { describe, expect, it } from "vitest";
import { glintCycle, playSparkle, rowStep, signGlintRows, sparkleSteps, SPARKLE_MS, type Rgba } from "./sign";

const CYAN: Rgba = [20, 200, 200, 255];
const MAGENTA: Rgba = [220, 40, 160, 255];
const CLEAR: Rgba = [0, 0, 0, 0];

/** A picture from rows of "c" (cyan), "m" (magenta), "x" (white), "." (clear). */
function picture(rows: string[]) {
  const colour: Record<string, Rgba> = { c: CYAN, m: MAGENTA, x: [255, 255, 255, 255], ".": CLEAR };
  return (x: number, y: number) => colour[rows[y][x]];
}

describe("signGlintRows", () => {
  it("takes cyan on the right and magenta on the left, outside the central diamond, bottom row first", () => {
    // 10 x 10: centre 4.5, the diamond reaches 3 cells from the centre.
    const rows = [
      "mc......mc", // y 0: magenta right of the middle and cyan left of it are both skipped
      "..........",
      "..........",
      "..........",
      "....mc....", // y 4: inside the diamond
      "..........",
      "..........",
      "..........",
      "m........c", // y 8
      "mm......cc", // y 9
    ];
    const r = signGlintRows(10, 10, picture(rows));
    expect(r.right).toEqual(["M8 9h1v1h-1zM9 9h1v1h-1z", "M9 8h1v1h-1z", "M9 0h1v1h-1z"]);
    expect(r.left).toEqual(["M0 9h1v1h-1zM1 9h1v1h-1z", "M0 8h1v1h-1z", "M0 0h1v1h-1z"]);
  });

  it("leaves out faint pixels and colours that are neither cyan nor magenta", () => {
    const faint = (x: number) => (x === 0 ? ([220, 40, 160, 127] as Rgba) : ([255, 255, 255, 255] as Rgba));
    expect(signGlintRows(10, 10, (x) => faint(x))).toEqual({ right: [], left: [] });
  });
});

describe("rowStep", () => {
  it.each([
    [1, 38],
    [20, 28],
    [100, 8],
  ])("%i rows start %f ms apart", (rows, ms) => expect(rowStep(rows)).toBe(ms));
});

describe("glintCycle", () => {
  function fakeClock() {
    let now = 0;
    const queue: Array<{ at: number; run: () => void; id: number }> = [];
    let ids = 0;
    return {
      clock: {
        after: (ms: number, run: () => void) => {
          queue.push({ at: now + ms, run, id: ++ids });
          return ids;
        },
        cancel: (id: unknown) => {
          const i = queue.findIndex((q) => q.id === id);
          if (i >= 0) queue.splice(i, 1);
        },
        random: () => 0.5,
      },
      advance(to: number) {
        for (;;) {
          queue.sort((a, b) => a.at - b.at);
          const next = queue[0];
          if (!next || next.at > to) break;
          queue.shift();
          now = next.at;
          next.run();
        }
        now = to;
      },
    };
  }

  it("plays the right side after the first delay, the left 7 s later, then again after 16 to 26 s", () => {
    const f = fakeClock();
    const played: string[] = [];
    const stop = glintCycle(6000, (side) => played.push(side), () => true, f.clock);
    const times: string[] = [];
    for (const at of [5999, 6000, 13000, 33999, 34000, 41000]) {
      f.advance(at);
      times.push(`${at}:${played.join(",")}`);
    }
    expect(times).toEqual([
      "5999:",
      "6000:right",
      "13000:right,left",
      "33999:right,left",
      "34000:right,left,right",
      "41000:right,left,right,left",
    ]);
    stop();
    f.advance(200000);
    expect(played).toHaveLength(4);
  });

  it("skips the sparkle while it may not play but keeps the cycle going", () => {
    const f = fakeClock();
    const played: string[] = [];
    let may = false;
    glintCycle(100, (side) => played.push(side), () => may, f.clock);
    f.advance(7100);
    expect(played).toEqual([]);
    may = true;
    f.advance(7100 + 21000);
    expect(played).toEqual(["right"]);
  });
});

/** A clock whose timers run when the test moves it on. */
function fakeClock() {
  let t = 0;
  let timers: Array<{ at: number; run: () => void; id: number }> = [];
  let next = 1;
  return {
    now: () => t,
    after(ms: number, run: () => void) {
      const id = next++;
      timers.push({ at: t + ms, run, id });
      return id;
    },
    cancel(h: unknown) {
      timers = timers.filter((x) => x.id !== h);
    },
    pending: () => timers.length,
    advance(ms: number) {
      const end = t + ms;
      for (;;) {
        const due = timers.filter((x) => x.at <= end).sort((a, b) => a.at - b.at)[0];
        if (!due) break;
        timers = timers.filter((x) => x !== due);
        t = due.at;
        due.run();
      }
      t = end;
    },
  };
}

describe("a sparkle stepped on timers", () => {
  it("lights each row in four held steps from its start, then gives it back to its style", () => {
    const steps = sparkleSteps(2, 10);
    const q = SPARKLE_MS / 4;
    expect(steps.filter((s) => s.row === 1)).toEqual([
      { at: 10 + q, row: 1, opacity: 1 },
      { at: 10 + 2 * q, row: 1, opacity: 0.64 },
      { at: 10 + 3 * q, row: 1, opacity: 0.31 },
      { at: 10 + SPARKLE_MS, row: 1, opacity: null },
    ]);
    expect(steps.map((s) => s.at)).toEqual([...steps.map((s) => s.at)].sort((a, b) => a - b));
  });

  it("sets the rows' opacity as the clock passes each step, with one timer at a time", () => {
    const clock = fakeClock();
    const rows = [{ style: { opacity: "" } }, { style: { opacity: "" } }, { style: { opacity: "" } }];
    const seen: string[] = [];
    const look = () => seen.push(rows.map((r) => r.style.opacity || "-").join(" "));
    playSparkle(rows, 30, clock);
    look();
    for (let i = 0; i < 12; i++) {
      clock.advance(32.5);
      expect(clock.pending()).toBeLessThanOrEqual(1);
      look();
    }
    expect(seen).toEqual([
      "- - -", // 0
      "- - -", // 32.5: row 0's first quarter is unlit
      "1 - -", // 65
      "1 1 -", // 97.5: row 1 lit at 95
      "0.64 1 1", // 130: row 2 lit at 125
      "0.64 0.64 1", // 162.5
      "0.31 0.64 0.64", // 195
      "0.31 0.31 0.64", // 227.5
      "- 0.31 0.31", // 260: row 0 done
      "- - 0.31", // 292.5: row 1 done at 290
      "- - -", // 325: row 2 done at 320
      "- - -",
      "- - -",
    ]);
    expect(clock.pending()).toBe(0);
  });

  it("stops mid-way: no timer left and every row unlit", () => {
    const clock = fakeClock();
    const rows = [{ style: { opacity: "" } }, { style: { opacity: "" } }];
    const stop = playSparkle(rows, 20, clock);
    clock.advance(100);
    expect(rows[0].style.opacity).toBe("1");
    stop();
    expect(clock.pending()).toBe(0);
    expect(rows.map((r) => r.style.opacity)).toEqual(["", ""]);
    clock.advance(1000);
    expect(rows.map((r) => r.style.opacity)).toEqual(["", ""]);
  });
});
