import { describe, expect, it } from "vitest";
import { clock, esc, gb } from "./format";

describe("the small formatters", () => {
  it.each([
    [1536, "1,5 ГБ"],
    [1000, "1000 МБ"],
    [1024, "1 ГБ"],
    [512, "0,5 ГБ"],
    [3584, "3,5 ГБ"],
    [700, "700 МБ"],
  ])("gb(%i) = %s", (mb, text) => expect(gb(mb)).toBe(text));

  it.each([
    [0, "0:00"],
    [59, "0:59"],
    [61, "1:01"],
    [3599, "59:59"],
    [3600, "1:00:00"],
    [3725, "1:02:05"],
    [90061.7, "25:01:01"],
    [-5, "0:00"],
  ])("clock(%f) = %s", (s, text) => expect(clock(s)).toBe(text));

  it("escapes the characters that make markup", () => {
    expect(esc(`<img src=x onerror="a()"> & co`)).toBe("&lt;img src=x onerror=&quot;a()&quot;&gt; &amp; co");
    expect(esc(null)).toBe("");
  });
});
