import { describe, expect, it } from "vitest";
import { arrowStep, cycle } from "./choice";
import { backDigit, codeComplete, putDigits } from "./digits";
import { isEditable, tabKey } from "./keynav";
import { normalisePhrase, phraseMatches, splitAtPhrase } from "./phrase";
import { placeMenu, placeTip } from "./place";

describe("cycling over tabs and options", () => {
  // home, account, (hidden), settings
  const shown = [true, true, false, true];
  it.each([
    [0, -1, 3], // back from the first: the last visible
    [3, 1, 0], // forward from the last: the first
    [1, 1, 3], // a hidden tab is passed over
    [3, -1, 1],
    [-1, 1, 0], // nothing chosen yet: forward takes the first
    [-1, -1, 3], // and back the last
  ] as const)("from %i by %i gives %i", (from, step, to) => expect(cycle(shown, from, step)).toBe(to));

  it("gives nothing when no option can be chosen", () => {
    expect(cycle([false, false], 0, 1)).toBeNull();
    expect(cycle([], 0, 1)).toBeNull();
  });

  it("maps the arrow keys", () => {
    expect(["ArrowRight", "ArrowDown", "ArrowLeft", "ArrowUp", "Enter"].map(arrowStep)).toEqual([1, 1, -1, -1, 0]);
  });
});

describe("tab keys", () => {
  it.each([
    ["KeyQ", "q", { vertical: false, step: -1 }],
    ["KeyE", "у", { vertical: false, step: 1 }], // by the key's place, whatever the layout types
    ["KeyW", "w", { vertical: true, step: -1 }],
    ["KeyS", "s", { vertical: true, step: 1 }],
    ["KeyA", "a", null],
    ["", "E", { vertical: false, step: 1 }],
  ] as const)("%s (%s)", (code, key, want) => expect(tabKey(code, key)).toEqual(want));

  it("leaves keys typed into editable fields alone", () => {
    const el = (tagName: string, type = "", isContentEditable = false) => ({ tagName, type, isContentEditable }) as unknown as Element;
    expect(isEditable(el("INPUT", "text"))).toBe(true);
    expect(isEditable(el("INPUT", "password"))).toBe(true);
    expect(isEditable(el("TEXTAREA"))).toBe(true);
    expect(isEditable(el("SELECT"))).toBe(true);
    expect(isEditable(el("DIV", "", true))).toBe(true);
    for (const t of ["range", "checkbox", "radio", "button", "submit"]) expect(isEditable(el("INPUT", t))).toBe(false);
    expect(isEditable(el("BUTTON"))).toBe(false);
    expect(isEditable(null)).toBe(false);
  });
});

describe("the digit code", () => {
  const empty = ["", "", "", "", "", ""];

  it("fills all six inputs from a pasted text of digits, spaces and a dash", () => {
    const r = putDigits(empty, 0, " 12 34-56 ", 6);
    expect(r.digits).toEqual(["1", "2", "3", "4", "5", "6"]);
    expect(codeComplete(r.digits, 6)).toBe(true);
  });

  it.each([
    [["1", "2", "", "", "", ""], 2, "3", ["1", "2", "3", "", "", ""], 3],
    [["1", "", "", "", "", ""], 3, "789", ["1", "", "", "7", "8", "9"], 1], // focus: the first empty input
    [empty, 4, "12345", ["", "", "", "", "1", "2"], 0], // digits past the end are dropped
    [["1", "2", "3", "", "", ""], 1, "a", ["1", "", "3", "", "", ""], 1], // no digit typed clears
  ])("%o at %i with %s", (current, at, text, digits, focus) => {
    expect(putDigits(current, at, text, 6)).toEqual({ digits, focus });
  });

  it("moves back and clears the previous digit on Backspace in an empty input", () => {
    expect(backDigit(["1", "2", "", "", "", ""], 2)).toEqual({ digits: ["1", "", "", "", "", ""], focus: 1 });
    expect(backDigit(["1", "2", "3", "", "", ""], 2)).toBeNull(); // the input still has its digit
    expect(backDigit(empty, 0)).toBeNull();
  });
});

describe("the typed phrase", () => {
  it.each([
    ["Удалить всё", "удалить всё", true],
    ["удалить все", "Удалить всё", true], // е for ё
    ["«удалить  всё»", "удалить всё", true], // guillemets and doubled space
    [`  "Удалить", всё!.  `, "удалить всё", true],
    ["удалить", "удалить всё", false],
    ["стереть всё", "удалить всё", false],
  ])("%s against %s", (typed, phrase, ok) => expect(phraseMatches(typed, phrase)).toBe(ok));

  it("normalises lower case, ё, punctuation and white space", () => {
    expect(normalisePhrase(" Ёлка,\t«ЁЖ» 'x' ")).toBe("елка еж x");
  });

  it("finds the phrase in guillemets inside the text", () => {
    expect(splitAtPhrase("Напишите «удалить всё» ниже", "удалить всё")).toEqual(["Напишите ", "«удалить всё»", " ниже"]);
    expect(splitAtPhrase("Напишите удалить всё ниже", "удалить всё")).toBeNull();
  });
});

describe("placing floating things", () => {
  it("moves a menu opened at the bottom right corner inside with a 4 px margin", () => {
    expect(placeMenu(1279, 799, 140, 60, 1280, 800)).toEqual({ x: 1136, y: 736 });
    expect(placeMenu(100, 100, 140, 60, 1280, 800)).toEqual({ x: 100, y: 100 });
  });

  it("puts a tooltip centred below, within the edges, or above when below is full", () => {
    const area = { left: 0, top: 0, right: 1280, bottom: 800 };
    expect(placeTip({ left: 100, right: 140, top: 50, bottom: 70 }, 60, 20, area, 8)).toEqual({ x: 90, y: 78 });
    expect(placeTip({ left: 0, right: 20, top: 50, bottom: 70 }, 60, 20, area, 8).x).toBe(8);
    expect(placeTip({ left: 1260, right: 1280, top: 50, bottom: 70 }, 60, 20, area, 8).x).toBe(1212);
    expect(placeTip({ left: 100, right: 140, top: 760, bottom: 780 }, 60, 20, area, 8).y).toBe(732);
  });
});
