// The scene drawings: pictures by their centre, rails, the portal frame and the chain.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setFxEnv } from "./env";
import { forgetFallbacks, pet_fallback } from "./fallback";
import { forgetPictures } from "./pictures";
import { forgetProps } from "./props";
import { drawChain, drawPicture, drawPortal, drawRails, PORTAL_CELLS } from "./scene";
import { FakeCanvas, FakeContext, fakeEnv, type FakeImage } from "./testing";

let fake: ReturnType<typeof fakeEnv>;
let x: FakeContext;
const ctx = () => x as unknown as CanvasRenderingContext2D;
beforeEach(() => {
  fake = fakeEnv();
  setFxEnv(fake.env);
  x = new FakeContext(new FakeCanvas());
});
afterEach(() => {
  forgetPictures();
  forgetFallbacks();
  forgetProps();
  setFxEnv(null);
});

describe("drawPicture", () => {
  const img = { width: 16, height: 8, name: "p" } as unknown as CanvasImageSource & { width: number; height: number };
  it("centres on whole pixels, keeps the picture's shape and takes mirror, turn and opacity", () => {
    drawPicture(ctx(), img, 50.3, 20.2, 10);
    expect(x.calls("drawImage")[0].args.slice(1)).toEqual([45, 18, 10, 5]);
    x.ops = [];
    drawPicture(ctx(), img, 50, 20, 10, 10, { mirror: true, alpha: 0.5 });
    expect(x.ops.map((o) => o.op)).toEqual(["save", "translate", "scale", "drawImage", "restore"]);
    expect(x.calls("translate")[0].args).toEqual([55, 15]);
    expect(x.calls("scale")[0].args).toEqual([-1, 1]);
    expect(x.calls("drawImage")[0]).toMatchObject({ alpha: 0.5, args: [img, 0, 0, 10, 10] });
    expect(x.globalAlpha).toBe(1);
    x.ops = [];
    drawPicture(ctx(), img, 50, 20, 10, 10, { rot: 0.5 });
    expect(x.calls("rotate")[0].args).toEqual([0.5]);
    expect(x.calls("drawImage")[0].args.slice(1)).toEqual([-5, -5, 10, 10]);
    x.ops = [];
    drawPicture(ctx(), null, 50, 20, 10);
    expect(x.ops).toEqual([]);
  });
});

describe("drawRails", () => {
  it("tiles rails 12u x 4.5u from x0 towards x1 over the fraction shown, the last one cut", () => {
    // u = 2: rails 24 x 9, tops 6.3 above the floor; 60 px shown = 24 + 24 + 12.
    drawRails(ctx(), 100, 200, 300, 2, 0.6);
    const d = x.calls("drawImage").map((o) => o.args.slice(1));
    expect(d).toEqual([
      [0, 0, 16, 6, 100, 300 - 6.3, 24, 9],
      [0, 0, 16, 6, 124, 300 - 6.3, 24, 9],
      [0, 0, 8, 6, 148, 300 - 6.3, 12, 9],
    ]);
    expect(x.calls("drawImage")[0].args[0]).toBe(pet_fallback("rail"));
    x.ops = [];
    // Leftwards: the cut is on the far (left) side of the last rail.
    drawRails(ctx(), 100, 0, 300, 2, 0.3);
    expect(x.calls("drawImage").map((o) => o.args.slice(1, 5).concat(o.args.slice(5, 6)))).toEqual([
      [0, 0, 16, 6, 76],
      [12, 0, 4, 6, 70],
    ]);
    x.ops = [];
    drawRails(ctx(), 100, 200, 300, 2, 0);
    drawRails(ctx(), 100, 200, 300, 0, 1);
    expect(x.ops).toEqual([]);
  });
});

describe("drawPortal", () => {
  it("builds the frame bottom row first, then both sides upwards, then the top", () => {
    expect(PORTAL_CELLS.slice(0, 4).every(([, r]) => r === 4)).toBe(true);
    expect(PORTAL_CELLS.slice(4, 10).map(([, r]) => r)).toEqual([3, 3, 2, 2, 1, 1]);
    expect(PORTAL_CELLS.slice(10).every(([, r]) => r === 0)).toBe(true);
    // u = 1: blocks of 7, the frame 28 wide standing on y = 100 around x = 50.
    drawPortal(ctx(), 50, 100, 1, 0.5, 0, 0);
    const fills = x.calls("fillRect");
    expect(fills).toHaveLength(7);
    expect(fills.every((f) => f.fillStyle === "#140A22")).toBe(true);
    expect(fills.slice(0, 5).map((f) => f.args)).toEqual([
      [36, 93, 7, 7], [43, 93, 7, 7], [50, 93, 7, 7], [57, 93, 7, 7], [36, 86, 7, 7],
    ]);
  });

  it("shows the inside at 0.85 of its progress, each cell on its own frame of the portal picture", async () => {
    drawPortal(ctx(), 50, 100, 1, 1, 1, 0);
    const inside = x.calls("fillRect").filter((f) => f.fillStyle === "#7B2BD9");
    expect(inside).toHaveLength(6);
    expect(inside[0].alpha).toBeCloseTo(0.85, 9);
    await fake.arrive("block_obsidian");
    await fake.arrive("block_nether_portal", { width: 16, height: 512 });
    x.ops = [];
    // t = 2: 16t = 32, so the cells show frames (3 col + 5 row) mod 32 from the top left.
    drawPortal(ctx(), 50, 100, 1, 1, 0.5, 2);
    const draws = x.calls("drawImage");
    expect(draws.filter((d) => (d.args[0] as FakeImage).name === "block_obsidian")).toHaveLength(14);
    const frames = draws.filter((d) => (d.args[0] as FakeImage).name === "block_nether_portal");
    expect(frames.map((d) => (d.args[2] as number) / 16)).toEqual([0, 3, 5, 8, 10, 13]);
    expect(frames[0].alpha).toBeCloseTo(0.425, 9);
    expect(frames[0].args.slice(5)).toEqual([43, 72, 7, 7]);
    x.ops = [];
    drawPortal(ctx(), 50, 100, 1, 1, 1, 1.875);
    // 16 x 1.875 = 30: frames wrap past 31.
    expect(x.calls("drawImage").filter((d) => (d.args[0] as FakeImage).name === "block_nether_portal").map((d) => (d.args[2] as number) / 16)).toEqual([30, 1, 3, 6, 8, 11]);
  });
});

describe("drawChain", () => {
  it("hangs a rope of alternating strands while the picture is missing", () => {
    // u = 2: strands 3 long (max(3, 3.2 -> 3)) and 2 wide, every other one shifted a pixel.
    drawChain(ctx(), 10, 0, 8, 2);
    expect(x.calls("fillRect").map((f) => [f.fillStyle, ...f.args])).toEqual([
      ["#8A5A2B", 9, 5, 2, 3],
      ["#C9A26A", 10, 2, 2, 3],
      ["#8A5A2B", 9, 0, 2, 2],
    ]);
  });

  it("tiles the picture's opaque columns upwards in pieces of 11 rows, the top piece cut", async () => {
    const pixels = new Uint8ClampedArray(16 * 16 * 4);
    for (let y = 0; y < 16; y++) for (const c of [5, 8]) pixels[(y * 16 + c) * 4 + 3] = 255;
    drawChain(ctx(), 0, 0, 1, 1);
    await fake.arrive("block_chain", { width: 16, height: 16, pixels });
    x.ops = [];
    // u = 10: 9 px a picture pixel, columns 5..8 make it 36 wide, pieces 99 tall.
    drawChain(ctx(), 100, 0, 150, 10);
    const d = x.calls("drawImage").map((o) => o.args.slice(1).map((v) => Math.round((v as number) * 1000) / 1000));
    expect(d).toEqual([
      [5, 0, 4, 11, 82, 51, 36, 99],
      [5, 5.333, 4, 5.667, 82, 0, 36, 51],
    ]);
    // The columns are found once per picture.
    const reads = fake.canvases.length;
    drawChain(ctx(), 100, 0, 150, 10);
    expect(fake.canvases.length).toBe(reads);
  });
});
