import { expect, it } from "vitest";
import { clip } from "./clip";

it.each([
  ["short", 10, "short"],
  ["exactly ten", 11, "exactly ten"],
  ["a longer text", 8, "a longer…"],
  ["ab😀cd", 3, "ab…"],
  [12345, 3, "123…"],
  [null, 3, ""],
])("clip(%j, %i) is %j", (text, max, out) => {
  expect(clip(text, max)).toBe(out);
});
