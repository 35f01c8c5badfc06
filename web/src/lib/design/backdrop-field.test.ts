import { describe, expect, it } from "vitest";
import { baseField, cellColour, changedBoxes, fillBox, frameLight, newFields, paintBox, pointLights, reach, sameLight, shape } from "./backdrop-field";
import { bayer } from "./dither";

describe("the backdrop's base", () => {
  it("is darkest at the top and the corners and lighter towards the middle", () => {
    const W = 64;
    const H = 36;
    const b = baseField(W, H);
    const mean = (x0: number, y0: number) => {
      let s = 0;
      for (let y = y0; y < y0 + 4; y++) for (let x = x0; x < x0 + 4; x++) s += b[y * W + x];
      return s / 16;
    };
    expect(mean(30, 18)).toBeGreaterThan(mean(0, 0));
    expect(mean(30, 18)).toBeGreaterThan(mean(30, 0));
    expect(Math.max(...b)).toBeLessThanOrEqual(4);
  });

  it.each([[1, 1], [2, 3], [63, 35], [640, 375], [641, 360]])("is every cell's own formula at %i x %i", (W, H) => {
    const b = baseField(W, H);
    const cx = W / 2;
    const cy = H / 2 + 0.07 * H;
    let differ = 0;
    for (let y = 0; y < H; y++) {
      const t = Math.max(0, 1 - y / (0.3 * H));
      for (let x = 0; x < W; x++) {
        const u = (x - cx) / (0.5 * W);
        const v = (y - cy) / (0.6 * H);
        const d = Math.min(1.4, Math.sqrt(u * u + v * v));
        const value = Math.min(3.999, Math.max(0, shape.mid - shape.fall * d ** shape.curve - shape.down * (y / H) - shape.top * t * t));
        const i = Math.floor(value);
        if (b[y * W + x] !== (value - i > bayer(x, y) ? i + 1 : i)) differ++;
      }
    }
    expect(differ).toBe(0);
  });
});

describe("lights", () => {
  it("turns a level-2 cyan frame into cells, radii and strengths, and casts no colour for plain", () => {
    const l = frameLight("k", { left: 30, top: 9, right: 91, bottom: 30 }, 3, 2, "c", 1, true)!;
    expect([l.x0, l.y0, l.x1, l.y1, l.core, l.halo]).toEqual([10, 3, 30, 9, 13, 19]);
    expect(l.strength).toBeCloseTo(0.45 * 0.45);
    expect(l.haloStrength).toBeCloseTo(0.6 * 0.7);
    const plain = frameLight("k", { left: 30, top: 9, right: 91, bottom: 30 }, 3, 2, "p", 1, false)!;
    expect([plain.strength, plain.halo, plain.haloStrength]).toEqual([0, 0, 0]);
  });

  it("splits two colours left and right and weakens the cyan of a pair", () => {
    const [a, b] = pointLights("n", { left: 0, top: 0, width: 60, height: 60 }, 3, 1, ["m", "c"], 1, true);
    expect([a.x0, b.x0]).toEqual([6, 14]);
    expect(b.strength).toBeCloseTo(a.strength * 0.7);
  });

  it("counts small strength changes as the same light", () => {
    const [a] = pointLights("n", { left: 0, top: 0, width: 30, height: 30 }, 3, 1, ["c"], 1, true);
    expect(sameLight(a, { ...a, strength: a.strength + 0.005 })).toBe(true);
    expect(sameLight(a, { ...a, x0: a.x0 + 1, x1: a.x1 + 1 })).toBe(false);
  });

  it("lights the cells near a light and leaves the far ones at their base shade", () => {
    const W = 60;
    const H = 40;
    const base = baseField(W, H);
    const f = newFields(W * H);
    const [l] = pointLights("n", { left: 30, top: 30, width: 60, height: 60 }, 3, 3, ["r"], 1, false);
    fillBox(f, W, { x0: 0, y0: 0, x1: W - 1, y1: H - 1 }, [l]);
    expect(cellColour(f, base, W, l.x0, l.y0)).toBeGreaterThanOrEqual(11);
    expect(cellColour(f, base, W, 59, 39)).toBe(base[39 * W + 59]);
    const box = reach(l, W, H);
    fillBox(f, W, box, []);
    expect(cellColour(f, base, W, l.x0, l.y0)).toBe(base[l.y0 * W + l.x0]);
  });
});

describe("the falloff of a light", () => {
  it("adds (1 - d / r)² of every light to every cell it reaches, clipped to the box", () => {
    const W = 50;
    const H = 30;
    const lights = [
      ...pointLights("a", { left: 30, top: 30, width: 90, height: 90 }, 3, 3, ["m", "c"], 1, true),
      frameLight("b", { left: 60, top: 45, right: 120, bottom: 60 }, 3, 2, "r", 0.8, true)!,
      ...pointLights("c", { left: 140, top: 80, width: 30, height: 30 }, 3, 1, ["g"], 1, false),
    ];
    const box = { x0: 3, y0: 2, x1: 40, y1: 27 };
    const f = newFields(W * H);
    fillBox(f, W, box, lights);
    const fall = (d: number, r: number) => (d < r ? (1 - d / r) ** 2 : 0);
    for (let y = 0; y < H; y++) {
      for (let x = 0; x < W; x++) {
        const inside = x >= box.x0 && x <= box.x1 && y >= box.y0 && y <= box.y1;
        const want: Record<string, number> = { m: 0, c: 0, r: 0, g: 0, halo: 0 };
        for (const l of inside ? lights : []) {
          const dx = Math.max(0, l.x0 - x, x - l.x1);
          const dy = Math.max(0, l.y0 - y, y - l.y1);
          const d = Math.hypot(dx, dy);
          if (l.colour !== "p") want[l.colour] += fall(d, l.core) * l.strength;
          if (l.halo > 0) want.halo += fall(d, l.halo) * l.haloStrength;
        }
        for (const c of ["m", "c", "r", "g"] as const) expect(f.colour[c][y * W + x]).toBeCloseTo(want[c], 6);
        expect(f.halo[y * W + x]).toBeCloseTo(want.halo, 6);
      }
    }
  });
});

describe("painting a box of cells", () => {
  it("gives every cell the colour of its own reckoning, halos, every glow colour and plain cells alike", () => {
    const W = 120;
    const H = 70;
    const base = baseField(W, H);
    const f = newFields(W * H);
    const lights = [
      ...pointLights("a", { left: 60, top: 60, width: 90, height: 90 }, 3, 3, ["m", "c"], 1, true),
      ...pointLights("b", { left: 240, top: 30, width: 45, height: 45 }, 3, 2, ["r"], 0.8, true),
      ...pointLights("c", { left: 150, top: 150, width: 60, height: 60 }, 3, 1, ["g"], 1, false),
      frameLight("d", { left: 180, top: 120, right: 330, bottom: 195 }, 3, 2, "c", 1, true)!,
      frameLight("e", { left: 0, top: 0, right: 60, bottom: 15 }, 3, 1, "p", 1, true)!,
    ];
    fillBox(f, W, { x0: 0, y0: 0, x1: W - 1, y1: H - 1 }, lights);
    // Each index stands for itself, so the words read back as the colour numbers; 99 for none.
    const words = Uint32Array.from({ length: 15 }, (_, i) => i);
    const seen = new Set<number>();
    for (const box of [{ x0: 0, y0: 0, x1: W - 1, y1: H - 1 }, { x0: 7, y0: 3, x1: 61, y1: 40 }, { x0: 119, y0: 69, x1: 119, y1: 69 }]) {
      const w = box.x1 - box.x0 + 1;
      const out = new Uint32Array(w * (box.y1 - box.y0 + 1));
      paintBox(f, base, W, box, words, 99, out);
      // The same box painted at its own place in a picture of the whole grid, the rest untouched.
      const whole = new Uint32Array(W * H).fill(77);
      paintBox(f, base, W, box, words, 99, whole, W);
      let differ = 0;
      for (let y = 0; y < H; y++) {
        for (let x = 0; x < W; x++) {
          const inside = x >= box.x0 && x <= box.x1 && y >= box.y0 && y <= box.y1;
          if (!inside) {
            if (whole[y * W + x] !== 77) differ++;
            continue;
          }
          const want = cellColour(f, base, W, x, y);
          seen.add(want);
          if (out[(y - box.y0) * w + (x - box.x0)] !== want) differ++;
          if (whole[y * W + x] !== want) differ++;
        }
      }
      expect(differ).toBe(0);
    }
    // The picture had base shades, halo, and dim and bright glow of several colours in it.
    for (const n of [0, 5, 7, 8, 9, 10, 11, 12, 13]) expect(seen.has(n)).toBe(true);
  });

  it("writes the fallback for a colour the palette lacks", () => {
    const f = newFields(4);
    const out = new Uint32Array(4);
    paintBox(f, Uint8Array.from([0, 1, 2, 3]), 2, { x0: 0, y0: 0, x1: 1, y1: 1 }, Uint32Array.from([10, 11]), 7, out);
    expect([...out]).toEqual([10, 11, 7, 7]);
  });
});

describe("repainting a moved light", () => {
  const W = 90;
  const H = 50;
  const all = { x0: 0, y0: 0, x1: W - 1, y1: H - 1 };
  /** The cells whose colour differs between two full paintings of the same other lights. */
  function changedCells(old: ReturnType<typeof frameLight>, now: ReturnType<typeof frameLight>) {
    const base = baseField(W, H);
    const other = pointLights("o", { left: 120, top: 60, width: 40, height: 40 }, 3, 1, ["m"], 1, true);
    const a = newFields(W * H);
    const b = newFields(W * H);
    fillBox(a, W, all, [old!, ...other]);
    fillBox(b, W, all, [now!, ...other]);
    const out: number[] = [];
    for (let y = 0; y < H; y++) for (let x = 0; x < W; x++) if (cellColour(a, base, W, x, y) !== cellColour(b, base, W, x, y)) out.push(y * W + x);
    return out;
  }
  const inAny = (i: number, boxes: { x0: number; y0: number; x1: number; y1: number }[]) =>
    boxes.some((b) => i % W >= b.x0 && i % W <= b.x1 && Math.floor(i / W) >= b.y0 && Math.floor(i / W) <= b.y1);

  it.each([
    ["slides right by a cell", 3, 0],
    ["slides left and down", -2, 1],
  ])("a frame that %s repaints bands that hold every changed cell and skip the common inside", (_, dx, dy) => {
    const old = frameLight("f", { left: 60, top: 45, right: 180, bottom: 90 }, 3, 2, "c", 1, true)!;
    const now = { ...old, x0: old.x0 + dx, x1: old.x1 + dx, y0: old.y0 + dy, y1: old.y1 + dy };
    const boxes = changedBoxes(old, now, W, H);
    expect(boxes.length).toBeGreaterThan(1);
    for (const i of changedCells(old, now)) expect(inAny(i, boxes)).toBe(true);
    // The middle of the common part is left alone.
    const mid = Math.round((old.y0 + old.y1) / 2) * W + Math.round((old.x0 + old.x1) / 2);
    expect(inAny(mid, boxes)).toBe(false);
  });

  it("repaints both whole reaches apart for a far move", () => {
    const old = frameLight("f", { left: 60, top: 45, right: 180, bottom: 90 }, 3, 2, "c", 1, true)!;
    const far = { ...old, x0: old.x0 + 60, x1: old.x1 + 60, y0: old.y0 + 40, y1: old.y1 + 40 };
    expect(changedBoxes(old, far, W, H)).toEqual([reach(far, W, H), reach(old, W, H)]);
  });

  const cellsOf = (boxes: { x0: number; y0: number; x1: number; y1: number }[]) =>
    boxes.reduce((n, b) => n + (b.x1 - b.x0 + 1) * (b.y1 - b.y0 + 1), 0);
  const frame = frameLight("f", { left: 60, top: 45, right: 180, bottom: 90 }, 3, 2, "c", 1, true)!;
  const [point] = pointLights("n", { left: 90, top: 60, width: 30, height: 30 }, 3, 1, ["c"], 1, true);
  it.each([
    ["a point light moved by a cell", point, { ...point, x0: point.x0 + 1, x1: point.x1 + 1 }],
    ["a point light moved diagonally", point, { ...point, x0: point.x0 + 1, x1: point.x1 + 1, y0: point.y0 - 1, y1: point.y1 - 1 }],
    ["a frame grown by three cells", frame, { ...frame, x1: frame.x1 + 3 }],
  ])("repaints %s once: no more cells than the union of its reaches, and every changed one", (_, old, now) => {
    const boxes = changedBoxes(old, now, W, H);
    const a = reach(old, W, H);
    const b = reach(now, W, H);
    const union = (Math.max(a.x1, b.x1) - Math.min(a.x0, b.x0) + 1) * (Math.max(a.y1, b.y1) - Math.min(a.y0, b.y0) + 1);
    expect(cellsOf(boxes)).toBeLessThanOrEqual(union);
    for (const i of changedCells(old, now)) expect(inAny(i, boxes)).toBe(true);
  });
});
