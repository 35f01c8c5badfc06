import { describe, expect, it } from "vitest";
import { REACT_POINTER } from "../actions/react-pointer";
import { PET_CONFIG } from "./config";
import { LONG_AWAY_MS } from "./controller";
import { fakePet, rect } from "./testing";

const names = (pool: keyof typeof PET_CONFIG.pools) => PET_CONFIG.pools[pool].map(([n]) => n);
/** The running action's id (read through a function, so that loops on it do not narrow it). */
const current = (p: { brain: { act: { id: string } | null } }): string | undefined => p.brain.act?.id;
const entryNames = [...names("entrySide"), ...names("entryTop"), ...names("entryAny")];

describe("entering", () => {
  it("enters 900 ms after mounting with an entry of the pools (mascot at once, player 350 ms later)", () => {
    const m = fakePet({ mascot: true });
    m.advance(850);
    expect(m.brain.entered).toBe(false);
    m.advance(100);
    expect(m.brain.entered).toBe(true);
    expect(entryNames).toContain(m.names()[0]);

    const p = fakePet();
    p.advance(1200);
    expect(p.brain.entered).toBe(false);
    p.advance(100);
    expect(p.brain.entered).toBe(true);
    expect(p.s.ax).toBe(1000 - 44);
    expect(p.s.ay).toBe(596);
  });

  it("waits on home for the intro and the first card, at most 8 s", () => {
    let intro = true;
    const p = fakePet({ view: { intro: () => intro, cardShown: () => false } });
    p.advance(7000);
    expect(p.brain.entered).toBe(false);
    p.advance(1500);
    expect(p.brain.entered).toBe(true);

    const q = fakePet({ view: { intro: () => intro, cardShown: () => true } });
    q.advance(3000);
    expect(q.brain.entered).toBe(false);
    intro = false;
    q.advance(600);
    expect(q.brain.entered).toBe(true);
  });

  it("comes back by pearl when the same kind entered less than 30 s ago", () => {
    const p = fakePet();
    p.memory.lastEntry.player = p.now - 20_000;
    p.advance(1300);
    expect(p.names()).toEqual(["pearl"]);
    const q = fakePet();
    q.memory.lastEntry.player = q.now - 31_000;
    q.memory.lastEntry.mascot = q.now - 1000;
    q.advance(1300);
    expect(q.names()[0]).not.toBe("pearl");
  });

  it("falls back to pearl when the picked entry does not resolve", () => {
    const p = fakePet({ missing: entryNames.filter((n) => n !== "pearl") });
    p.advance(1300);
    expect(p.names()).toEqual(["pearl"]);
  });
});

describe("the end of an action", () => {
  const greeting = (o: { seenAgo?: number; hour: number }) => {
    const p = fakePet({ hour: o.hour, scripts: { pearl: { kind: "entry", len: 1 } } });
    (p.deps as { seen: number }).seen = o.seenAgo === undefined ? 0 : p.deps.wall() - o.seenAgo;
    p.memory.lastEntry.player = p.now; // enter by pearl
    return p;
  };

  it.each([
    ["long away", { seenAgo: LONG_AWAY_MS + 1, hour: 14 }, "yay", undefined, ["Давно тебя не было! Я скучал 💜", 3400]],
    ["morning", { seenAgo: 1000, hour: 8 }, "stretch", { text: "Доброе утро!" }, undefined],
    ["night", { hour: 2 }, "yawn", undefined, ["Не спится?", 2600]],
  ] as const)("greets a player after the first entry: %s", (_, o, next, params, said) => {
    const p = greeting(o);
    p.advance(2500);
    expect(p.started[1]).toEqual({ name: next, params });
    expect(p.s.said[0]).toEqual(said);
  });

  it("greets once per page, and the mascot never", () => {
    const p = greeting({ hour: 8 });
    p.advance(2500);
    expect(p.memory.greeted).toBe(true);
    const again = fakePet({ hour: 8 });
    again.memory.greeted = true;
    again.advance(6000);
    expect(again.names()).not.toContain("stretch");
    const m = fakePet({ mascot: true, hour: 8 });
    m.advance(6000);
    expect(m.names()).not.toContain("stretch");
    expect(m.memory.greeted).toBe(false);
  });

  it("runs the follow-ups first, then the queue, keeping texts and skipping names that do not resolve", () => {
    const p = fakePet({ hour: 14, scripts: { a: { next: ["b|Привет", "nope", "c"] } }, missing: ["nope"] });
    p.advance(1300);
    p.brain.pet_start("a");
    p.advance(3100);
    expect(p.started.slice(-3)).toEqual([
      { name: "a", params: undefined },
      { name: "b", params: { text: "Привет" } },
      { name: "c", params: undefined },
    ]);
  });

  it("logs a throwing action as 'pet act' and ends it", () => {
    const p = fakePet({ scripts: { bad: { throws: true } } });
    p.advance(1300);
    p.brain.pet_start("bad");
    p.advance(50);
    expect(p.logs).toEqual([["pet act", "bad", expect.any(Error)]]);
    expect(p.ended).toContain("bad");
    expect(p.brain.act).toBeNull();
  });

  it("saves the anchor as the place when an action asks to settle", () => {
    const p = fakePet({ scripts: { plop: { settle: true, len: 0.1 } } });
    p.advance(1300);
    p.brain.pet_start("plop");
    p.s.ax = 250;
    p.s.ay = 300;
    p.advance(200);
    expect(p.saved).toEqual([{ x: 0.25, y: 0.5 }]);
    // An anchor past the window's edges is saved as the nearest place inside it where all of the
    // pet shows (u is 2: 34 px from a side).
    p.brain.pet_start("plop");
    p.s.ax = 1100;
    p.s.ay = -20;
    p.advance(200);
    expect(p.saved.at(-1)).toEqual({ x: 0.966, y: 0 });
    const m = fakePet({ mascot: true, scripts: { plop: { settle: true, len: 0.1 } } });
    m.advance(1000);
    m.brain.pet_start("plop");
    m.s.ax = 500;
    m.advance(200);
    expect(m.memory.mascotPlace?.x).toBe(0.5);
    expect(m.saved).toEqual([]);
  });
});

describe("idle turns", () => {
  const noEntry = [...entryNames, "pearl"];
  const idleTotal = PET_CONFIG.pools.idle.reduce((sum, [, w]) => sum + w, 0);
  const weightBefore = (name: string) =>
    PET_CONFIG.pools.idle.slice(0, PET_CONFIG.pools.idle.findIndex(([n]) => n === name)).reduce((sum, [, w]) => sum + w, 0);
  /** A pet shown at home without an entry whose randoms come from `rs` (then 0.99). */
  const atHome = (rs: number[], o: Parameters<typeof fakePet>[0] = {}) => {
    const p = fakePet({ missing: noEntry, random: () => 0.99, ...o });
    p.advance(1300);
    (p.deps as { random: () => number }).random = () => rs.shift() ?? 0.99;
    return p;
  };

  it("takes the first idle turn 15 s after mounting, and rests after each action", () => {
    const p = atHome([]);
    p.advance(13_600);
    expect(p.started).toEqual([]);
    p.advance(200);
    expect(p.started.length).toBe(1);
    p.advance(1000); // the action ends: the next turn comes 12..32 s later (31.8 s here)
    p.advance(31_500);
    expect(p.started.length).toBe(1);
    p.advance(500);
    expect(p.started.length).toBe(2);
  });

  it("brings a gift instead of an action by chance", () => {
    const p = atHome([0.5, 0.1, 0.5, 0.5, 0.3]);
    p.advance(14_000);
    expect(p.brain.gift).toMatchObject({ item: "bread", x: 500, y: 315 });
    expect(p.started).toEqual([]);
  });

  it("adds the winter, night, repair and wander entries; wander gets the place found", () => {
    const p = atHome([0.5, 0.9, 0.5, 0.9999], {
      hour: 23,
      deps: { season: () => "winter" },
      view: { profiles: () => [{ uuid: "b", name: "Beta" }], serverState: () => "restart" },
    });
    p.advance(14_000);
    // Home is (956, 596) with u = 2: the range around it is 866..972.
    expect(p.started).toEqual([{ name: "wander", params: { target: { x: 919, y: 596 }, sit: false, hop: false } }]);
  });

  it("gives talk the server phrase by chance and repair the restarting server's name", () => {
    const servers = [{ uuid: "a", name: "Alpha" }, { uuid: "b", name: "Beta" }];
    const talk = (weightBefore("talk") + 0.5) / (idleTotal + 1.3);
    const p = atHome([0.5, 0.9, 0.5, talk, 0.1, 0], { view: { profiles: () => servers, pings: () => ({ a: { online: 25 }, b: "off" }) } });
    p.advance(14_000);
    expect(p.started).toEqual([{ name: "talk", params: { text: "На Alpha сейчас 25 игроков" } }]);
    const q = atHome([0.5, 0.9, 0.5, talk, 0.5], { view: { profiles: () => servers } });
    q.advance(14_000);
    expect(q.started).toEqual([{ name: "talk", params: undefined }]);

    const repair = (idleTotal + 0.6) / (idleTotal + 2.5);
    const r = atHome([0.5, 0.9, 0.5, repair], { view: { profiles: () => servers, serverState: (x) => (x.uuid === "b" ? "restart" : "on") } });
    r.advance(14_000);
    expect(r.started).toEqual([{ name: "repair", params: { text: "Beta" } }]);
  });

  it("falls back to look when nothing can be picked", () => {
    const config = { ...PET_CONFIG, pools: { ...PET_CONFIG.pools, idle: [] as [string, number][] } };
    const p = atHome([], { deps: { config } });
    p.s.W = 100; // too narrow to wander
    p.advance(14_000);
    expect(p.names()).toEqual(["look"]);
  });
});

describe("sleep", () => {
  const quiet = { ...PET_CONFIG, timing: { ...PET_CONFIG.timing, firstIdle: 1e6, afterAct: [1e6, 1e6] as [number, number] } };
  const sleepy = { sleep: { len: Infinity }, sleepfront: { len: Infinity } };

  it("falls asleep after 60 s without input and wakes on a move or key, not a press", () => {
    const p = fakePet({ random: () => 0.9, scripts: sleepy, deps: { config: quiet } });
    p.advance(60_000);
    expect(p.names().some((n) => names("sleep").includes(n))).toBe(false);
    p.advance(1000);
    expect(names("sleep")).toContain(p.brain.act?.id);
    p.brain.input("press");
    expect(names("sleep")).toContain(p.brain.act?.id);
    p.brain.input("move");
    expect(names("wake")).toContain(p.brain.act?.id);
  });

  it("sleeps after 30 s at night, unless it stays up for the whole quiet spell", () => {
    let r = 0.9;
    const p = fakePet({ hour: 2, random: () => r, scripts: sleepy, deps: { config: quiet } });
    p.advance(3000);
    r = 0.2; // below the stay-up chance
    p.advance(60_000, 200);
    expect(p.names().some((n) => names("sleep").includes(n))).toBe(false);
    r = 0.9;
    p.advance(10_000, 200);
    expect(p.names().some((n) => names("sleep").includes(n))).toBe(false);
    p.brain.input("key"); // a new quiet spell decides again
    p.advance(29_000, 200);
    expect(p.brain.act).toBeNull();
    p.advance(1500, 200);
    expect(names("sleep")).toContain(p.brain.act?.id);
  });
});

describe("reduced motion and leaving", () => {
  it("shows at home without an entry, takes no idle turns and leaves without an exit", () => {
    const p = fakePet();
    p.s.reduce = true;
    p.advance(60_000, 500);
    expect(p.brain.entered).toBe(true);
    expect(p.names().filter((n) => !names("sleep").includes(n))).toEqual([]);
    p.brain.setBye(true);
    expect(p.gone).toBe(1);
  });

  it("plays an exit on bye and calls gone at its end", () => {
    const p = fakePet({ random: () => 0.99, scripts: { "exit:suicide": { len: 2 } } });
    p.advance(1300);
    p.brain.setBye(true);
    expect(p.brain.act?.id).toBe("exit:suicide");
    p.advance(1500);
    expect(p.gone).toBe(0);
    p.advance(600);
    expect(p.gone).toBe(1);
    expect(p.brain.entered).toBe(false);
    expect(p.s.hidden).toBe(true);
  });

  it("enters again 1.5 s after an exit when bye was withdrawn", () => {
    const p = fakePet({ random: () => 0, scripts: { "exit:dig": { len: 1 } } });
    p.advance(1300);
    p.brain.setBye(true);
    p.brain.setBye(false);
    p.advance(1100);
    expect(p.brain.entered).toBe(false);
    p.advance(1500);
    expect(p.brain.entered).toBe(true);
    expect(p.brain.act?.id).toBe("pearl");
  });

  it("is gone at once before entering, without a figure, or when no exit resolves", () => {
    const p = fakePet();
    p.brain.setBye(true);
    expect(p.gone).toBe(1);
    p.advance(2000);
    expect(p.brain.entered).toBe(false);
    const q = fakePet({ deps: { hasFigure: false } });
    q.advance(1300);
    q.brain.setBye(true);
    expect(q.gone).toBe(1);
    const r = fakePet({ missing: ["exit:dig", "exit:suicide"] });
    r.advance(1300);
    r.brain.setBye(true);
    expect(r.gone).toBe(1);
  });
});

describe("reactions", () => {
  const settled = (o: Parameters<typeof fakePet>[0] = {}) => {
    const p = fakePet({ random: () => 0.99, ...o });
    p.advance(1300);
    while (p.brain.act) p.advance(500);
    return p;
  };

  it("answers a fresh cue only: sad after a failed sign-in, yay and 'Готово!' otherwise", () => {
    let cue: { at: number; icon: string } | null = null;
    const p = settled({ deps: { cue: () => cue } });
    cue = { at: p.now - 3500, icon: "sad" };
    p.advance(100);
    expect(p.brain.act).toBeNull();
    cue = { at: p.now, icon: "sad" };
    p.advance(50);
    expect(p.started.at(-1)).toEqual({ name: "sad", params: { text: "Ой… не получилось войти." } });
    while (p.brain.act) p.advance(500);
    cue = { at: p.now, icon: "note" };
    p.advance(50);
    expect(current(p)).toBe("yay");
    expect(p.s.said.at(-1)).toEqual(["Готово!", 1800]);
  });

  it("reacts to the game of a player pet: watch the download, wave, facepalm, sad", () => {
    let game = "";
    const p = settled({
      view: { game: () => game, gameServer: () => "a", profiles: () => [{ uuid: "a", name: "Alpha" }], card: () => rect(100, 200, 80, 100) },
    });
    game = "install:dl";
    p.advance(50);
    const w = p.started.at(-1)!;
    expect(w.name).toBe("watch");
    expect(w.params?.text).toBe("Качаем Alpha…");
    expect(w.params?.track?.()).toEqual({ x: 140, y: 280 });
    expect(w.params?.until?.()).toBe(true);
    game = "";
    expect(w.params?.until?.()).toBe(false);
    for (const [g, name, text] of [
      ["play:run", "wave", "Удачной игры!"],
      ["play:crash", "facepalm", "Ой… игра упала. Подсказка — в карточке."],
      ["play:fail", "sad", "Не запустилось… Подсказка — в карточке."],
    ]) {
      game = g;
      p.advance(50);
      expect(p.started.at(-1)).toEqual({ name, params: { text } });
    }
  });

  it("takes the game state after an absence without reacting, and the mascot never reacts", () => {
    let game = "";
    const p = settled({ view: { game: () => game } });
    const before = p.started.length;
    game = "play:run";
    p.brain.resync();
    p.advance(100);
    expect(p.started.length).toBe(before);
    const m = settled({ mascot: true, view: { game: () => game } });
    const n = m.started.length;
    game = "play:crash";
    m.advance(100);
    expect(m.started.length).toBe(n);
  });

  it("covers its eyes on a password field and watches other fields (mascot)", () => {
    let focus: { kind: "password" | "input" | null; box: ReturnType<typeof rect> | null; el: unknown } = { kind: null, box: null, el: null };
    const m = settled({ mascot: true, view: { focus: () => focus } });
    focus = { kind: "password", box: null, el: 1 };
    m.advance(50);
    expect(m.brain.act?.id).toBe("cover");
    focus = { kind: "input", box: rect(10, 20, 100, 30), el: 2 };
    // The new field is watched once the cover is over (the next test: it ends with its line).
    while (m.brain.act?.id === "cover") m.advance(50);
    m.advance(50);
    const e = m.started.at(-1)!;
    expect(e.name).toBe("eyeon");
    expect(e.params?.track?.()).toEqual({ x: 60, y: 35 });
  });

  it("a cover left for another field says its line before it watches that field (mascot)", () => {
    let focus: { kind: "password" | "input" | null; box: ReturnType<typeof rect> | null; el: unknown } = { kind: null, box: null, el: null };
    const m = settled({
      mascot: true,
      view: { focus: () => focus },
      scripts: { cover: { len: Infinity } },
    });
    focus = { kind: "password", box: null, el: 1 };
    m.advance(50);
    expect(m.brain.act?.id).toBe("cover");
    // The cover runs as the real one, a second into its run.
    const cover = REACT_POINTER.cover({} as never, m.started.at(-1)!.params);
    m.brain.act!.update = (s, t, dt) => cover.update(s, t + 1, dt);
    focus = { kind: "input", box: rect(10, 20, 100, 30), el: 2 };
    m.advance(200);
    expect(m.s.said.at(-1)).toEqual(["Я не подглядывал!", 2200]);
    expect(m.started.at(-1)!.name).toBe("eyeon");
  });

  it("brags about the account viewer once per page", () => {
    let screen = "home";
    const p = settled({ view: { screen: () => screen, viewer: () => rect(100, 100, 200, 300) } });
    screen = "account";
    p.advance(50);
    expect(p.started.at(-1)).toEqual({ name: "brag", params: { target: { x: 200, y: 235 } } });
    while (p.brain.act) p.advance(500);
    screen = "home";
    p.advance(50);
    screen = "account";
    p.advance(50);
    expect(p.names().filter((n) => n === "brag")).toHaveLength(1);
  });

  it("welcomes once, and again for a new name (mascot)", () => {
    let name = "";
    const m = settled({ mascot: true, view: { userName: () => name } });
    expect(m.s.said[0]).toEqual(["Добро пожаловать! 💜", 3600]);
    m.advance(1000);
    expect(m.s.said.length).toBe(1);
    name = "<b>Steve</b>";
    m.advance(50);
    expect(m.s.said[1]).toEqual(["Добро пожаловать, <b>Steve</b>! 💜", 3600]);
    expect(m.brain.act?.id).toBe("joy");
  });
});

describe("the user's gestures", () => {
  const ready = () => {
    const p = fakePet({ random: () => 0.99 });
    p.advance(1300);
    while (p.brain.act) p.advance(500);
    return p;
  };

  it("counts head clicks within 2.5 s up to 3, then starts over", () => {
    const p = ready();
    const ns: unknown[] = [];
    for (const gap of [0, 2000, 2000, 2000, 2600]) {
      p.advance(gap);
      p.brain.click("head");
      ns.push(p.started.at(-1)?.params?.n);
    }
    expect(ns).toEqual([1, 2, 3, 1, 1]);
    p.brain.click("body");
    expect(p.started.at(-1)).toEqual({ name: "joy", params: undefined });
  });

  it("a sulking pet cheers after being petted", () => {
    const p = ready();
    p.brain.pet_start("sulk");
    p.brain.click("head");
    expect(p.brain.queue).toEqual(["joy"]);
  });

  it("gets shy after 2.5 s over it, then not again for 15 s", () => {
    const p = ready();
    (p.s as unknown as { ptr: unknown }).ptr = { x: p.s.ax, y: p.s.ay - 20 };
    (p.deps as unknown as { overFigure: () => boolean }).overFigure = () => true;
    const move = () => p.brain.input("move");
    for (let i = 0; i < 4; i++) {
      move();
      p.advance(500);
    }
    expect(p.names()).not.toContain("shy");
    move();
    p.advance(600);
    expect(p.started.at(-1)?.name).toBe("shy");
    while (p.brain.act) {
      move();
      p.advance(500);
    }
    const n = p.started.length;
    for (let i = 0; i < 10; i++) {
      move();
      p.advance(500);
    }
    expect(p.started.length).toBe(n);
  });

  it("jumps for a pointer held just above the head, only while it moves now and then", () => {
    const p = ready();
    (p.s as unknown as { ptr: unknown }).ptr = { x: p.s.ax, y: p.s.ay - 40 - 20 };
    p.brain.input("move");
    p.advance(1300);
    expect(p.started.at(-1)?.name).toBe("jump");
    const q = ready();
    (q.s as unknown as { ptr: unknown }).ptr = { x: q.s.ax, y: q.s.ay - 40 - 20 };
    q.advance(5000); // no move within 4 s: the counters stay at 0
    expect(q.names()).not.toContain("jump");
  });

  it("gets dizzy when circled twice", () => {
    const p = ready();
    const c = p.s.center();
    let at = p.now;
    for (let i = 0; i <= 17; i++) {
      const a = (i * Math.PI) / 4;
      p.brain.pointer(c.x + 40 * Math.cos(a), c.y + 40 * Math.sin(a), (at += 100));
    }
    expect(p.brain.act?.id).toBe("dizzy");
  });
});

describe("the gift", () => {
  const withGift = (foods = ["apple"]) => {
    const p = fakePet({ missing: [...entryNames, "pearl"], random: () => 0.1, deps: { foods } });
    p.advance(15_000);
    expect(p.brain.gift).not.toBeNull();
    return p;
  };

  it("stays 25 s where it was dropped away from the pet", () => {
    const p = withGift();
    const c = p.s.center();
    expect(p.brain.giftDrop(c.x + 30 * p.s.u, c.y)).toBe(false);
    expect(p.brain.gift).toMatchObject({ x: c.x + 30 * p.s.u, y: c.y });
    p.advance(24_700);
    expect(p.brain.gift).not.toBeNull();
    p.advance(300);
    expect(p.brain.gift).toBeNull();
    expect(p.gifts.at(-1)).toBeNull();
  });

  it("is refused while the pet leaves, which then goes, and while a closed action runs", () => {
    const p = withGift();
    const c = p.s.center();
    p.brain.setBye(true);
    expect(p.brain.giftDrop(c.x + 10, c.y)).toBe(false);
    expect(p.brain.gift).not.toBeNull();
    p.advance(5000);
    expect(p.gone).toBe(1);

    const q = fakePet({ missing: [...entryNames, "pearl"], random: () => 0.1, deps: { foods: ["apple"] }, scripts: { spin: { kind: "react", open: false, len: 3 } } });
    q.advance(15_000);
    expect(q.brain.gift).not.toBeNull();
    expect(q.brain.pet_start("spin")).toBe(true);
    const d = q.s.center();
    expect(q.brain.giftDrop(d.x + 10, d.y)).toBe(false);
    expect(q.brain.act?.id).toBe("spin");
  });

  it("is eaten when dropped on the pet: yay, then eat or diamond with the item", () => {
    for (const [foods, name, item] of [[[], "diamond", "diamond"], [["apple"], "eat", "apple"]] as const) {
      const p = withGift([...foods]);
      const c = p.s.center();
      expect(p.brain.giftDrop(c.x + 10, c.y)).toBe(true);
      expect(p.brain.gift).toBeNull();
      expect(p.brain.act?.id).toBe("yay");
      p.advance(1100);
      expect(p.started.at(-1)).toEqual({ name, params: { item } });
    }
  });
});
