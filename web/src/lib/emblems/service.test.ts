import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../design/roles", () => ({ role: () => spark.colour }));
const spark = vi.hoisted(() => ({ colour: "#ff0000" }));

import { app } from "../app.svelte";
import { hooks, hueOf, rampOf, known } from "../design/looks";
import type { HvBridge } from "../hv";
import type { Profile } from "../protocol";
import { keyframesRule, keyframesReset, emblemKeyframes } from "./render";
import {
  CHECK_AFTER_MS, cellPosition, emblemColor, emblemHtml, emblems, emblemsAsk, hueDistance, lookOf, sheetUrl, spreadLooks, uuidHue,
} from "./service";
import { emblemsReset, type Emblem } from "./state.svelte";
import { looksReset } from "./looks";

type Call = { cmd: string; args: Record<string, unknown> };

const info = (over: Partial<Emblem> = {}): Emblem => ({
  key: "0123456789abcdef", rev: "a1b2c3d4e5f6", frames: 1, cols: 1, rows: 1, delays: [0], sizes: [24, 48, 96, 192], color: null, ...over,
});

// A shell whose emblem commands answer from `answers`: a value, or an Error to fail with.
function fakeShell(answers: Record<string, unknown>) {
  const calls: Call[] = [];
  const bridge = {
    invoke: (cmd: string, args: Record<string, unknown> = {}) => {
      calls.push({ cmd, args });
      const a = typeof answers[cmd] === "function" ? (answers[cmd] as () => unknown)() : answers[cmd];
      return a instanceof Error ? Promise.reject(a.message) : Promise.resolve(a);
    },
  };
  (globalThis as { window?: unknown }).window = { __HV__: bridge as unknown as HvBridge };
  return calls;
}

const settle = async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
};

beforeEach(() => {
  vi.useFakeTimers();
  emblemsReset();
  keyframesReset();
  looksReset();
  app.launcher = {} as typeof app.launcher;
  app.profiles = [];
});

afterEach(() => {
  vi.useRealTimers();
  delete (globalThis as { window?: unknown }).window;
  delete (globalThis as { document?: unknown }).document;
});

describe("requests", () => {
  const URL = "https://pics.example/a.png";

  it("asks once for two cards of one address, checks once 8 s later, and both draw it", async () => {
    const fresh = info({ rev: "ffffff000000" });
    const calls = fakeShell({ emblem_get: info(), emblem_check: fresh });
    expect(emblemHtml(URL, 48)).toBeNull();
    expect(emblemHtml(URL, 48)).toBeNull();
    await settle();
    expect(calls.map((c) => c.cmd)).toEqual(["emblem_get"]);
    expect(calls[0].args).toEqual({ url: URL });
    const drawn = emblemHtml(URL, 48);
    expect(drawn).toContain('src="hvem://localhost/0123456789abcdef/em48.png?v=a1b2c3d4e5f6"');
    expect(emblemHtml(URL, 48)).toBe(drawn);
    vi.advanceTimersByTime(CHECK_AFTER_MS - 1);
    expect(calls).toHaveLength(1);
    vi.advanceTimersByTime(1);
    await settle();
    expect(calls.map((c) => c.cmd)).toEqual(["emblem_get", "emblem_check"]);
    expect(emblems[URL]?.rev).toBe("ffffff000000");
    vi.advanceTimersByTime(10 * CHECK_AFTER_MS);
    expect(calls).toHaveLength(2);
  });

  it.each([
    ["a null check", null],
    ["a failed check", new Error("offline")],
    ["a check of the wrong shape", { ...info(), key: "../../etc" }],
  ])("keeps the answer after %s", async (_n, check) => {
    fakeShell({ emblem_get: info(), emblem_check: check });
    emblemColor(URL);
    await settle();
    vi.advanceTimersByTime(CHECK_AFTER_MS);
    await settle();
    expect(emblems[URL]).toEqual(info());
  });

  it.each([
    ["a failure", new Error("HTTP 500")],
    ["a key that is not 16 hex digits", { ...info(), key: '0123"onerror="x' }],
    ["a revision with markup", { ...info(), rev: "1<b>" }],
    ["sizes that are not numbers", { ...info(), sizes: ["48"] }],
    ["no sizes", { ...info(), sizes: [] }],
    ["zero columns", { ...info(), cols: 0 }],
  ])("stores null after %s and does not ask again", async (_n, got) => {
    const calls = fakeShell({ emblem_get: got, emblem_check: null });
    emblemHtml(URL, 48);
    await settle();
    expect(emblems[URL]).toBeNull();
    expect(emblemHtml(URL, 48)).toBeNull();
    await settle();
    expect(calls.filter((c) => c.cmd === "emblem_get")).toHaveLength(1);
  });

  const core = {
    src: "https://core.example/em/abcdef123456/a.png", base: "https://core.example/em/abcdef123456/", rev: "abcdef123456",
    frames: 4, cols: 2, rows: 2, delays: [50, 50, 50, 50], sizes: [48, 96],
  };
  const withCore = () => {
    app.launcher = { coreLooks: { u1: { emblem: core } } } as unknown as typeof app.launcher;
    return lookOf({ uuid: "u1", name: "Somewhere" } as Profile);
  };

  it("takes the core's sheets first and then makes no get and no check", async () => {
    const calls = fakeShell({ emblem_sheets: info({ frames: 4, cols: 2, rows: 2, delays: [50, 50, 50, 50] }) });
    expect(withCore().em).toBe(core.src);
    expect(emblemHtml(core.src, 48)).toBeNull();
    await settle();
    vi.advanceTimersByTime(2 * CHECK_AFTER_MS);
    await settle();
    expect(calls).toEqual([{ cmd: "emblem_sheets", args: { base: core.base, rev: core.rev, frames: 4, cols: 2, rows: 2, delays: core.delays, sizes: core.sizes } }]);
    expect(emblems[core.src]?.frames).toBe(4);
  });

  it("asks for the servers' pictures ahead of their cards, so the cards' first drawing has them", async () => {
    const calls = fakeShell({ emblem_sheets: info({ rev: "c0c0c0c0c0c0" }), emblem_get: info() });
    app.launcher = { coreLooks: { u1: { emblem: core }, u3: { emblem: { code: "kelt" } } } } as unknown as typeof app.launcher;
    const servers = [
      { uuid: "u1", name: "Core sheets", properties: { "hv.emblem": "https://pics.example/ignored.png" } },
      { uuid: "u2", name: "Own picture", properties: { "hv.emblem": URL } },
      { uuid: "u3", name: "Built-in code", properties: { "hv.emblem": "https://pics.example/code-wins.png" } },
      { uuid: "u4", name: "Not https", properties: { "hv.emblem": "http://pics.example/plain.png" } },
      { uuid: "u5", name: "Same picture", properties: { "hv.emblem": URL } },
    ] as unknown as Profile[];
    app.profiles = servers;
    // Settles once both answers are stored.
    await emblemsAsk(servers);
    expect(Object.keys(emblems).sort()).toEqual([core.src, URL].sort());
    expect(calls.map((c) => [c.cmd, c.args.url ?? c.args.base])).toEqual([
      ["emblem_sheets", core.base],
      ["emblem_get", URL],
    ]);
    // The cards drawn afterwards show the answers at once and ask nothing more.
    expect(emblemHtml(core.src, 48)).toContain("hvem://localhost/0123456789abcdef/em48.png?v=c0c0c0c0c0c0");
    expect(emblemHtml(URL, 48)).toContain("em48.png?v=a1b2c3d4e5f6");
    await settle();
    expect(calls).toHaveLength(2);
  });

  it("falls back to the picture when the core's sheets fail, still without a check", async () => {
    const calls = fakeShell({ emblem_sheets: new Error("not the core's emblem address"), emblem_get: info() });
    withCore();
    emblemHtml(core.src, 48);
    await settle();
    vi.advanceTimersByTime(2 * CHECK_AFTER_MS);
    await settle();
    expect(calls.map((c) => c.cmd)).toEqual(["emblem_sheets", "emblem_get"]);
    expect(calls[1].args).toEqual({ url: core.src });
    expect(emblems[core.src]).toEqual(info());
  });

  it("is the design library's emblem hook", () => {
    expect(hooks.emblem).toBe(emblemHtml);
  });
});

describe("drawing", () => {
  const URL = "https://pics.example/b.gif";
  const drawn = (i: Emblem, size = 48) => {
    emblems[URL] = i;
    return emblemHtml(URL, size);
  };

  it("draws one frame as a picture of the first sheet size that is large enough", () => {
    fakeShell({});
    expect(drawn(info(), 40)).toBe(
      '<img class="px em" style="--w:40;--h:40" src="hvem://localhost/0123456789abcdef/em48.png?v=a1b2c3d4e5f6" alt="" draggable="false">',
    );
    expect(drawn(info(), 256)).toContain("/em192.png?");
  });

  it("draws nine frames on three by three cells as an animated span", () => {
    const html = drawn(info({ frames: 9, cols: 3, rows: 3, delays: Array(9).fill(100) }), 96)!;
    expect(html).toMatch(/^<span class="px em anim" style="[^"]*" aria-hidden="true"><\/span>$/);
    expect(html).toContain("background-size:300% 300%");
    expect(html).toContain("background-image:url(&quot;hvem://localhost/0123456789abcdef/em96.png?v=a1b2c3d4e5f6&quot;)");
    expect(html).toContain("--emn:em-0123456789abcdef-a1b2c3d4e5f6;--emd:900ms");
    const cells = { cols: 3, rows: 3 };
    expect([0, 4, 8, 2, 6].map((n) => cellPosition(cells, n))).toEqual(["0% 0%", "50% 50%", "100% 100%", "100% 0%", "0% 100%"]);
    expect(cellPosition({ cols: 5, rows: 1 }, 3)).toBe("75% 0%");
    expect(cellPosition({ cols: 1, rows: 4 }, 2)).toBe("0% 66.66666666666666%");
  });

  it("steps through the delays with a final step, the length their sum", () => {
    const i = info({ frames: 3, cols: 3, rows: 1, delays: [100, 100, 200] });
    expect(keyframesRule("n", i, 400)).toBe(
      "@keyframes n{0.000%{background-position:0% 0%}25.000%{background-position:50% 0%}" +
        "50.000%{background-position:100% 0%}100%{background-position:100% 0%}}\n",
    );
    expect(emblemKeyframes(i).ms).toBe(400);
    expect(emblemKeyframes(info({ frames: 2, cols: 2, delays: [0, 0] })).ms).toBe(1);
  });

  it("makes a valid animation name of odd keys and revisions, and writes each name once", () => {
    const nodes: string[] = [];
    const style = { dataset: {}, isConnected: true, appendChild: (t: string) => nodes.push(t), remove() {} };
    const head: unknown[] = [];
    (globalThis as { document?: unknown }).document = {
      createElement: () => style,
      createTextNode: (t: string) => t,
      head: { appendChild: (e: unknown) => head.push(e) },
    };
    const odd = info({ key: "ab/c d\u00e9", rev: "1.2_3<>", frames: 2, cols: 2, delays: [10, 10] });
    const { name } = emblemKeyframes(odd);
    expect(name).toBe("em-ab-c-d--1-2-3--");
    expect(name).toMatch(/^[a-zA-Z0-9-]+$/);
    emblemKeyframes(odd);
    emblemKeyframes(info({ frames: 2, cols: 2, delays: [10, 10] }));
    expect(head).toHaveLength(1);
    expect(nodes).toHaveLength(2);
    expect(nodes[0].startsWith(`@keyframes ${name}{`)).toBe(true);
  });

  it("escapes a test base that puts markup into the address", async () => {
    const { sheetBase } = await import("./render");
    sheetBase.url = () => 'x"><script>';
    try {
      expect(drawn(info())).toContain('src="x&quot;&gt;&lt;script&gt;"');
    } finally {
      sheetBase.url = null;
    }
    expect(sheetUrl(info(), 24)).toBe("hvem://localhost/0123456789abcdef/em24.png?v=a1b2c3d4e5f6");
  });
});

describe("looks", () => {
  const plain = (uuid: string, sortIndex = 0, properties: Record<string, unknown> = {}): Profile =>
    ({ uuid, name: `Nowhere ${uuid}`, sortIndex, properties }) as Profile;

  it("computes FNV-1a hues", () => {
    // FNV-1a of "" is the offset basis, of "a" 0xe40c292c.
    expect(uuidHue("")).toBe(2166136261 % 360);
    expect(uuidHue("a")).toBe(0xe40c292c % 360);
  });

  it("spreads three plain servers at least 40 degrees from each other and from the spark", () => {
    const list = [plain("c3", 2), plain("a1", 0), plain("b2", 1)];
    const looks = spreadLooks(list);
    const hues = [hueOf(spark.colour), ...list.map((p) => hueOf(looks.get(p.uuid)!.ramp[1]))];
    for (let i = 0; i < hues.length; i++)
      for (let j = i + 1; j < hues.length; j++) expect(hueDistance(hues[i], hues[j])).toBeGreaterThanOrEqual(38);
    // The chosen hues themselves, before the ramp's colours round them, keep the full gap.
    const chosen = list.map((p) => [...Array(360).keys()].find((h) => rampOf(h)[1] === looks.get(p.uuid)!.ramp[1])!);
    const all = [Math.round(hueOf(spark.colour)), ...chosen];
    for (let i = 1; i < all.length; i++)
      for (let j = 0; j < i; j++) expect(hueDistance(all[i], all[j])).toBeGreaterThanOrEqual(39);
  });

  it("keeps the table's and the property's ramps and spreads only the rest", () => {
    const looks = spreadLooks([
      { uuid: "v", name: "Vornhall Survival", sortIndex: 0 } as Profile,
      plain("p", 1, { "hv.color": "#112233 #445566 #778899" }),
      plain("x", 2),
    ]);
    expect(looks.get("v")).toEqual({ id: "v", em: "vorn", ramp: known[0].ramp });
    expect(looks.get("p")!.ramp).toEqual(["#112233", "#445566", "#778899"]);
    const x = hueOf(looks.get("x")!.ramp[1]);
    for (const t of [spark.colour, known[0].ramp[1], "#445566"]) expect(hueDistance(x, hueOf(t))).toBeGreaterThan(35);
  });

  it("starts a logo server at its uuid hue, then moves it near its emblem's colour with a gap of 14", async () => {
    const em = "https://pics.example/logo.png";
    const p = plain("logo-server", 0, { "hv.color": "logo", "hv.emblem": em });
    const q = plain("other", 1);
    // An orange 24 degrees from the red spark: near enough that the wanted gap of 40 would push it away.
    const calls = fakeShell({ emblem_get: info({ color: "#e07000" }) });
    app.profiles = [p, q];
    const before = lookOf(p);
    expect(before.em).toBe(em);
    await settle();
    expect(calls.map((c) => c.cmd)).toEqual(["emblem_get"]);
    const target = Math.round(hueOf("#e07000"));
    const after = lookOf(p);
    expect(after).not.toEqual(before);
    const chosen = [...Array(360).keys()].find((h) => rampOf(h)[1] === after.ramp[1])!;
    expect(chosen).toBe(target);
    // Without the colour the start was the uuid hue, moved only as far as the spark demanded.
    const start = [...Array(360).keys()].find((h) => rampOf(h)[1] === before.ramp[1])!;
    expect(hueDistance(start, uuidHue("logo-server"))).toBeLessThanOrEqual(40);
  });

  it("takes the core's colours and emblem code over the profile's own", () => {
    app.launcher = { coreLooks: { k: { colors: ["#010203", "#a0b0c0", "#fafbfc"], emblem: { code: "kelt" } } } } as unknown as typeof app.launcher;
    const k = { uuid: "k", name: "Vornhall", properties: { "hv.color": "logo", "hv.emblem": "https://x.example/a.png" } } as unknown as Profile;
    app.profiles = [k];
    expect(lookOf(k)).toEqual({ id: "k", em: "kelt", ramp: ["#010203", "#a0b0c0", "#fafbfc"] });
    const stranger = plain("not-listed");
    expect(lookOf(stranger)).toEqual({ id: "not-listed", em: null, ramp: rampOf(uuidHue("not-listed")) });
  });

  it("recomputes when a name changes and memoises otherwise", () => {
    const a = { uuid: "a", name: "Nowhere", sortIndex: 0 } as Profile;
    app.profiles = [a, plain("b", 1)];
    const first = lookOf(a);
    expect(lookOf(a)).toBe(first);
    app.profiles = [{ ...a, name: "Keltmark" }, plain("b", 1)];
    expect(lookOf(a).ramp).toEqual(known[1].ramp);
  });
});
