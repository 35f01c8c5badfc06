import { describe, expect, it } from "vitest";
import { emblem, hooks, hueOf, rampOf, serverLook, sigil, spare, known } from "./looks";
import { RUNES, runeCells, maskToCells } from "./runes";
import { rng } from "./dither";
import { pathCells } from "./svg";

describe("serverLook", () => {
  const vorn = known[0].ramp;
  const cases: [string, string, Record<string, unknown>, number, ReturnType<typeof serverLook>][] = [
    ["four colours, mixed separators", "Somewhere", { "hv.color": "#112233, #445566; #778899 #aabbcc" }, 0, { ramp: ["#112233", "#445566", "#778899"], em: null }],
    ["upper-case colours kept as written", "Somewhere", { "hv.color": ";#ABCDEF,,#abcdef  #00FF00;" }, 0, { ramp: ["#ABCDEF", "#abcdef", "#00FF00"], em: null }],
    ["two valid colours fall through to the table", "Vornhall", { "hv.color": "#112233,#445566,red" }, 3, { ramp: vorn, em: "vorn" }],
    ["two valid colours fall through to a spare", "Nowhere", { "hv.color": "#112233 #445566" }, 2, { ramp: spare[2], em: null }],
    ["index 5 takes spare 1", "Nowhere", {}, 5, { ramp: spare[1], em: null }],
    ["index -1 has no ramp", "Nowhere", {}, -1, { ramp: null, em: null }],
    ["row 1 unless row 6 follows", "Vornhall of the Marrow", {}, 0, { ramp: known[5].ramp, em: null }],
    ["row 6 before row 1 is still row 1", "Marrow Vornhall", {}, 0, { ramp: vorn, em: "vorn" }],
    ["case-insensitive anywhere", "[EU] KELT REACH s2", {}, 0, { ramp: known[1].ramp, em: "kelt" }],
    ["row 7 words with one character between", "quiet-elm lands", {}, 0, { ramp: known[6].ramp, em: "quell" }],
    ["row 7 abbreviation with a digit", "EU QEL 2", {}, 0, { ramp: known[6].ramp, em: "quell" }],
    ["abbreviation inside a word does not match", "aqel2", {}, 1, { ramp: spare[1], em: null }],
    ["hv.emblem overrides the table's code", "Oszillon", { "hv.emblem": "mine" }, 0, { ramp: known[2].ramp, em: "mine" }],
    ["an empty hv.emblem does not", "Oszillon", { "hv.emblem": "" }, 0, { ramp: known[2].ramp, em: "oszi" }],
    ["no name", "", {}, 0, { ramp: spare[0], em: null }],
  ];
  it.each(cases)("%s", (_, name, props, index, want) => {
    expect(serverLook(name, props, index)).toEqual(want);
  });

  it("draws an outside code only when it is a plain code", () => {
    const draw = (em: string) => emblem({ id: "u1", em: serverLook("Nowhere", { "hv.emblem": em }).em, ramp: spare[0] }, 24);
    expect(draw("my_em-2")).toContain('src="./assets/em/em24-my_em-2.png"');
    for (const bad of ["../../secret", 'x" onerror="alert(1)', "javascript:alert(1)", "A", "a".repeat(33), "a b"]) {
      expect(draw(bad), bad).toContain('class="px em sigil"');
    }
  });
});

describe("rampOf", () => {
  const dist = (a: number, b: number) => Math.min(Math.abs(a - b), 360 - Math.abs(a - b));
  it("keeps the hue and rises in lightness", () => {
    const ramp = rampOf(0);
    for (const c of ramp) {
      expect(c).toMatch(/^#[0-9a-f]{6}$/);
      expect(dist(hueOf(c), 0)).toBeLessThan(6);
    }
    const lum = (c: string) => [1, 3, 5].reduce((s, i) => s + parseInt(c.slice(i, i + 2), 16), 0);
    expect(lum(ramp[0])).toBeLessThan(lum(ramp[1]));
    expect(lum(ramp[1])).toBeLessThan(lum(ramp[2]));
  });
  it("finds the hue across the circle", () => {
    for (const h of [30, 140, 250, 350]) for (const c of rampOf(h)) expect(dist(hueOf(c), h)).toBeLessThan(6);
  });
});

describe("rng", () => {
  it("seeds with FNV-1a per character and steps Mulberry32", () => {
    // FNV-1a of "a" is 0xe40c292c; one Mulberry32 step from there, worked by hand.
    const fnv = 0xe40c292c;
    let t = (fnv + 1831565813) >>> 0;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    expect(rng("a")()).toBe(((t ^ (t >>> 14)) >>> 0) / 4294967296);
    // A character outside the Basic Multilingual Plane counts once, by its first unit.
    expect(rng("\u{1F600}")()).toBe(rng("\uD83D")());
    expect(rng(12)()).toBe(rng("12")());
  });
});

describe("runes", () => {
  it("reads rune 0 row by row", () => {
    const rows = Array.from({ length: 5 }, (_, y) =>
      Array.from({ length: 5 }, (_, x) => (runeCells(0).some(([cx, cy]) => cx === x && cy === y) ? "#" : ".")).join(""),
    );
    expect(rows).toEqual(["#..##", "....#", "#####", "#...#", "####."]);
    expect(runeCells(285)).toEqual(runeCells(0));
    expect(runeCells(-1)).toEqual(maskToCells(RUNES[284]));
  });
  it("has 285 distinct masks below 2^25", () => {
    expect(RUNES).toHaveLength(285);
    expect(new Set(RUNES.map((r) => parseInt(r, 16))).size).toBe(285);
    for (const r of RUNES) {
      expect(r).toMatch(/^[0-9a-f]+$/);
      expect(parseInt(r, 16)).toBeLessThan(2 ** 25);
      expect(parseInt(r, 16)).toBeGreaterThan(0);
    }
  });
});

describe("sigil", () => {
  const look = { id: "5b1f-uuid", ramp: ["#111111", "#222222", "#333333"] };
  const layers = (text: string) => {
    const view = /viewBox="0 0 (\d+) (\d+)"/.exec(text)!;
    const paths = [...text.matchAll(/<path fill="([^"]+)" d="([^"]*)"/g)].map((m) => ({ fill: m[1], cells: pathCells(m[2]) }));
    return { g: Number(view[1]), paths };
  };
  const cellSet = (cells: readonly (readonly [number, number])[]) => new Set(cells.map(([x, y]) => `${x},${y}`));

  it.each([
    [48, 24, 11, 7, 2, 7],
    [16, 16, 7, 4, 1, 5],
    [30, 24, 11, 7, 2, 7],
  ])("at %i draws a %i grid", (size, g, outerR, dotR, k, o) => {
    const { g: grid, paths } = layers(sigil(look, size));
    expect(grid).toBe(g);
    expect(sigil(look, size)).toContain(`--w:${size};--h:${size}`);
    const [dotted, outer, rune] = paths;
    expect([dotted.fill, outer.fill, rune.fill]).toEqual(look.ramp);
    const c = Math.floor((g - 1) / 2);
    const r = (x: number, y: number) => Math.hypot(x - c, y - c);
    // The outer ring is one pixel thick below 20, two from 20 up.
    const radii = new Set(outer.cells.map(([x, y]) => Math.round(r(x, y))));
    expect(Math.max(...radii)).toBe(outerR);
    expect(Math.min(...outer.cells.map(([x, y]) => r(x, y)))).toBeLessThan(k === 2 ? outerR - 0.5 : outerR + 0.01);
    for (const [x, y] of dotted.cells) {
      expect((x + y) % 2).toBe(0);
      expect(Math.abs(r(x, y) - dotR)).toBeLessThan(0.8);
    }
    const want = new Set<string>();
    for (const [x, y] of runeCells(look.id))
      for (let dy = 0; dy < k; dy++) for (let dx = 0; dx < k; dx++) want.add(`${o + x * k + dx},${o + y * k + dy}`);
    expect(cellSet(rune.cells)).toEqual(want);
  });
});

describe("emblem", () => {
  const look = (em: string | null) => ({ id: "x", em, ramp: spare[0] });
  it("picks the picture size", () => {
    expect(emblem(look("vorn"), 36)).toContain('src="./assets/em/em12-vorn.png"');
    expect(emblem(look("vorn"), 50)).toContain('src="./assets/em/em48-vorn.png"');
    expect(emblem(look("vorn"), 160)).toContain("em80-vorn.png");
    expect(emblem(look("vorn"), 64)).toContain("em64-vorn.png");
    expect(emblem(null, 36)).toContain('src="./assets/em/em48-hv.png"');
    expect(emblem(null, 36)).toContain('alt="HALVOREN"');
  });
  it("hands https pictures to the emblem service, else draws the sigil", () => {
    const url = "https://cdn.example/e.png";
    expect(emblem(look(url), 24)).toContain("sigil");
    hooks.emblem = (u, s) => (u === url ? `<i data-s="${s}"></i>` : null);
    try {
      expect(emblem(look(url), 24)).toBe('<i data-s="24"></i>');
      expect(emblem(look("https://other/x.png"), 24)).toContain("sigil");
    } finally {
      hooks.emblem = null;
    }
    expect(emblem(look('/e.png?"><b>'), 24)).toContain('src="/e.png?&quot;&gt;<b>"'.replace("<b>", "&lt;b&gt;"));
    expect(emblem(look(null), 24)).toContain("sigil");
  });
});
