import { afterEach, describe, expect, it, vi } from "vitest";
import { EMOTE_MS, emoteLook, emoteShelf, emoteTimes, sayLook, sayTimes, stepPop, type PopLook } from "./pop";

const same = (a: PopLook, b: PopLook) => a.opacity === b.opacity && a.y === b.y;

describe("the emote icon's and the bubble's steps", () => {
  it("the emote fades in and out in twelfths and rises a design pixel every 125 ms", () => {
    expect([0, 18.75, 224, 225, 700, 1125, 1156.25, 1499].map((t) => emoteLook(t))).toEqual([
      { opacity: 0, y: 4 },
      { opacity: 1 / 12, y: 4 },
      { opacity: 11 / 12, y: 3 },
      { opacity: 1, y: 3 },
      { opacity: 1, y: -1 },
      { opacity: 1, y: -5 },
      { opacity: 11 / 12, y: -5 },
      { opacity: 1 / 12, y: -7 },
    ]);
    expect(emoteLook(EMOTE_MS)).toEqual({ opacity: 0, y: -8 });
  });

  it.each([
    ["emote", emoteLook, emoteTimes(), EMOTE_MS],
    ["bubble", sayLook, sayTimes(), 180],
  ] as const)("the %s's times are exactly where its look changes", (_name, look, times, end) => {
    expect(times[0]).toBe(0);
    expect(times[times.length - 1]).toBe(end);
    for (let i = 0; i + 1 < times.length; i++) {
      const [a, b] = [times[i], times[i + 1]];
      expect(b).toBeGreaterThan(a);
      // Steady between two times, and different at the next one.
      expect(same(look(a), look((a + b) / 2)) && same(look(a), look(b - 0.01))).toBe(true);
      expect(same(look(a), look(b))).toBe(false);
    }
  });

  it("the bubble comes in thirds, from 2 design pixels below to its place", () => {
    expect(sayTimes().map(sayLook)).toEqual([
      { opacity: 0, y: 2 },
      { opacity: 1 / 3, y: 4 / 3 },
      { opacity: 2 / 3, y: 2 / 3 },
      { opacity: 1, y: 0 },
    ]);
  });
});

describe("stepping an element", () => {
  afterEach(() => vi.useRealTimers());

  it("sets the look at once and at each time, leaves its style sheet's look at the end, and stops", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "performance"] });
    const el = { style: { opacity: "", transform: "" } };
    stepPop(el, sayLook, sayTimes());
    expect(el.style).toEqual({ opacity: "0", transform: "translateY(calc(2 * var(--p)))" });
    vi.advanceTimersByTime(60);
    expect(el.style.opacity).toBe(String(1 / 3));
    vi.advanceTimersByTime(120);
    expect(el.style).toEqual({ opacity: "", transform: "" });
    expect(vi.getTimerCount()).toBe(0);

    const emote = { style: { opacity: "", transform: "" } };
    const stop = stepPop(emote, emoteLook, emoteTimes());
    vi.advanceTimersByTime(300);
    expect(emote.style).toEqual({ opacity: "1", transform: "translateY(calc(2 * var(--p)))" });
    stop();
    expect(vi.getTimerCount()).toBe(0);
    vi.advanceTimersByTime(2000);
    expect(emote.style.opacity).toBe("1");
  });
});

describe("the emote shelf", () => {
  it("makes each emote's element once, keeps it in place, and shows only the one asked for", () => {
    type El = { name: string; style: { visibility: string } };
    const held: El[] = [];
    const made: string[] = [];
    const shelf = emoteShelf<El>({ append: (el) => held.push(el) }, (name) => {
      if (name === "nope") return null;
      made.push(name);
      return { name, style: { visibility: "" } };
    });
    const seen = (): string[] => held.filter((e) => e.style.visibility !== "hidden").map((e) => e.name);
    const heart = shelf.show("heart");
    expect(seen()).toEqual(["heart"]);
    shelf.show("zz");
    expect(seen()).toEqual(["zz"]);
    // An emote without an element changes nothing.
    expect(shelf.show("nope")).toBeNull();
    expect(seen()).toEqual(["zz"]);
    expect(shelf.show("heart")).toBe(heart);
    expect(seen()).toEqual(["heart"]);
    shelf.hide(heart!);
    expect(seen()).toEqual([]);
    expect(made).toEqual(["heart", "zz"]);
    expect(held.map((e) => e.name)).toEqual(["heart", "zz"]);
  });
});
