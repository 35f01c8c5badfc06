import { describe, expect, it } from "vitest";
import { ANIM, ICONS, icon, rowsToCells } from "./icons";
import { pathCells } from "./svg";

const key = (c: readonly [number, number]) => `${c[0]},${c[1]}`;

/** The cells every path of the markup covers, one set per layer. */
function drawn(markup: string): string[][] {
  return [...markup.matchAll(/ d="([^"]*)"/g)].map((m) => pathCells(m[1]).map(key).sort());
}

describe("the icon table", () => {
  it("holds the 36 icons, each with rows of its declared size made of # and .", () => {
    expect(Object.keys(ICONS)).toHaveLength(36);
    for (const [name, d] of Object.entries(ICONS)) {
      expect(d.rows, name).toHaveLength(d.h);
      for (const row of d.rows) expect(row, name).toMatch(new RegExp(`^[#.]{${d.w}}$`));
      expect(rowsToCells(d.rows).length, `${name} draws something`).toBeGreaterThan(0);
    }
  });

  it("renders every set cell of every icon and nothing else", () => {
    for (const [name, d] of Object.entries(ICONS)) {
      const layers = drawn(icon(name));
      expect(layers[0], name).toEqual(rowsToCells(d.rows).map(key).sort());
    }
  });

  it("renders the animated pick as three frames of its size in the layers f0, f1, f2", () => {
    const frames = ANIM.pick;
    expect(frames).toHaveLength(3);
    for (const f of frames) {
      expect(f).toHaveLength(11);
      for (const row of f) expect(row).toMatch(/^[#.]{12}$/);
    }
    const markup = icon("pick", 2, "big");
    expect(drawn(markup)).toEqual(frames.map((f) => rowsToCells(f).map(key).sort()));
    expect([...markup.matchAll(/class="(f\d)"/g)].map((m) => m[1])).toEqual(["f0", "f1", "f2"]);
    expect(markup).toContain('class="px big i-pick ani a-pick"');
  });

  it("sizes the picture in logical pixels by the cell and keeps the viewBox of the bitmap", () => {
    const markup = icon("folder", 3);
    expect(markup).toContain('viewBox="0 0 9 6"');
    expect(markup).toContain('style="--w:27;--h:18"');
    expect(markup).toContain('class="px ic i-folder"');
    expect(markup).toContain('aria-hidden="true"');
  });

  it("refuses a name that is not in the table", () => {
    expect(() => icon("nope")).toThrow("hv-design: no icon nope");
    expect(() => icon("toString")).toThrow("hv-design: no icon toString");
  });
});
