import { describe, expect, it } from "vitest";
import type { ActionParams, PetAction, Point } from "../types";
import { makeLoop, NO_POSITION_LINE } from "./loop";
import { makeHost, makePage, makeState } from "./testkit";

function setup(o: { quiet?: boolean } = {}) {
  const page = makePage();
  const s = makeState();
  const quakes: { at: number; until: () => boolean }[] = [];
  const h = makeHost(s, {
    quake: (p?: ActionParams): PetAction => {
      const until = p!.until!;
      quakes.push({ at: page.now(), until });
      return { id: "quake", kind: "react", open: true, update: () => until() };
    },
  });
  let home: Point = { ...s.home };
  h.host.home = () => ({ ...home });
  const body = makeLoop(h.host, page.env);
  s.pointer = () => body.pointer();
  if (!o.quiet) {
    // The window's position is known in most tests.
    page.win.screenX = 100;
    page.win.screenY = 50;
  }
  body.mount();
  return {
    page, s, h, body, quakes,
    setHome(p: Point) {
      home = p;
    },
  };
}

describe("frame loop", () => {
  it("does no work while the document is hidden; the first step after showing is at most 0.05 s", () => {
    const { page, h } = setup();
    page.frame();
    const drawn = h.draws.length;
    page.doc.hidden = true;
    page.frame();
    expect(page.pending).toBe(0);
    page.wait(10_000);
    page.frame();
    expect(h.draws.length).toBe(drawn);
    page.doc.hidden = false;
    page.doc.fire("visibilitychange");
    page.frame(20);
    expect(h.draws.length).toBe(drawn + 1);
    expect(h.draws.at(-1)).toBeLessThanOrEqual(0.05);
    expect(h.draws.at(-1)).toBeCloseTo(0.02, 5);
    expect(h.log).toEqual(["resync"]);
  });

  it("input between frames of a running loop keeps the step at the frame interval", () => {
    const { page, h } = setup();
    page.frame();
    for (let i = 0; i < 5; i++) {
      page.wait(12);
      page.win.fire("pointermove", { clientX: 10 + i, clientY: 10 });
      page.frame(1000 / 60 - 12);
      expect(h.draws.at(-1)).toBeCloseTo(1 / 60, 5);
    }
  });

  it("caps a long stall at 0.05 s", () => {
    const { page, h } = setup();
    page.frame();
    page.frame(400);
    expect(h.draws.at(-1)).toBe(0.05);
  });

  it("while away (and not held) it pauses, and takes the game state again on return", () => {
    const { page, h } = setup();
    page.frame();
    page.setAway(true);
    page.frame();
    expect(page.pending).toBe(0);
    page.setAway(false);
    page.back.forEach((cb) => cb());
    page.frame();
    expect(h.log).toContain("resync");
    expect(page.pending).toBe(1);
  });

  it("a quiet pet draws 30 frames a second, a busy one 60", () => {
    const { page, h, s } = setup();
    page.frame();
    const count = () => {
      const before = h.draws.length;
      for (let i = 0; i < 60; i++) page.frame(1000 / 60);
      return h.draws.length - before;
    };
    expect(count()).toBe(30);
    h.host.start("hop");
    s.ax = 300; // far from home: the hop takes a while
    expect(count()).toBe(60);
  });

  it("every sleep leaves the rate quiet; any other action makes it busy", () => {
    const cases: Array<[string, number]> = [
      ["sleep", 30],
      ["sleepfront", 30],
      ["sleep:meditation", 30],
      ["sleeper", 60],
      ["wake", 60],
    ];
    for (const [id, rate] of cases) {
      const page = makePage();
      const s = makeState();
      const h = makeHost(s, { [id]: () => ({ id, kind: "react", open: true, update: () => true }) });
      makeLoop(h.host, page.env).mount();
      page.frame();
      h.host.start(id);
      const before = h.draws.length;
      for (let i = 0; i < 60; i++) page.frame(1000 / 60);
      expect([id, h.draws.length - before]).toEqual([id, rate]);
    }
  });

  it("tells the controller which input came: a move, a press (on the pet or not) or a key", () => {
    const { page, h } = setup();
    page.frame();
    page.win.fire("pointermove", { clientX: 5, clientY: 5 });
    page.win.fire("pointerdown", { clientX: 5, clientY: 5 });
    page.win.fire("pointerup", { clientX: 5, clientY: 5 });
    page.win.fire("keydown", {});
    page.win.fire("keydown", {});
    expect(h.wakes).toEqual(["move", "press", "key", "key"]);
  });

  it("marks the figure so that the page's window dragging leaves it alone", () => {
    const page = makePage();
    const s = makeState();
    const h = makeHost(s);
    const attrs: Record<string, string> = {};
    h.host.element = () => ({ setAttribute: (n: string, v: string) => void (attrs[n] = v) });
    makeLoop(h.host, page.env).mount();
    expect(attrs).toEqual({ "data-no-drag": "" });
  });

  it("unmounting removes every listener and asks for no more frames", () => {
    const { page, body } = setup();
    // The press is seen before the page's own handlers.
    expect(page.win.listeners.find((l) => l.type === "pointerdown")?.capture).toBe(true);
    expect(page.win.listeners.length).toBeGreaterThan(0);
    expect(page.doc.listeners.length).toBeGreaterThan(0);
    body.unmount();
    expect(page.win.listeners).toEqual([]);
    expect(page.doc.listeners).toEqual([]);
    expect(page.back).toEqual([]);
    expect(page.moved).toEqual([]);
    expect(page.pending).toBe(0);
  });
});

describe("resizing", () => {
  it("keeps a pet at home on its home and quakes until 700 ms after the last resize", () => {
    const { page, s, quakes, setHome, h } = setup();
    page.frame();
    page.frame();
    expect(h.host.action()).toBeNull();
    page.win.fire("resize");
    setHome({ x: 500, y: 400 });
    page.frame();
    expect([s.ax, s.ay]).toEqual([500, 400]);
    expect(quakes.length).toBe(1);
    expect(h.host.action()!.id).toBe("quake");
    const start = quakes[0].at;
    // A second resize 400 ms in keeps it going.
    for (let t = 0; t < 400; t += 1000 / 60) page.frame(1000 / 60);
    page.win.fire("resize");
    const last = page.now();
    setHome({ x: 520, y: 410 });
    let ended = 0;
    while (page.now() - start < 2000) {
      page.frame(1000 / 60);
      expect([s.ax, s.ay]).toEqual([520, 410]);
      if (!ended && h.host.action()?.id !== "quake") ended = page.now();
    }
    expect(ended - last).toBeGreaterThanOrEqual(700);
    expect(ended - last).toBeLessThan(700 + 40);
    expect(quakes.length).toBe(1);
  });
});

describe("design pixel change", () => {
  it("counts as resizing for 700 ms", () => {
    const { page, h, body, s } = setup();
    page.frame();
    page.frame();
    expect(body.resizing()).toBe(false);
    h.host.refresh = () => void (s.u = 2.5);
    page.frame();
    const at = page.now();
    expect(body.resizing()).toBe(true);
    expect(h.host.action()?.id).toBe("quake");
    page.wait(at + 699 - page.now());
    expect(body.resizing()).toBe(true);
    page.wait(2);
    expect(body.resizing()).toBe(false);
  });
});

describe("window jolt", () => {
  it("a window moved fast jolts the figure and starts a quake", () => {
    const { page, body, quakes } = setup();
    page.frame();
    for (let i = 1; i <= 6; i++) {
      page.moved.forEach((cb) => cb({ x: 100 + 30 * i, y: 50 }));
      page.frame();
    }
    expect(Math.abs(body.jolt.x)).toBeGreaterThan(0.05);
    expect(quakes.length).toBe(1);
  });

  it("a window that comes back elsewhere after being hidden does not jolt", () => {
    const { page, body, quakes } = setup();
    page.frame();
    page.frame();
    page.doc.hidden = true;
    page.frame();
    page.moved.forEach((cb) => cb({ x: 900, y: 700 }));
    page.doc.hidden = false;
    page.doc.fire("visibilitychange");
    for (let i = 0; i < 5; i++) page.frame();
    expect(body.jolt).toEqual({ x: 0, vx: 0, y: 0, vy: 0 });
    expect(quakes).toEqual([]);
  });

  it("reads the window's position from the page at most every half second, and not at all once moved events tell it", () => {
    const { page } = setup();
    // Every read of the position asks the shell's process and the display.
    let reads = 0;
    Object.defineProperty(page.win, "screenX", { get: () => (reads++, 100), configurable: true });
    // Two seconds of frames.
    for (let i = 0; i < 120; i++) page.frame();
    expect(reads).toBeGreaterThanOrEqual(3);
    expect(reads).toBeLessThanOrEqual(5);
    reads = 0;
    page.moved.forEach((cb) => cb({ x: 400, y: 50 }));
    for (let i = 0; i < 120; i++) page.frame();
    expect(reads).toBe(0);
  });

  it("where the window's position cannot be read it logs that once and the figure stays still", () => {
    const { page, body, h } = setup({ quiet: true });
    for (let i = 0; i < 10; i++) page.frame();
    expect(h.log.filter((l) => l === NO_POSITION_LINE)).toHaveLength(1);
    expect(body.jolt).toEqual({ x: 0, vx: 0, y: 0, vy: 0 });
  });
});

describe("pointer", () => {
  const figure = { x: 700, y: 560 };

  it("a press outside the figure reaches the page untouched", () => {
    const { page, h } = setup();
    page.frame();
    for (const p of [{ x: 100, y: 100 }, { x: 730, y: 570 }]) {
      page.win.fire("pointermove", { clientX: p.x, clientY: p.y });
      const e = page.win.fire("pointerdown", { clientX: p.x, clientY: p.y });
      expect([e.stopped, e.prevented]).toEqual([false, false]);
      page.win.fire("pointerup", { clientX: p.x, clientY: p.y });
    }
    expect(h.clicks).toEqual([]);
  });

  it("a press on the figure is stopped; released without a drag it is a click on the part", () => {
    const { page, h, body } = setup();
    page.frame();
    page.win.fire("pointermove", { clientX: figure.x, clientY: figure.y });
    expect(body.hot()).toBe(true);
    const e = page.win.fire("pointerdown", { clientX: figure.x, clientY: figure.y });
    expect(e.stopped).toBe(true);
    page.win.fire("pointermove", { clientX: figure.x + 3, clientY: figure.y });
    page.win.fire("pointerup", { clientX: figure.x + 3, clientY: figure.y });
    expect(h.clicks).toEqual(["body"]);
    expect(body.held()).toBe(false);
  });

  it("a figure that moves away from under a still pointer stops taking presses there", () => {
    const { page, body, s } = setup();
    page.frame();
    page.win.fire("pointermove", { clientX: figure.x, clientY: figure.y });
    page.frame();
    expect(body.hot()).toBe(true);
    s.home = { x: 600, y: 580 };
    s.ax = 600;
    page.frame();
    expect(body.hot()).toBe(false);
    expect(page.win.fire("pointerdown", { clientX: figure.x, clientY: figure.y }).stopped).toBe(false);
  });

  it("the secondary button never grabs", () => {
    const { page } = setup();
    page.frame();
    page.win.fire("pointermove", { clientX: figure.x, clientY: figure.y });
    expect(page.win.fire("pointerdown", { clientX: figure.x, clientY: figure.y, button: 2 }).stopped).toBe(false);
  });

  it("a drag beyond 5 px picks the pet up; a fast release throws it, a slow one drops it", () => {
    for (const [speed, next] of [[400, "fly"], [100, "drop"]] as const) {
      const { page, h, body, s } = setup();
      const classes: string[] = [];
      h.host.classes = (hot, holding) => void classes.push(`${hot ? "hot" : ""}/${holding ? "holding" : ""}`);
      page.frame();
      page.win.fire("pointermove", { clientX: figure.x, clientY: figure.y });
      page.win.fire("pointerdown", { clientX: figure.x, clientY: figure.y });
      page.win.fire("pointermove", { clientX: figure.x, clientY: figure.y - 6 });
      expect(body.held()).toBe(true);
      expect(classes).toEqual(["/", "hot/", "/holding"]);
      expect(h.host.action()!.id).toBe("held");
      // The pointer moves up at `speed` u/s, 60 samples a second.
      let y = figure.y - 6;
      for (let i = 0; i < 10; i++) {
        page.wait(1000 / 60);
        y -= (speed * s.u) / 60;
        page.win.fire("pointermove", { clientX: figure.x, clientY: y });
        page.frame(0);
      }
      page.win.fire("pointerup", { clientX: figure.x, clientY: y });
      expect(body.held()).toBe(false);
      expect(classes.at(-1)).toBe("/");
      page.frame();
      expect(h.started.at(-1)).toBe(next);
      expect(h.clicks).toEqual([]);
    }
  });

  // A page busy elsewhere handles a throw's events late, all at once, or gets its moves merged into
  // the last one: the events' own time stamps still tell how fast the pointer went.
  // The last: stamped ahead of the page clock, as WebKitGTK stamps them, and handled at once.
  it.each([
    ["handled in one burst after the throw", [1, 2, 3, 4, 5, 6, 7, 8, 9, 10], 0],
    ["merged into the last move", [10], 0],
    ["stamped ahead of the page clock", [1, 2, 3, 4, 5, 6, 7, 8, 9, 10], 600],
  ])("a fast throw %s still throws the pet", (_name, steps, ahead) => {
    const { page, h, body, s } = setup();
    page.frame();
    page.win.fire("pointermove", { clientX: figure.x, clientY: figure.y, timeStamp: page.now() });
    page.win.fire("pointerdown", { clientX: figure.x, clientY: figure.y, timeStamp: page.now() });
    const began = page.now();
    page.win.fire("pointermove", { clientX: figure.x, clientY: figure.y - 6, timeStamp: began });
    expect(body.held()).toBe(true);
    // Upwards at 400 u/s, a move every 1/60 s; the page handles them 300 ms after the last.
    const at = (i: number) => ({ clientX: figure.x, clientY: figure.y - 6 - (i * 400 * s.u) / 60, timeStamp: began + ahead + (i * 1000) / 60 });
    page.wait(10_000 / 60 + 300);
    for (const i of steps) page.win.fire("pointermove", at(i));
    page.win.fire("pointerup", at(10));
    page.frame();
    expect(h.started.at(-1)).toBe("fly");
  });

  it("a pointer that stopped before the release drops the pet however fast it moved before", () => {
    const { page, h, body } = setup();
    page.frame();
    page.win.fire("pointermove", { clientX: figure.x, clientY: figure.y });
    page.win.fire("pointerdown", { clientX: figure.x, clientY: figure.y });
    let x = figure.x;
    for (let i = 0; i < 10; i++) {
      page.wait(1000 / 60);
      x += 20; // 1,200 px/s
      page.win.fire("pointermove", { clientX: x, clientY: figure.y });
      page.frame(0);
    }
    for (let i = 0; i < 12; i++) page.frame(); // held still for 200 ms
    page.win.fire("pointerup", { clientX: x, clientY: figure.y });
    expect(body.held()).toBe(false);
    page.frame();
    expect(h.started.at(-1)).toBe("drop");
    expect(h.host.s.carry).toMatchObject({ vx: 0, vy: 0 });
  });

  it("a pet in the air is caught by a press near its centre", () => {
    const { page, h, body, s } = setup();
    page.frame();
    s.carry = { vx: 0, vy: 0, lift: 200, dz: 0, th: 0, thrown: false };
    h.host.start("drop");
    page.frame();
    const c = s.center();
    const e = page.win.fire("pointerdown", { clientX: c.x + 10, clientY: c.y });
    expect(e.stopped).toBe(true);
    expect(body.held()).toBe(true);
  });

  it("forgets the pointer when it leaves the document", () => {
    const { page, body } = setup();
    page.frame();
    page.win.fire("pointermove", { clientX: figure.x, clientY: figure.y });
    page.doc.fire("pointerout", { relatedTarget: {} as EventTarget });
    expect(body.pointer()).toEqual(figure);
    expect(body.hot()).toBe(true);
    page.doc.fire("pointerout", { relatedTarget: null });
    expect(body.pointer()).toBeNull();
    expect(body.hot()).toBe(false);
  });
});

describe("without an action", () => {
  it("hops home from afar and plops on arrival", () => {
    const { page, h, s } = setup();
    s.ax = 500;
    page.frame();
    expect(h.started).toEqual(["hop"]);
    for (let i = 0; i < 120; i++) page.frame();
    expect(h.started).toEqual(["hop", "plop"]);
    expect([s.ax, s.ay, s.oy]).toEqual([700, 580, 0]);
  });

  it("falls when the floor drops a little, and plops", () => {
    const { page, h, s, setHome } = setup();
    page.frame();
    setHome({ x: 700, y: 585 });
    page.frame(401);
    expect(s.ay).toBe(585);
    expect(s.oy).toBeLessThan(0);
    for (let i = 0; i < 30; i++) page.frame();
    expect(s.oy).toBe(0);
    expect(h.started).toEqual(["plop"]);
  });
});
