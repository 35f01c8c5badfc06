import { Texture } from "three";
import { describe, expect, it } from "vitest";
import { emote_apply } from "../emote/apply";
import type { EmotePose, PetState } from "../types";
import { pet_draw, setStyle, type PetFrame } from "./draw";
import { blinker, season_now } from "./season";
import { refill } from "./pop";
import { testFigure, testState } from "./testkit";

/** Runs `n` frames of 50 ms from `t0` ms. */
function frames(fig: PetFrame["fig"], s: PetState, n: number, o: Partial<PetFrame> = {}, t0 = 0) {
  for (let i = 0; i < n; i++) pet_draw({ s, fig, dt: 0.05, now: t0 + i * 50, ...o });
}

describe("the season", () => {
  it.each([
    [new Date(2026, 11, 1), {}, "winter"],
    [new Date(2027, 0, 14), {}, "winter"],
    [new Date(2027, 0, 15), {}, null],
    [new Date(2026, 9, 19), {}, null],
    [new Date(2026, 9, 20), {}, "halloween"],
    [new Date(2026, 10, 3), {}, "halloween"],
    [new Date(2026, 10, 4), {}, null],
    [new Date(2026, 11, 24), { season: false }, null],
    [new Date(2026, 9, 31), { season: false }, null],
    [new Date(2026, 6, 1), { theme: "winter", season: false }, "winter"],
    [new Date(2026, 9, 31), { theme: "winter" }, "winter"],
  ])("%s with %o is %s", (date, inputs, want) => {
    expect(season_now(date, inputs)).toBe(want);
  });
});

describe("breathing", () => {
  it.each([
    ["sleep", 0.55],
    ["sleepfront", 0.55],
    ["sleep:meditation", 0.55],
    ["wake", 1],
    [null, 1],
  ])("while %s runs it goes at %s of the waking pace", (action, pace) => {
    const { fig } = testFigure();
    const s = testState({});
    const before = fig.rig.phase;
    frames(fig, s, 10, { action });
    expect(fig.rig.phase - before).toBeCloseTo(2.1 * 0.5 * pace, 6);
  });
});

describe("blinking", () => {
  it("blinks first after 3 s for 130 ms, again 260 ms later on a double blink, else 2.5..6 s later", () => {
    const rolls = [0.1, 0.5, 0.9, 0.5];
    const b = blinker(1000, () => rolls.shift()!);
    expect(b.shut(3999)).toBe(false);
    expect(b.shut(4000)).toBe(true);
    expect(b.shut(4129)).toBe(true);
    expect(b.shut(4130)).toBe(false);
    expect(b.shut(4260)).toBe(true); // the double blink (roll 0.1)
    expect(b.shut(4400)).toBe(false);
    // Roll 0.5 is no double blink; the next roll 0.9 puts the next blink 2.5 + 0.9 x 3.5 s later.
    expect(b.shut(4260 + 5649)).toBe(false);
    expect(b.shut(4260 + 5650)).toBe(true);
  });

  it("closes the eyes with the lids, but never under the pumpkin or while hidden", () => {
    const lidsOn = (date: Date, o: Partial<PetState>) => {
      const { fig } = testFigure({ date: () => date });
      const lids = new Texture();
      fig.setLids(lids);
      const seen = new Set<boolean>();
      const s = testState(o);
      for (let i = 0; i < 200; i++) {
        pet_draw({ s, fig, dt: 0.05, now: i * 50 });
        seen.add(fig.rig.headMats[0].map === lids && fig.rig.headMats[1].map === lids);
      }
      return [...seen].sort();
    };
    expect(lidsOn(new Date(2026, 5, 1), {})).toEqual([false, true]); // blinks over 10 s
    expect(lidsOn(new Date(2026, 5, 1), { eyesShut: true })).toEqual([true]);
    expect(lidsOn(new Date(2026, 9, 31), { eyesShut: true })).toEqual([false]);
    expect(lidsOn(new Date(2026, 5, 1), { eyesShut: true, hidden: true })).toEqual([false]);
  });
});

describe("drawing a frame", () => {
  it("draws nothing of a hidden pet: no render, no shadow, no hat, no item", () => {
    const { fig, els, renders } = testFigure({ date: () => new Date(2026, 11, 20), itemPicture: () => ({}) as HTMLCanvasElement });
    frames(fig, testState({ hidden: true, item: "apple" }), 3);
    expect(renders()).toBe(0);
    expect(els.figure.styles.visibility).toBe("hidden");
    expect(els.shadow.styles.opacity).toBe("0");
    expect(fig.hat?.visible ?? false).toBe(false);
    expect(fig.item.visible).toBe(false);
    frames(fig, testState({ item: "apple" }), 1);
    expect([renders(), els.figure.styles.visibility, fig.hat!.visible, fig.item.visible]).toEqual([1, "visible", true, true]);
  });

  it("renders nothing while the page is away", () => {
    const { fig, renders } = testFigure();
    const g = globalThis as { document?: unknown };
    let away = true;
    g.document = { documentElement: { hasAttribute: (n: string) => n === "data-away" && away } };
    try {
      frames(fig, testState(), 3);
      expect(renders()).toBe(0);
      away = false;
      frames(fig, testState(), 1);
      expect(renders()).toBe(1);
    } finally {
      delete g.document;
    }
  });

  it("places the canvas so the floor line is at the anchor, and clips it", () => {
    const { fig, els } = testFigure();
    const s = testState({ ax: 600, ay: 500, ox: 10, oy: -20, clip: 480 });
    frames(fig, s, 1, { jolt: { x: 4, y: 3 } });
    // P = u / 1.9 = 2: left = 600 + 10 + 2 - 100, top = 500 - 20 + 0 - 172.
    expect(els.figure.styles.transform).toBe("translate(512px, 308px)");
    expect(els.figure.styles["clip-path"]).toBe(`inset(0px 0px ${308 + 208 - 480}px 0px)`);
    // The head top is above the anchor, in the middle of the figure.
    const top = fig.headTop();
    expect(top.x).toBeCloseTo(612, 0);
    expect(top.y).toBeLessThan(480 - 20 * s.u);
  });

  it("shrinks the shadow to 55% and fades it out as the pet rises 40u", () => {
    const { fig, els } = testFigure();
    const s = testState();
    const scale = (k: number) => ((0.55 + 0.45 * k) * ((s.u * 14) / 32)).toFixed(3);
    frames(fig, s, 1);
    expect(els.shadow.styles.opacity).toBe("0.2");
    expect(els.shadow.styles.transform).toBe(`translate(600px, 600px) scale(${scale(1)})`);
    s.oy = -20 * s.u;
    frames(fig, s, 1);
    expect(els.shadow.styles.opacity).toBe("0.1");
    s.oy = -40 * s.u;
    frames(fig, s, 1);
    expect(els.shadow.styles.opacity).toBe("0");
    expect(els.shadow.styles.transform).toBe(`translate(600px, ${600}px) scale(${scale(0)})`);
  });

  it("writes a style only when its text changes", () => {
    const { fig, els } = testFigure();
    const s = testState();
    frames(fig, s, 1);
    const before = els.figure.writes;
    frames(fig, s, 5, {}, 100);
    expect(els.figure.writes).toBe(before);
    // A text written in between by anyone else is put right by the next frame, though the
    // figure's place is the same as before.
    const placed = els.figure.styles.transform;
    setStyle(els.figure, "transform", "none");
    frames(fig, s, 1, {}, 400);
    expect(els.figure.styles.transform).toBe(placed);
  });

  it("follows the pointer only with petLook on, but always a lookAt target", () => {
    const look = (o: Partial<PetState>) => {
      const { fig } = testFigure();
      const s = testState({ pointer: () => ({ x: 900, y: 300 }), ...o });
      frames(fig, s, 60, { pointerAt: 2900 }, 0);
      return fig.rig.look.y;
    };
    expect(look({})).toBeGreaterThan(0.5);
    expect(look({ lookOk: false })).toBe(0);
    expect(look({ lookOk: false, lookAt: { x: 100, y: 300 } })).toBeLessThan(-0.5);
    // At most 45 degrees towards the point, less the body's turn, and never more than 0.9 rad.
    expect(look({ lookAt: { x: 100_000, y: 300 } })).toBeCloseTo(Math.PI / 4, 2);
    expect(look({ lookAt: { x: 100_000, y: 300 }, face: -1 })).toBeCloseTo(0.9, 2);
  });

  it("stops following a pointer that has been still for 6 s", () => {
    const { fig } = testFigure();
    const s = testState({ pointer: () => ({ x: 900, y: 300 }) });
    frames(fig, s, 200, { pointerAt: 0 });
    expect(Math.abs(fig.rig.look.y)).toBeLessThan(0.01);
  });

  it("finds the body part under a point, and none outside or when hidden", () => {
    const { fig } = testFigure();
    const s = testState();
    frames(fig, s, 1);
    const head = fig.point("head", 0, 4, 0);
    const body = fig.center();
    expect(fig.figurePart(head.x, head.y)).toBe("head");
    expect(fig.figurePart(body.x, body.y)).toBe("body");
    expect(fig.figurePart(fig.hand("r").x, fig.hand("r").y - 4)).toBe("rightArm");
    expect(fig.figurePart(s.ax + 90, head.y)).toBeNull();
    expect(fig.figurePart(2000, 2000)).toBeNull();
    s.hidden = true;
    frames(fig, s, 1);
    expect(fig.figurePart(head.x, head.y)).toBeNull();
  });

  // The main pose's offset is (10, 0) and the second's (30, 20); the figure stands at
  // left = 600 + dx - 100, top = 600 + dy - 172.
  it.each([
    ["the second's weight", 1, 0.25, "translate(515px, 433px)"], // dx = 10 + (30 - 10) x 0.25, dy = 5
    ["a second weight above 1 taken as 1", 1, 1.5, "translate(530px, 448px)"],
    ["a second weight below 0 taken as 0", 1, -0.5, "translate(510px, 428px)"],
    ["the main pose alone", 1, null, "translate(510px, 428px)"],
    ["the second pose alone", null, 0.5, "translate(515px, 438px)"], // from (0, 0) halfway to (30, 20)
    ["no pose", null, null, "translate(500px, 428px)"],
  ])("combines two emote poses' offsets by %s", (_name, w1, w2, want) => {
    const pose = { pack: null as never, tick: 0, ground: "auto" as const, lift: 0.5 };
    const main = { ...pose, w: w1 ?? 0 };
    const second = { ...pose, w: w2 ?? 0 };
    const { fig, els } = testFigure({ emoteApply: (_m, p) => (p === main ? { dx: 10, dy: 0 } : { dx: 30, dy: 20 }) });
    frames(fig, testState({ em: w1 === null ? null : main, em2: w2 === null ? null : second }), 1);
    expect(els.figure.styles.transform).toBe(want);
  });

  it("cross-fades the poses of the real emote step, the second weight taken within 0..1", () => {
    const pose = (x: number, w: number): EmotePose => ({
      pack: { name: "t", desc: "", loop: false, begin: 0, end: 10, back: 0, stop: 11, tracks: { "root.x": [[0, x, "LINEAR"]] } },
      tick: 5, w, ground: "free", lift: 0.5,
    });
    const left = (em: EmotePose | null, em2: EmotePose | null) => {
      const { fig } = testFigure({ emoteApply: emote_apply });
      frames(fig, testState({ em, em2 }), 1);
      return fig.left;
    };
    const still = left(null, null);
    const d1 = left(pose(1, 1), null) - still;
    const d2 = left(null, pose(-1, 1)) - still;
    expect(Math.abs(d2 - d1)).toBeGreaterThan(10);
    // The second pose's own offset is already scaled by its weight: d2 x 0.25 at 0.25.
    expect(left(pose(1, 1), pose(-1, 0.25)) - still).toBeCloseTo(d1 + (d2 * 0.25 - d1) * 0.25, 6);
    expect(left(pose(1, 1), pose(-1, 1.5)) - still).toBeCloseTo(d2, 6);
    expect(left(pose(1, 1), pose(-1, -0.5)) - still).toBeCloseTo(d1, 6);
  });

  it("keeps the bubble inside the window by its measured width", () => {
    const { fig, els } = testFigure();
    const bubble = { offsetWidth: 200 };
    (els.sayAt as unknown as { firstElementChild: unknown }).firstElementChild = bubble;
    frames(fig, testState({ ax: 20 }), 1);
    // Half the width and 4P from the edge: 100 + 8.
    expect(els.sayAt.styles.transform).toMatch(/^translate\(108px, /);
  });

  it("measures the kept bubble again each time it is filled with a new line", () => {
    const { fig, els } = testFigure();
    const bubble = { offsetWidth: 200 };
    (els.sayAt as unknown as { firstElementChild: unknown }).firstElementChild = bubble;
    frames(fig, testState({ ax: 20 }), 1);
    // A wider line in the same element: measured again (150 + 8), not kept at the first width.
    refill(bubble, (b) => (b.offsetWidth = 300));
    frames(fig, testState({ ax: 20 }), 1);
    expect(els.sayAt.styles.transform).toMatch(/^translate\(158px, /);
    // Without a new line the width is not read again.
    bubble.offsetWidth = 10;
    frames(fig, testState({ ax: 20 }), 1);
    expect(els.sayAt.styles.transform).toMatch(/^translate\(158px, /);
  });
});

describe("pictures that arrive late", () => {
  it("gives the item and the pumpkin their pictures once they are there, one texture a picture", () => {
    const pics = new Map<string, CanvasImageSource>();
    const stand = {} as HTMLCanvasElement;
    const { fig } = testFigure({
      date: () => new Date(2026, 9, 31),
      itemPicture: (n) => pics.get(n) ?? stand,
      picture: (n) => pics.get(n) ?? null,
    });
    const s = testState({ item: "apple" });
    frames(fig, s, 2);
    const first = fig.itemTexture("apple");
    const faces = () => (fig.pumpkin!.material as { visible: boolean }[]).map((m) => m.visible);
    expect(faces()).toEqual([false, false, false, false, false, false]);
    pics.set("apple", {} as HTMLCanvasElement);
    pics.set("block_carved_pumpkin", {} as HTMLCanvasElement);
    frames(fig, s, 2);
    expect(fig.itemTexture("apple")).not.toBe(first);
    expect(fig.itemTexture("apple")).toBe(fig.itemTexture("apple"));
    expect(faces()).toEqual([false, false, false, false, true, false]);
  });
});
