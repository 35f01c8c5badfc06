import { describe, expect, it } from "vitest";
import { hintGoal, hintText, memoryText } from "./crash-hint";
import { logHeight, panelShown, stageInset } from "./panel";
import { HOT_MS, startTwinkle, TWINKLE_MS, type Mark } from "./twinkle";

// Keys come back with their parameters, so a wrong key or a wrong amount shows in the text.
const tr = (key: string, params?: Record<string, unknown>) =>
  params ? `${key} ${Object.entries(params).map(([k, v]) => `${k}=${v}`).join(" ")}` : key;
const ash = { name: "Пепел", ram: 6144 };

describe("crash hint", () => {
  it.each([
    ["set amount", { ramMb: 4096, autoRamMb: 3072 }, "4 ГБ"],
    ["automatic amount", { ramMb: 0, autoRamMb: 3072 }, "3 ГБ (ram.autoShort)"],
    ["nothing known", { ramMb: 0 }, "ram.autoShort"],
    ["no settings", null, "ram.autoShort"],
  ])("memory text: %s", (_, settings, text) => {
    expect(memoryText(settings, tr)).toBe(text);
  });

  it.each([
    // target = memory + 1024, under the safe amount: offered in 512 MB steps.
    ["raise by a gigabyte", { ramMb: 2048, safeRamMb: 8192, totalRamMb: 16384 }, "crash.oom.raise ram=2 ГБ to=3 ГБ total=16 ГБ"],
    // The pack's recommended maximum wins over memory + 1024.
    ["raise to the recommendation", { ramMb: 2048, safeRamMb: 8192, totalRamMb: 16384, recRam: [4096, 6144] }, "crash.oom.raise ram=2 ГБ to=6 ГБ total=16 ГБ"],
    // The safe amount caps the target and is floored to 512 MB.
    ["capped by the safe amount", { ramMb: 2048, safeRamMb: 3300, totalRamMb: 8192, recRam: [4096, 6144] }, "crash.oom.raise ram=2 ГБ to=3 ГБ total=8 ГБ"],
    // Nothing above what it had: the full advice; the launcher's cap stands in for the total.
    ["already at the safe amount", { ramMb: 4096, safeRamMb: 4400, maxRamMb: 6144 }, "crash.oom.full ram=4 ГБ total=6 ГБ"],
    ["automatic memory", { ramMb: 0, autoRamMb: 2048, safeRamMb: 6144, totalRamMb: 8192 }, "crash.oom.raise ram=2 ГБ (ram.autoShort) to=3 ГБ total=8 ГБ"],
  ])("out of memory: %s", (_, settings, more) => {
    expect(hintText("oom", settings, ash, tr)).toEqual({ title: "crash.oom", more });
  });

  it("other ids (and oom without a safe amount) name the server and its recommended memory", () => {
    expect(hintText("opengl", { ramMb: 4096 }, ash, tr)).toEqual({
      title: "crash.opengl",
      more: "crash.opengl.more ram=4 ГБ rec=6 ГБ name=Пепел",
    });
    expect(hintText("oom", { ramMb: 4096 }, { name: "Тундра" }, tr)).toEqual({
      title: "crash.oom",
      more: "crash.oom.more ram=4 ГБ rec=— name=Тундра",
    });
  });

  it.each([
    ["support", { to: "window", kind: "support", tab: null }],
    ["storage", { to: "settings", tab: "folder" }],
    ["mods", { to: "window", kind: "client", tab: "mods" }],
    ["java", { to: "window", kind: "client", tab: "client" }],
    ["client", { to: "window", kind: "client", tab: "client" }],
  ])("action %s", (action, goal) => {
    expect(hintGoal(action)).toEqual(goal);
  });
});

describe("game panel and stage", () => {
  it.each([
    [null, false, false],
    [{ kind: "play", state: "run" }, false, true],
    [{ kind: "play", state: "crash" }, false, true],
    [{ kind: "play", state: "launch" }, false, false],
    [{ kind: "play", state: "launch" }, true, true],
    [{ kind: "play", state: "fail" }, false, false],
    [{ kind: "play", state: "fail" }, true, true],
    [{ kind: "play", state: "dl" }, true, false],
    [{ kind: "install", state: "dl" }, true, false],
    [{ kind: "install", state: "fail" }, true, false],
    [{ kind: "install", state: "run" }, false, false],
    // Closed by the back button while the game launched or ran: it stays closed until a crash.
    [{ kind: "play", state: "run", panelClosed: true }, true, false],
    [{ kind: "play", state: "launch", panelClosed: true }, true, false],
    [{ kind: "play", state: "crash", panelClosed: true }, false, true],
  ])("run %j, shown before %s → %s", (run, before, shown) => {
    expect(panelShown(run, before)).toBe(shown);
  });

  it("insets the stage for the favourite only while the panel is hidden", () => {
    expect(stageInset(true, false)).toEqual({ inset: 146, pin: 158 });
    expect(stageInset(true, true)).toEqual({ inset: 8, pin: 0 });
    expect(stageInset(false, false)).toEqual({ inset: 8, pin: 0 });
  });

  it.each([
    [100, 200],
    [244, 200],
    [300, 256],
    [344, 300],
    [600, 300],
    [NaN, 200],
  ])("log height for a panel of %s", (h, log) => {
    expect(logHeight(h)).toBe(log);
  });
});

describe("rune twinkle", () => {
  function rig(randoms: number[], allowed = true) {
    let tickCb: () => void = () => {};
    const timers: Array<{ at: number; cb: () => void; live: boolean }> = [];
    let now = 0;
    const marks = Array.from({ length: 5 }, () => {
      const a = new Map<string, string>();
      return { getAttribute: (n: string) => a.get(n) ?? null, setAttribute: (n: string, v: string) => void a.set(n, v) } satisfies Mark;
    });
    let r = 0;
    const stop = startTwinkle({
      marks: () => marks,
      allowed: () => allowed,
      random: () => randoms[r++ % randoms.length],
      every(ms, cb) {
        expect(ms).toBe(TWINKLE_MS);
        tickCb = cb;
        return () => (tickCb = () => {});
      },
      after(ms, cb) {
        const t = { at: now + ms, cb, live: true };
        timers.push(t);
        return () => (t.live = false);
      },
    });
    const advance = (ms: number) => {
      now += ms;
      for (const t of timers) if (t.live && t.at <= now) (t.live = false), t.cb();
    };
    return { marks, tick: () => tickCb(), advance, stop };
  }

  it("sets two marks per tick and turns hot back to on after 900 ms", () => {
    // Mark 0 gets "hot" (0.9), mark 4 gets "off" (0.7).
    const t = rig([0, 0.9, 0.99, 0.7]);
    t.tick();
    expect(t.marks.map((m) => m.getAttribute("data-twinkle"))).toEqual(["hot", null, null, null, "off"]);
    t.advance(HOT_MS - 1);
    expect(t.marks[0].getAttribute("data-twinkle")).toBe("hot");
    t.advance(1);
    expect(t.marks[0].getAttribute("data-twinkle")).toBe("on");
  });

  it("does nothing while the page may not move, and stops its pending turns", () => {
    const still = rig([0, 0.9], false);
    still.tick();
    expect(still.marks.every((m) => m.getAttribute("data-twinkle") === null)).toBe(true);
    const t = rig([0, 0.9]);
    t.tick();
    t.stop();
    t.advance(HOT_MS);
    t.tick();
    expect(t.marks[0].getAttribute("data-twinkle")).toBe("hot");
  });
});
