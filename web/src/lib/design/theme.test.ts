import { describe, expect, it } from "vitest";
import { chooseTheme, createThemeState, themeByDate } from "./theme";

const day = (m: number, d: number) => new Date(2025, m - 1, d, 12);

describe("the season by date", () => {
  it.each([
    [11, 30, null],
    [12, 1, "winter"],
    [12, 31, "winter"],
    [1, 1, "winter"],
    [1, 14, "winter"],
    [1, 15, null],
    [7, 1, null],
  ])("%i/%i with the schedule on gives %s", (m, d, id) => expect(themeByDate(day(m, d), true)).toBe(id));

  it("gives nothing while the built-in schedule is off", () => {
    expect(themeByDate(day(12, 24))).toBeNull();
  });
});

describe("the theme shown", () => {
  it.each([
    ["the core's theme", { coreAnnounced: true, coreTheme: "winter" }, "winter"],
    ["the core's theme with season off", { coreAnnounced: true, coreTheme: "winter", season: false }, null],
    ["the query none over the core", { query: "none", coreAnnounced: true, coreTheme: "winter" }, null],
    ["the saved none over the core", { devTheme: "none", coreAnnounced: true, coreTheme: "winter" }, null],
    ["an unknown core theme", { coreAnnounced: true, coreTheme: "spring" }, null],
    ["a requested theme", { query: "winter" }, "winter"],
    ["a requested theme with season off", { devTheme: "winter", season: false }, "winter"],
    ["the query before the saved choice", { query: "none", devTheme: "winter" }, null],
    ["the date while the core never spoke", { schedule: true, date: day(12, 5) }, "winter"],
    ["the date on 15 January", { schedule: true, date: day(1, 15) }, null],
    ["no date once the core spoke", { schedule: true, date: day(12, 5), coreAnnounced: true, coreTheme: null }, null],
    ["the date with an unknown request", { query: "summer", schedule: true, date: day(12, 5) }, "winter"],
    ["nothing by default", {}, null],
  ] as const)("%s", (_, inputs, id) => expect(chooseTheme(inputs)).toBe(id));
});

describe("the theme state", () => {
  it("calls a watcher at once and after every change, until it stops", () => {
    const s = createThemeState();
    const seen: Array<string | null> = [];
    const stop = s.watch((id) => seen.push(id));
    expect(s.set("winter")).toBe(true);
    expect(s.set("winter")).toBe(false);
    expect(s.decorations.particles).toBe("snow");
    s.set(null);
    stop();
    s.set("winter");
    expect(seen).toEqual([null, "winter", null]);
    expect(s.set("spring")).toBe(true); // unknown ids mean none
    expect(s.id).toBeNull();
    expect(s.decorations).toEqual({});
  });
});
