import { describe, expect, it } from "vitest";
import { capeSheet, skinSheet } from "./skin-art";

const hex = (c: number[]) => "#" + c.slice(0, 3).map((v) => v.toString(16).padStart(2, "0").toUpperCase()).join("");

describe("the built-in skin and cape", () => {
  it("draws the face, clothes and transparency where the skin layout puts them", () => {
    const s = skinSheet();
    expect([s.w, s.h]).toEqual([64, 64]);
    expect(hex(s.at(10, 12))).toBe("#3A5BA8"); // eye
    expect(hex(s.at(9, 12))).toBe("#FFFFFF");
    expect(hex(s.at(11, 14))).toBe("#7A4A35"); // mouth
    expect(hex(s.at(8, 8))).toBe("#6B4A2E"); // hair above the face
    expect(hex(s.at(20, 20))).toBe("#246F70"); // shirt trim
    expect(hex(s.at(4, 30))).toBe("#4A4A55"); // shoe
    expect(hex(s.at(36, 52))).toBe("#246F70"); // left arm's sleeve
    expect(s.at(40, 0)[3]).toBe(0); // the hat layer stays empty
    expect(s.at(60, 60)[3]).toBe(0);
    expect(s.png()).toMatch(/^data:image\/png;base64,/);
  });

  it("paints the cape in the three colours it is given", () => {
    const c = capeSheet("#112233", "#445566", "#778899");
    expect([c.w, c.h]).toEqual([64, 32]);
    expect(hex(c.at(0, 0))).toBe("#112233");
    expect(hex(c.at(15, 10))).toBe("#112233");
    expect(c.at(30, 10)[3]).toBe(0);
    const runePixels = [];
    for (let y = 6; y < 11; y++) for (let x = 3; x < 8; x++) if (hex(c.at(x, y)) === "#778899") runePixels.push([x, y]);
    expect(runePixels.length).toBeGreaterThan(0);
  });
});
