import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setFxEnv } from "../fx/env";
import { fakeEnv } from "../fx/testing";
import type { ActionParams, Point } from "../types";
import { FOODS } from "../fx";
import { IDLE } from "./idle";
import { IDLE_ACTIONS } from "./table";
import { drive, fakePet, fakeWorld, frameAt, seeded, type Run } from "./idle-fake";

// The pictures are drawn on fake canvases, as outside a browser.
beforeEach(() => setFxEnv(fakeEnv().env));
afterEach(() => setFxEnv(null));

const DT = 1 / 60;

function start(name: string, p?: ActionParams, o: Parameters<typeof fakePet>[0] = {}, w: Parameters<typeof fakeWorld>[1] = {}) {
  const f = fakePet(o);
  const world = fakeWorld(f.rec, w);
  const a = IDLE[name](world, p);
  return { f, world, a };
}

/** The run ended on the first frame at or after `len`. */
function endsAt(r: Run, len: number): void {
  expect(r.end).toBeGreaterThanOrEqual(len - 1e-9);
  expect(r.end).toBeLessThan(len + DT + 1e-9);
}

const near = (a: number, b: number, within = DT * 1.01): boolean => Math.abs(a - b) <= within;

describe("idle actions: length, speech and icons", () => {
  const rows: [string, ActionParams | undefined, number, [string, number][], [string, number] | null][] = [
    ["look", undefined, 3.7, [], null],
    ["eat", { item: "apple" }, 4.7, [["heart", 3.7]], null],
    ["diamond", undefined, 4.2, [["bang", 2]], null],
    ["67", undefined, 3.1, [], ["67", 2600]],
    ["talk", { text: "Привет, {nick}!" }, 4, [], ["Привет, Steve!", 3800]],
    ["dance", undefined, 4.9, [], null],
    ["headspin", undefined, 4.8, [], null],
    ["craft", undefined, 6.3, [["note", 3.2]], null],
    ["witchidle", undefined, 6.9, [], null],
    ["yawn", undefined, 2, [["zz", 1]], null],
    ["repair", { name: "Лесной" }, 4.2, [], ["Чиню Лесной…", 3000]],
    ["repair", undefined, 4.2, [], ["Чиню…", 3000]],
  ];
  it.each(rows)("%s %j lasts %d s", (name, p, len, icons, speech) => {
    const { f, a } = start(name, p);
    const r = drive(a, f);
    endsAt(r, len);
    expect(f.rec.icons.map((i) => i.name)).toEqual(icons.map((i) => i[0]));
    icons.forEach(([, at], i) => expect(near(f.rec.icons[i].t, at), `${name} icon at ${f.rec.icons[i].t}`).toBe(true));
    if (speech) {
      expect(f.rec.says).toEqual([{ t: expect.any(Number), text: speech[0], ms: speech[1] }]);
      expect(f.rec.says[0].t).toBeLessThanOrEqual(DT * 1.01);
    } else {
      expect(f.rec.says).toEqual([]);
    }
    // Nothing is left in the drawing slot.
    expect(f.s.fx.draw).toBeNull();
    expect(f.s.oy).toBe(0);
  });

  it("registers every idle action under its name, open except creeper and headspin", () => {
    const names = ["look", "eat", "diamond", "shulker", "67", "talk", "dance", "creeper", "headspin", "craft", "witchidle", "yawn", "repair", "snowball", "wander"];
    for (const n of names) {
      const f = fakePet();
      const a = IDLE_ACTIONS[n](fakeWorld(f.rec), undefined);
      expect([n, a.id, a.kind, a.open]).toEqual([n, n, "idle", !["creeper", "headspin"].includes(n)]);
    }
  });
});

describe("eat", () => {
  it("bites every 0.4 s from 0.9 to 3.3 s, four crumbs each, the food shrinking 13% a bite", () => {
    const { f, a } = start("eat", { item: "cookie" });
    const r = drive(a, f);
    const crumbTimes = [...new Set(f.rec.adds.filter((x) => x.p.kind === "crumb").map((x) => x.t))];
    expect(crumbTimes.length).toBe(7);
    crumbTimes.forEach((t, i) => expect(near(t, 0.9 + 0.4 * i)).toBe(true));
    expect(f.rec.adds.filter((x) => x.p.kind === "crumb").length).toBe(28);
    expect(frameAt(r, 0.5).item).toBe("cookie");
    expect(frameAt(r, 1.0).itemSize).toBeCloseTo(0.87 ** 1, 5);
    expect(frameAt(r, 3.35).itemSize).toBeCloseTo(0.87 ** 7, 5);
    expect(frameAt(r, 4).item).toBeNull();
  });

  it("eats one of the foods when given none", () => {
    const { f, a } = start("eat", undefined);
    const r = drive(a, f);
    expect(FOODS).toContain(frameAt(r, 1).item);
  });
});

describe("talk", () => {
  const phrases = ["Я есть {nick}", "Погладь меня!", "Хочу кушац.."];
  it.each([
    [0.2, "Я есть Steve"],
    [0.5, "Погладь меня!"],
    [0.99, "Хочу кушац.."],
  ])("with random %d says %s from the world's phrases", (r0, text) => {
    let first = true;
    const { f, a } = start("talk", undefined, {}, { phrases, random: () => (first ? ((first = false), 0.9) : r0) });
    // The first draw (0.9) loses the 35% chance of the first phrase; the second picks.
    drive(a, f);
    expect(f.rec.says.map((x) => x.text)).toEqual([text]);
  });

  it("takes the first phrase on the 35% draw, and phrases given in the parameters first", () => {
    const { f, a } = start("talk", { phrases: ["Своё {nick}"] }, { nick: "Zimmelo" }, { phrases, random: () => 0.1 });
    drive(a, f);
    expect(f.rec.says.map((x) => x.text)).toEqual(["Своё Zimmelo"]);
  });

  it("passes a name as plain text and ends at once with nothing to say", () => {
    const odd = start("talk", { text: "{nick}" }, { nick: "<img src=x onerror=alert(1)>" });
    drive(odd.a, odd.f);
    expect(odd.f.rec.says[0].text).toBe("<img src=x onerror=alert(1)>");
    const mute = start("talk", undefined);
    expect(drive(mute.a, mute.f).end).toBeCloseTo(DT, 9);
  });
});

describe("headspin", () => {
  it("stands on its head about a high pivot, spinning 2.6 turns a second, and ends facing the user", () => {
    const { f, a } = start("headspin");
    const r = drive(a, f);
    const mid = frameAt(r, 2);
    expect(mid.spinAt).toBe(24.4);
    expect(mid.want.spin).toBeCloseTo(Math.PI, 5);
    expect(frameAt(r, 2.5).want.spinY - frameAt(r, 1.5).want.spinY).toBeCloseTo(2 * Math.PI * 2.6, 5);
    const last = r.frames[r.frames.length - 1].want;
    expect(last.spin).toBeCloseTo(0, 5);
    expect(Math.abs(Math.sin(last.spinY / 2))).toBeLessThan(1e-6);
  });
});

describe("periodic particles", () => {
  it("dance lets a note rise every 0.9 s", () => {
    const { f, a } = start("dance");
    drive(a, f);
    const notes = f.rec.adds.filter((x) => x.p.kind === "note");
    expect(notes.map((n) => Math.round(n.t * 10) / 10)).toEqual([0.9, 1.8, 2.7, 3.6, 4.5]);
    expect(notes.every((n) => (n.p.vy ?? 0) < 0)).toBe(true);
  });

  it("repair throws sparks every 0.25 s while holding the wrench", () => {
    const { f, a } = start("repair");
    const r = drive(a, f);
    const times = [...new Set(f.rec.adds.map((x) => x.t))];
    expect(near(times[0], 0.25)).toBe(true);
    expect(near(times[1] - times[0], 0.25, 2 * DT)).toBe(true);
    expect(frameAt(r, 2).item).toBe("wrench");
  });
});

describe("shulker", () => {
  it("is hit at 1.3 s, rises until its head is 40 px from the top, falls and ends in a ragdoll", () => {
    const { f, a } = start("shulker");
    const r = drive(a, f);
    expect(frameAt(r, 0.5).draw).toBe(true);
    expect(frameAt(r, 1.4).draw).toBe(false);
    expect(f.rec.icons).toEqual([{ t: expect.any(Number), name: "bang" }]);
    expect(near(f.rec.icons[0].t, 1.3)).toBe(true);
    // u = 3.8, so max(15u, 40) = 57; the fake's head top is 20u above the feet.
    const peak = frameAt(r, 9.3);
    expect(peak.ay + peak.oy - 20 * 3.8).toBeCloseTo(57, 0);
    expect(frameAt(r, 5.3).oy).toBeLessThan(0);
    // Falls 427 px under 470u/s²: about 0.69 s.
    expect(r.end).toBeGreaterThan(9.9);
    expect(r.end).toBeLessThan(10.1);
    expect(f.s.next).toEqual(["emote:ragdoll"]);
    const last = r.frames[r.frames.length - 1];
    expect([last.oy, last.want.sy, last.snap]).toEqual([0, 0.72, true]);
    expect(f.rec.bursts.filter((b) => b.kind === "dust").map((b) => b.n)).toEqual([12]);
    expect(f.rec.adds.some((x) => x.p.kind === "angry" && x.t === r.end)).toBe(true);
  });
});

describe("creeper", () => {
  it("comes from the middle side, blows up at 3.1 s and throws the pet away into the landing sequence", () => {
    const { f, world, a } = start("creeper");
    const u = f.s.u;
    let flying: number | null = null;
    const r = drive(a, f, {
      each: () => {
        if (flying === null && world.flights.length) flying = f.rec.t;
      },
    });
    expect(f.rec.icons.map((i) => [i.name, Math.round(i.t * 10) / 10])).toEqual([["bang", 1.2]]);
    // The pet stands in the right half: the creeper is on its left and it turns that way.
    expect(frameAt(r, 2).face!).toBeLessThan(0);
    expect(frameAt(r, 2).draw).toBe(true);
    // Noted on the frame after the one that started it.
    expect(near(flying!, 3.1 + DT, 2 * DT)).toBe(true);
    expect(world.flights).toEqual([{ carry: { vx: 280 * u, vy: -320 * u, lift: 0, dz: 0, th: 0, thrown: false }, ground: 600 - u }]);
    expect(f.rec.bursts.filter((b) => b.kind === "explosion").map((b) => b.n)).toEqual([8]);
    expect(f.rec.bursts.filter((b) => b.kind === "poof" && b.n === 16).length).toBe(1);
    // The fake flight lands after 1 s.
    expect(r.end).toBeGreaterThan(4);
    expect(r.end).toBeLessThan(4.2);
    expect(f.s.next).toEqual(["landing-pick", "dizzy", "pearlhome"]);
    expect(f.rec.bursts.filter((b) => b.kind === "dust").map((b) => b.n)).toEqual([14]);
    expect(f.s.fx.draw).toBeNull();
  });

  it("comes from the right for a pet in the left half", () => {
    const { f, world, a } = start("creeper", undefined, { ax: 200 });
    drive(a, f);
    expect(world.flights[0].carry.vx).toBeLessThan(0);
  });
});

describe("craft", () => {
  it("hammers, shows the made item, holds it 2.8..4.6 s and takes the table away at 6 s", () => {
    const { f, a } = start("craft");
    const r = drive(a, f);
    expect(frameAt(r, 2.5).item).toBeNull();
    expect(frameAt(r, 3.5).item).not.toBeNull();
    expect(frameAt(r, 4.7).item).toBeNull();
    const crumbTimes = [...new Set(f.rec.adds.filter((x) => x.p.kind === "crumb").map((x) => Math.round(x.t * 10) / 10))];
    expect(crumbTimes.every((t) => (t >= 0.3 && t <= 2.2) || (t >= 4.8 && t <= 5.9))).toBe(true);
    expect(crumbTimes.length).toBeGreaterThanOrEqual(6);
    const puffs = f.rec.bursts.filter((b) => b.kind === "poof").map((b) => Math.round(b.t * 10) / 10);
    expect(puffs).toEqual([0, 6]);
    expect(frameAt(r, 6.2).draw).toBe(true);
    expect(f.s.fx.draw).toBeNull();
  });
});

describe("witchidle", () => {
  it("flies on the broom for 6 s, then lands with dust and a purple burst", () => {
    const { f, a } = start("witchidle");
    const r = drive(a, f);
    expect(frameAt(r, 3).prop).toBe("broom");
    expect(Math.abs(frameAt(r, 3).oy + 0.6 * 34 * 3.8)).toBeLessThanOrEqual(2 * 3.8);
    expect(frameAt(r, 6.5).prop).toBeNull();
    expect(frameAt(r, 6.5).oy).toBe(0);
    expect(f.rec.bursts.map((b) => [b.kind, b.n])).toEqual([["dust", 5], ["portal", 14]]);
  });
});

describe("snowball", () => {
  function throwAt(pointer: Point | null, seed: number) {
    const { f, a } = start("snowball", undefined, {}, { random: seeded(seed) });
    f.pointer.at = pointer;
    const r = drive(a, f);
    const bursts = f.rec.bursts.filter((b) => b.kind === "poof" && b.n === 4);
    return { r, bursts, f };
  }

  it("throws two balls at a pointer nearby; each bursts 0.7 s after its throw", () => {
    const { r, bursts, f } = throwAt({ x: 700, y: 450 }, 3);
    endsAt(r, 3.65);
    expect(bursts.map((b) => [b.x, b.y])).toEqual([[700, 450], [700, 450]]);
    expect(near(bursts[0].t, 2.0, 2 * DT)).toBe(true);
    expect(near(bursts[1].t, 3.6, 2 * DT)).toBe(true);
    expect(f.rec.adds.filter((x) => x.p.kind === "crumb").length).toBe(16);
  });

  it("throws to a random side 60u..140u away when the pointer is far", () => {
    const sides = new Set<number>();
    for (let seed = 1; seed < 12; seed++) {
      const { bursts, f } = throwAt({ x: 10, y: 10 }, seed);
      const c = f.s.center();
      for (const b of bursts) {
        const d = Math.abs(b.x - c.x) / f.s.u;
        expect(d).toBeGreaterThanOrEqual(60);
        expect(d).toBeLessThanOrEqual(140);
        sides.add(Math.sign(b.x - c.x));
      }
    }
    expect(sides).toEqual(new Set([-1, 1]));
  });
});

describe("wander", () => {
  const u = 3.8;
  it("walks 30u at 14u/s, stays 6..10 s looking at the pointer, and walks home", () => {
    const { f, a } = start("wander", { target: { x: 800 - 30 * u, y: 560 } });
    const r = drive(a, f);
    const walk = 30 / 14;
    expect(frameAt(r, walk / 2).ax).toBeCloseTo(800 - 15 * u, -1);
    expect(frameAt(r, walk + 0.1).ax).toBeCloseTo(800 - 30 * u, 5);
    expect(frameAt(r, walk + 1).look).toBe(1);
    expect(r.end).toBeGreaterThan(walk * 2 + 6);
    expect(r.end).toBeLessThan(walk * 2 + 10 + 0.1);
    expect([f.s.ax, f.s.ay]).toEqual([800, 560]);
    expect(r.frames.every((x) => x.oy === 0)).toBe(true);
  });

  it("hops to a higher place and sits there when asked", () => {
    const { f, a } = start("wander", { target: { x: 760, y: 500 }, sit: true, hop: true });
    const r = drive(a, f);
    // The arc rises above the higher floor on the way up.
    expect(Math.min(...r.frames.filter((x) => x.t < 1).map((x) => x.ay + x.oy))).toBeLessThan(500 - 4 * u);
    expect(frameAt(r, 1).ay).toBe(500);
    expect(frameAt(r, 3).want.sit).toBeCloseTo(1, 5);
    expect([f.s.ax, f.s.ay]).toEqual([800, 560]);
  });

  it("takes the sit and hop flags from the place itself", () => {
    const { f, a } = start("wander", { place: { x: 700, y: 560, sit: true, hop: true } });
    const r = drive(a, f);
    expect(Math.min(...r.frames.filter((x) => x.t < 0.5).map((x) => x.oy))).toBeLessThan(0);
    expect(frameAt(r, 3).want.sit).toBeCloseTo(1, 5);
  });

  it.each([
    // Standing on a ledge it hopped up to, the page changes screen and home drops 60 px.
    ["while it stays on the ledge", { target: { x: 760, y: 500 }, hop: true }, 4, { x: 820, y: 620 }],
    // Walking home on the floor, home moves 40u along it (the window grew).
    ["on its way back", { target: { x: 800 - 30 * u, y: 560 } }, 11, { x: 800 + 40 * u, y: 560 }],
  ] as const)("ends where it is drawn when home moves %s, for the standing rules to take it home", (_name, p, at, to) => {
    const { f, a } = start("wander", p);
    let movedAt = -1;
    const r = drive(a, f, {
      each: (t) => {
        if (t >= at && movedAt < 0) {
          movedAt = t;
          f.s.home = { ...to };
        }
      },
    });
    expect(movedAt).toBeGreaterThan(0);
    expect(r.end).toBeCloseTo(movedAt, 9);
    // Where it was drawn the frame before, feet on that height, nothing folded away.
    const last = r.frames.at(-2)!;
    expect([f.s.ax, f.s.ay, f.s.oy]).toEqual([last.ax, last.ay + last.oy, 0]);
  });

  it("keeps going when home stays within a little of where it was", () => {
    const { f, a } = start("wander", { target: { x: 800 - 30 * u, y: 560 } });
    const r = drive(a, f, { each: (t) => void (t > 4 && (f.s.home = { x: 801, y: 561 })) });
    expect(r.end).toBeGreaterThan(30 / 14 + 6);
    expect([f.s.ax, f.s.ay]).toEqual([801, 561]);
  });

  it("goes home at once without a place, and ends at once when already there", () => {
    const away = start("wander", undefined, { ax: 700, home: { x: 800, y: 560 } });
    const r = drive(away.a, away.f);
    expect(r.end).toBeCloseTo(Math.max(0.6, 100 / (14 * u)), 1);
    expect(away.f.s.ax).toBe(800);
    const home = start("wander", undefined);
    expect(drive(home.a, home.f).end).toBeCloseTo(DT, 9);
  });
});


describe("cut short", () => {
  it.each([
    ["shulker", 5],
    ["snowball", 2.5],
    ["craft", 3],
    ["witchidle", 3],
    ["wander", 0.3],
  ])("%s ended at %d s leaves no drawing and no offset behind", (name, at) => {
    const { f, a } = start(name, name === "wander" ? { target: { x: 600, y: 500 } } : undefined);
    const r = drive(a, f, { limit: at });
    expect(r.end).toBe(Infinity);
    expect(r.frames.some((x) => x.draw || x.oy !== 0 || x.ox !== 0)).toBe(true);
    expect([f.s.fx.draw, f.s.ox, f.s.oy]).toEqual([null, 0, 0]);
  });
});
