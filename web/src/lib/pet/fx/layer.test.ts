// The particle layer: the cap, bursts, motion, and the canvases' life from busy to idle.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { FxLayer, Particle } from "../types";
import { setFxEnv } from "./env";
import { forgetFallbacks } from "./fallback";
import { drawParticle, makeFxLayer } from "./layer";
import { forgetPictures } from "./pictures";
import { forgetProps } from "./props";
import { FakeCanvas, FakeContext, fakeEnv, type FakeImage } from "./testing";

let fake: ReturnType<typeof fakeEnv>;
let clock: number;
let made: FakeCanvas[];
let parent: { children: FakeCanvas[]; appendChild(c: FakeCanvas): void; ownerDocument: null };
let view: { w: number; h: number; dpr: number };

function layer(random: () => number = Math.random): FxLayer {
  return makeFxLayer(parent as unknown as HTMLElement, {
    now: () => clock,
    random,
    canvas: () => {
      const c = new FakeCanvas();
      made.push(c);
      return c as unknown as HTMLCanvasElement;
    },
    view: () => view,
  });
}
const [back, front] = [() => made[0], () => made[1]];

beforeEach(() => {
  fake = fakeEnv();
  setFxEnv(fake.env);
  clock = 1000;
  made = [];
  view = { w: 800, h: 600, dpr: 2 };
  parent = { children: [], appendChild: (c) => parent.children.push(c), ownerDocument: null };
});
afterEach(() => {
  forgetPictures();
  forgetFallbacks();
  forgetProps();
  setFxEnv(null);
});

describe("particles", () => {
  it("fill in defaults, and an add is ignored while more than 400 exist", () => {
    const fx = layer();
    for (let i = 0; i < 500; i++) fx.add({ kind: "dust", x: i, y: 0, color: undefined });
    fx.step(0);
    fx.render(2);
    // Every dust particle draws; count them on the front canvas (all are in front by default).
    const drawn = front().ctx.calls("fillRect").length;
    expect(drawn).toBeGreaterThanOrEqual(400);
    expect(drawn).toBeLessThanOrEqual(401);
    expect(front().ctx.calls("fillRect")[0].fillStyle).toBe("#ffffff");
  });

  it("burst spreads n particles around the point with the given speed, rise, life and copied options", () => {
    const seq = [0.25, 0.5, 1, 0, 0.5];
    let i = 0;
    const fx = layer(() => seq[i++ % seq.length]);
    const got: Particle[] = [];
    const add = fx.add;
    fx.add = (p) => {
      got.push(p as Particle);
      add(p);
    };
    fx.burst("poof", 100, 50, 1, { speed: 10, spread: 4, up: 3, life: 1, color: "#123456", size: 5, drag: 2, front: false });
    // a = 0.25 turn (straight down), speed 10 * (0.4 + 0.8 * 0.5) = 8, x + (1 * 2 - 1) * 4, y - 4.
    const p = got[0];
    expect(p.x).toBe(104);
    expect(p.y).toBe(46);
    expect(p.vx).toBeCloseTo(0, 9);
    expect(p.vy).toBeCloseTo(8 - 3, 9);
    expect(p.life).toBeCloseTo(1 * (0.7 + 0.3), 9);
    expect(p).toMatchObject({ color: "#123456", size: 5, drag: 2, front: false, kind: "poof" });
    fx.burst("dust", 0, 0, 7);
    expect(got).toHaveLength(8);
  });

  it("step ages, falls, slows by drag, moves and removes the dead", () => {
    const fx = layer();
    const p = { kind: "drop" as const, x: 0, y: 0, vx: 10, vy: 0, g: 100, drag: Math.log(2), life: 1 };
    fx.add(p);
    fx.add({ kind: "drop", x: 0, y: 0, life: 0.5 });
    fx.step(1 / 2);
    fx.render(1);
    // Only the long-lived one is left: vy = 50 halved by drag e^(-ln2 * 0.5).
    const fills = front().ctx.calls("fillRect");
    expect(fills).toHaveLength(1);
    const k = Math.exp(-Math.log(2) / 2);
    const x = 10 * k * 0.5;
    const y = 100 * 0.5 * k * 0.5;
    const side = Math.max(2, 8 * 0.5 * (1 - 0.25));
    expect(fills[0].args).toEqual([Math.round(x - side / 2), Math.round(y - side / 2), side, side]);
  });
});

describe("the canvases", () => {
  it("are named for the page, hidden from assistive technology and start at 1 x 1", () => {
    layer();
    expect(made.map((c) => c.className)).toEqual(["pet-fx", "pet-fx front"]);
    expect(parent.children).toEqual(made);
    expect(made.every((c) => c.width === 1 && c.height === 1 && c.attrs["aria-hidden"] === "true")).toBe(true);
  });

  it("grow to the window at the pixel ratio while busy, clear at once when idle, shrink after 1.2 s", () => {
    const fx = layer();
    fx.render(2);
    expect(back().width).toBe(1);
    fx.add({ kind: "crumb", x: 10, y: 10, life: 0.1 });
    expect(fx.busy).toBe(true);
    fx.render(2);
    expect([front().width, front().height, back().width, back().height]).toEqual([1600, 1200, 1600, 1200]);
    expect(front().ctx.calls("setTransform").at(-1)!.args).toEqual([2, 0, 0, 2, 0, 0]);
    expect(front().ctx.imageSmoothingEnabled).toBe(false);

    fx.step(0.2);
    expect(fx.busy).toBe(false);
    clock += 16;
    const clears = front().ctx.calls("clearRect").length;
    fx.render(2);
    expect(front().ctx.calls("clearRect").length).toBe(clears + 1);
    expect(back().ctx.calls("clearRect").at(-1)!.args).toEqual([0, 0, 1600, 1200]);
    clock += 1100;
    fx.render(2);
    // Cleared once only, and still full size before 1.2 s have passed.
    expect(front().ctx.calls("clearRect").length).toBe(clears + 1);
    expect(front().width).toBe(1600);
    clock += 200;
    fx.render(2);
    expect([front().width, front().height, back().width, back().height]).toEqual([1, 1, 1, 1]);

    // The next busy frame makes them window-sized again.
    fx.add({ kind: "crumb", x: 10, y: 10 });
    view = { w: 300, h: 200, dpr: 1.5 };
    fx.render(2);
    expect([front().width, front().height]).toEqual([450, 300]);
  });

  it("resize follows the window only while full; dispose frees and removes both", () => {
    const fx = layer();
    fx.resize();
    expect(front().width).toBe(1);
    fx.draw = () => {};
    fx.render(1);
    view = { w: 100, h: 50, dpr: 1 };
    fx.resize();
    expect([front().width, back().height]).toEqual([100, 50]);
    fx.dispose();
    expect(fx.busy).toBe(false);
    expect(made.every((c) => c.removed && c.width === 1)).toBe(true);
  });

  it("call the scene drawing with the back and front contexts, particles on their own side", () => {
    const fx = layer();
    const seen: unknown[] = [];
    fx.draw = (b, f) => seen.push(b, f);
    fx.add({ kind: "crumb", x: 5, y: 5, front: false, color: "#ff0000" });
    fx.render(1);
    expect(seen).toEqual([back().ctx, front().ctx]);
    expect(back().ctx.calls("fillRect")).toHaveLength(1);
    expect(front().ctx.calls("fillRect")).toHaveLength(0);
  });
});

describe("drawing a particle", () => {
  const base: Particle = { kind: "dust", x: 20.4, y: 30.6, vx: 0, vy: 0, g: 0, drag: 0, age: 0, life: 1, size: 8, front: true, color: "#abcdef" };
  const draw = (p: Partial<Particle>, u = 2) => {
    const x = new FakeContext(new FakeCanvas());
    drawParticle(x as unknown as CanvasRenderingContext2D, { ...base, ...p }, u);
    return x;
  };

  it("draws a coloured square until its picture loads, then the tinted picture frame of its age", async () => {
    // d = 8 * 2 * 0.5 = 8; a half-size square without a picture.
    expect(draw({}).calls("fillRect")[0]).toMatchObject({ fillStyle: "#abcdef", args: [18, 29, 4, 4] });
    expect(draw({ kind: "crumb" }).calls("fillRect")[0].args).toEqual([16, 27, 8, 8]);
    expect(draw({ kind: "drop", age: 0.5 }).calls("fillRect")[0].args[2]).toBe(6);
    expect(draw({ kind: "crumb", size: 1 }).calls("fillRect")[0].args[2]).toBe(2);
    expect(draw({ age: 0.99 }).calls("drawImage")).toEqual([]);
    await fake.arrive("particle_generic_7", { width: 8, height: 8 });
    await fake.arrive("particle_generic_0", { width: 8, height: 8 });
    const first = draw({}).calls("drawImage")[0];
    expect(first.args.slice(1)).toEqual([16, 27, 8, 8]);
    const tinted = (first.args[0] as FakeCanvas).ctx;
    expect((tinted.calls("drawImage")[0].args[0] as FakeImage).name).toBe("particle_generic_7");
    expect(tinted.calls("fillRect")[0].fillStyle).toBe("#abcdef");
    const last = draw({ age: 0.99 }).calls("drawImage")[0].args[0] as FakeCanvas;
    expect((last.ctx.calls("drawImage")[0].args[0] as FakeImage).name).toBe("particle_generic_0");
  });

  it("picks explosion, spell and own pictures by age, and fades hearts, notes and anger", async () => {
    const names = ["particle_explosion_15", "particle_explosion_8", "particle_spell_6", "particle_spell_3", "particle_spell_0", "particle_heart", "particle_note"];
    for (const n of names) {
      draw({ kind: "explosion", age: 0.999 });
      draw({ kind: "explosion", age: 0.5 });
      draw({ kind: "spell", age: 0.1 });
      draw({ kind: "spell", age: 0.5 });
      draw({ kind: "spell", age: 0.9 });
      draw({ kind: "heart" });
      draw({ kind: "note" });
      await fake.arrive(n, { width: n.includes("explosion") ? 32 : 8, height: n.includes("explosion") ? 32 : 8 });
    }
    const source = (p: Partial<Particle>) => {
      const img = draw(p).calls("drawImage")[0].args[0] as FakeImage & FakeCanvas;
      return img.name ?? (img.ctx.calls("drawImage")[0].args[0] as FakeImage).name;
    };
    expect(source({ kind: "explosion", age: 0.999 })).toBe("particle_explosion_15");
    expect(source({ kind: "explosion", age: 0.5 })).toBe("particle_explosion_8");
    expect([0.1, 0.5, 0.9].map((age) => source({ kind: "spell", age }))).toEqual(["particle_spell_6", "particle_spell_3", "particle_spell_0"]);
    expect(source({ kind: "heart" })).toBe("particle_heart");
    const heart = draw({ kind: "heart", age: 0.9 });
    expect(heart.calls("drawImage")[0].alpha).toBeCloseTo(0.3, 9);
    expect(heart.globalAlpha).toBe(1);
    expect(draw({ kind: "heart", age: 0.2 }).calls("drawImage")[0].alpha).toBe(1);
    expect(draw({ kind: "note", age: 0.9 }).calls("drawImage")[0].alpha).toBeCloseTo(0.3, 9);
  });

  it("draws a crop as a 3 x 3 cut of its picture in a d x d square", () => {
    const img = { width: 16, height: 16, name: "item_apple" };
    const x = draw({ kind: "crumb", crop: { img: img as unknown as CanvasImageSource, sx: 5, sy: 7 }, size: 4 });
    expect(x.calls("drawImage")[0].args).toEqual([img, 5, 7, 3, 3, 18, 29, 4, 4]);
  });
});
