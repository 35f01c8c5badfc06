// The account screen and the upload window in the built page, signed in through the mocked shell
// and core: the figure (flat without WebGL, drawn in 3D with a software WebGL), statistics, gifts,
// every refusal of a picture before anything is sent, presets and the catalogue.
import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { capeSheet, skinSheet } from "../../src/lib/design/skin-art";
import { translate } from "../../src/lib/i18n/messages";
import type { InitAnswer } from "../../src/lib/protocol";
import { atRest, openBrowser, openPage, type Recorded, type Scenario } from "./support/browser";
import { serveFolder, type Served } from "./support/server";
import { mkdir } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { slow } from "./support/slowdown";

// Screenshots of the screen and the window go here (never into the repository).
const SHOTS = process.env.HV_SHOTS || join(tmpdir(), "hv-gallery-shots");
let served: Served;
let plain: Awaited<ReturnType<typeof openBrowser>>;

beforeAll(async () => {
  served = await serveFolder(fileURLToPath(new URL("../../dist", import.meta.url)));
  plain = await openBrowser();
});
afterAll(async () => {
  await plain?.close();
  await served?.close();
});

const SKIN = skinSheet().png();
const CAPE = capeSheet("#aa3322", "#cc5533", "#ffdd88").png();
const INIT: InitAnswer = { methods: [{ name: "std", visible: true }], config: { cabinetURL: "https://example.test/cab" }, offline: false, selected: "std" };
const TEX = "https://example.test/t/";
const LK = {
  skin: {
    maxMb: 3,
    own: { skin: true, cloak: false },
    skin: `${TEX}a.png`,
    cape: null,
    slim: false,
    presets: [
      { slot: 0, name: "Походный", skin: `${TEX}a.png`, slim: false },
      { slot: 3, name: "Старый", skin: `${TEX}b.png`, slim: true },
      { slot: 4, name: "Сезонный", skin: `${TEX}b.png`, slim: false, extra: true, blocked: "плащ закончился" },
    ],
    presetSlots: 2,
    presetPerRank: 2,
    presetNext: "Рыцарь",
  },
  rights: { hdSkin: false, hdCloak: false, cloak: false, from: { hdSkin: "Рыцарь", cloak: "Маг" } },
};
const CATALOG = {
  ok: true,
  value: {
    items: [
      { id: "forest", title: "Лесник", url: `${TEX}f.png`, sha256: "f", slim: false, users: 12 },
      { id: "smith", title: "Кузнец", url: `${TEX}s.png`, sha256: "s", slim: false, users: 0 },
    ],
    current: { sha256: "s", slim: false },
  },
};
const read = (w: number, h: number, size = 900) => ({ ok: { data: SKIN, size, w, h } });

function scenario(extra: Scenario["core"] = {}): Scenario {
  return {
    startHello: { link: "1.4", launcher: "5.7.0" },
    commands: {
      shell_info: { ok: { version: "0.5.4.24", dataDir: "/d", os: "Debian 12", updatedFrom: null, ui: null } },
      pick_png: { ok: "/home/p/skins/new.png" },
    },
    core: {
      sysinfo: { ok: {} },
      resume: { ok: {} },
      init: { ok: INIT },
      "info.links": { ok: {} },
      dirs: { ok: { updatesDir: "/home/p/.halvoren/updates", defaultUpdatesDir: "/home/p/.halvoren/updates", old: null, free: 40 * 1_073_741_824 } },
      tryAuth: { ok: { username: "Steve" } },
      perm: { ok: false },
      profiles: { ok: [{ uuid: "u1", name: "Северный предел" }, { uuid: "u2", name: "Пепельные земли" }] },
      stats: { ok: [{ profileUUID: "u1", profile: "Северный предел", rank: "Житель", playTime: 7_200, lastJoin: "2026-12-10" }] },
      skin: { ok: { skin: SKIN, avatar: null, cape: CAPE, model: "default" } },
      "lk.gifts": {
        ok: {
          ok: true,
          value: { now: Date.now(), gifts: [{ id: "g1", title: "Набор новичка", text: "Инструменты", gives: "Железо", where: ["launcher_account"], state: "available" }] },
        },
      },
      "upload.info": { ok: { available: ["SKIN", "CAPE"] } },
      "lk.skin": { ok: LK as never },
      "lk.texture": { ok: SKIN },
      "lk.skins": { ok: CATALOG as never },
      ...extra,
    },
  };
}

const mock = (page: Page) => page.evaluate(() => (window as unknown as { __HV_MOCK__: Recorded }).__HV_MOCK__);
const sent = async (page: Page, m: string) => (await mock(page)).sent.filter((r) => r.m === m);

async function account(context: BrowserContext, s: Scenario, before?: (page: Page) => Promise<unknown>) {
  const opened = await openPage(context, s);
  const { page } = opened;
  await before?.(page);
  await page.goto(served.url);
  try {
    await page.waitForFunction(() => (window as unknown as { __HV_MOCK__: Recorded }).__HV_MOCK__.logs.includes("screen home"), null, { timeout: slow(15_000) });
  } catch (e) {
    const m = await mock(page);
    throw new Error(`no home: ${JSON.stringify(m.logs)} ${JSON.stringify(m.sent.map((r) => r.m))} ${opened.problems.join("; ")}`);
  }
  await page.locator("[data-testid=account]").click();
  try {
    await page.locator("[data-testid=account-screen]").waitFor({ timeout: slow(30_000) });
  } catch (e) {
    // What the page did after the press: the screens it logged, what it asked the core, its errors.
    const m = await mock(page);
    throw new Error(`no account screen: ${JSON.stringify(m.logs)} ${JSON.stringify(m.sent.map((r) => r.m))} ${opened.problems.join("; ")}`, { cause: e });
  }
  return opened;
}

async function uploadWindow(page: Page) {
  await page.getByRole("button", { name: translate("acc.change") }).click();
  await page.locator("[data-testid=up-drop]").waitFor();
}

describe("the account screen", () => {
  it("shows the name, the cabinet link, statistics per server, the page's gifts and a flat figure without WebGL", async () => {
    const noGl = await openBrowser(["--disable-webgl", "--disable-3d-apis"]);
    const { page, problems } = await account(noGl.context, scenario()).catch(async (e) => {
      await noGl.close();
      throw e;
    });
    await expect.poll(() => page.locator("[data-testid=acc-nick]").textContent()).toBe("Steve");
    expect(await page.getByRole("link", { name: translate("acc.cabinet") }).count()).toBe(1);
    const row = page.locator("[data-stat=u1]");
    await expect.poll(() => row.textContent()).toContain("Житель");
    expect(await row.textContent()).toContain(`2 ${translate("card.hoursShort")}`);
    expect(await page.locator("[data-stat=u2]").textContent()).toContain(translate("acc.never"));
    expect(await page.locator("[data-gift-row=g1]").textContent()).toContain("Инструменты — Железо");
    // Without WebGL the flat figure stands in, labelled for the player.
    const figure = page.getByRole("img", { name: translate("acc.model", { nick: "Steve" }) });
    await expect.poll(() => figure.getAttribute("data-viewer")).toBe("flat");
    expect(await figure.locator("svg").count()).toBe(1);
    expect(await page.getByRole("button", { name: translate("logout.button") }).count()).toBe(1);
    expect(problems.filter((p) => !p.includes("THREE.WebGLRenderer"))).toEqual([]);
    await noGl.close();
  });
});

describe("the upload window", () => {
  it("refuses a picture by size or dimensions with the window's text and sends nothing, then uploads a fitting one", async () => {
    const { page, problems } = await account(
      plain.context,
      scenario({
        "upload.read": [read(128, 128), read(64, 64, 4 * 1_048_576), read(100, 50), read(64, 64)],
        upload: { ok: null },
      }),
    );
    await uploadWindow(page);
    const line = page.locator("[data-testid=up-file]");
    expect(await line.textContent()).toBe(translate("up.ownSkin"));
    const send = page.getByRole("button", { name: translate("up.send") });
    const pick = page.getByRole("button", { name: translate("up.pick") });
    for (const refusal of [translate("up.noHd"), translate("up.big", { mb: 3 }), translate("up.badSize", { w: 100, h: 50 })]) {
      await pick.click();
      await expect.poll(() => line.textContent()).toBe(refusal);
      expect(await send.isDisabled()).toBe(true);
    }
    expect(await sent(page, "upload")).toEqual([]);
    await page.getByRole("switch", { name: translate("up.slim") }).click();
    await pick.click();
    await expect.poll(() => line.textContent()).toBe("new.png");
    await send.click();
    await expect.poll(async () => (await sent(page, "upload")).map((r) => r.p)).toEqual([{ name: "SKIN", path: "/home/p/skins/new.png", slim: true }]);
    await page.locator("[data-testid=up-drop]").waitFor({ state: "detached" });
    expect((await mock(page)).calls.filter((c) => c.cmd === "pick_png").map((c) => c.args.title)).toEqual(Array(4).fill(translate("upload.pickSkin")));
    expect(problems).toEqual([]);
    await page.close();
  });

  it("takes a PNG dropped on the window, marks the zone while a drag is over it and ignores other files", async () => {
    const { page, problems } = await account(plain.context, scenario({ "upload.read": read(64, 32) }));
    await uploadWindow(page);
    const emit = (payload: unknown) =>
      page.evaluate((p) => (window as unknown as { __HV_MOCK__: { emit(e: string, d: unknown): void } }).__HV_MOCK__.emit("hv://drag-drop", p), payload);
    const zone = page.locator("[data-testid=up-drop]");
    await emit({ type: "over", position: { x: 1, y: 1 } });
    await expect.poll(() => zone.getAttribute("data-over")).toBe("");
    await emit({ type: "drop", paths: ["/home/p/notes.txt"] });
    await expect.poll(() => zone.getAttribute("data-over")).toBeNull();
    expect(await sent(page, "upload.read")).toEqual([]);
    await emit({ type: "drop", paths: ["/home/p/Old Skin.PNG"] });
    await expect.poll(async () => (await sent(page, "upload.read")).map((r) => r.p)).toEqual([{ path: "/home/p/Old Skin.PNG" }]);
    await expect.poll(() => page.locator("[data-testid=up-file]").textContent()).toBe("Old Skin.PNG");
    expect(await page.getByRole("button", { name: translate("up.send") }).isDisabled()).toBe(false);
    expect(problems).toEqual([]);
    await page.close();
  });

  it("closes on Escape and on its close button while nothing is being sent", async () => {
    const { page, problems } = await account(plain.context, scenario());
    await uploadWindow(page);
    await page.keyboard.press("Escape");
    await page.locator("[data-testid=up-drop]").waitFor({ state: "detached" });
    await uploadWindow(page);
    await page.locator(".upload-win .dlg-head").getByRole("button", { name: translate("ds.close") }).click();
    await page.locator("[data-testid=up-drop]").waitFor({ state: "detached" });
    expect(problems).toEqual([]);
    await page.close();
  });

  it("keeps the cape tab closed without the right and tells which rank gives it", async () => {
    const { page } = await account(plain.context, scenario());
    await uploadWindow(page);
    await page.getByRole("radio", { name: translate("acc.cape") }).click();
    await expect.poll(() => page.locator("[data-testid=up-file]").textContent()).toBe(translate("up.capeFrom", { rank: "Маг" }));
    expect(await page.locator(".body").getAttribute("data-tab")).toBe("SKIN");
    await page.close();
  });

  it("shows the used slots, the first free one, a closed slot and an extra blocked preset, and saves into the free slot", async () => {
    const { page, problems } = await account(plain.context, scenario({ "lk.preset": { ok: null } }));
    await uploadWindow(page);
    await page.getByRole("radio", { name: translate("pre.tab") }).click();
    const list = page.locator("[data-testid=pre-list]");
    await list.waitFor();
    expect(await list.locator("li").evaluateAll((els) => els.map((e) => [e.getAttribute("data-slot"), e.hasAttribute("data-closed")]))).toEqual([
      ["0", false],
      ["1", false],
      ["3", true],
      ["4", false],
    ]);
    const slot0 = list.locator("[data-slot='0']");
    expect(await slot0.textContent()).toContain(translate("pre.now"));
    expect(await list.locator("[data-slot='3']").textContent()).toContain(translate("pre.closed"));
    const extra = list.locator("[data-slot='4']");
    expect(await extra.textContent()).toContain(translate("pre.blocked"));
    expect(await extra.getByRole("button", { name: translate("pre.apply") }).count()).toBe(0);
    expect(await page.locator("[data-testid=pre-note]").textContent()).toBe(translate("pre.note", { used: 1, all: 2 }));
    expect(await page.locator(".main").textContent()).toContain(translate("pre.moreN", { n: 2, rank: "Рыцарь" }));
    await list.locator("[data-slot='1']").getByRole("button", { name: translate("pre.saveCur") }).click();
    await expect.poll(async () => (await sent(page, "lk.preset")).map((r) => r.p)).toEqual([{ op: "save", slot: 1, name: "" }]);
    // The extra preset's editor explains why it is kept.
    await extra.getByRole("button", { name: translate("pre.open") }).click();
    await expect.poll(() => page.locator("[data-testid=pre-note]").textContent()).toBe(`${translate("pre.extraNote")} (плащ закончился)`);
    expect(problems).toEqual([]);
    await page.close();
  });

  it("marks the catalogue skin worn now and tells that putting it on again changes nothing", async () => {
    const { page, problems } = await account(plain.context, scenario({ "lk.skinApply": { ok: { ok: true, value: { changed: false, title: "Лесник" } } } }));
    await uploadWindow(page);
    await page.getByRole("radio", { name: translate("cat.tab") }).click();
    const list = page.locator("[data-testid=cat-list]");
    await list.waitFor();
    expect(await list.locator("[data-item=smith]").textContent()).toContain(translate("pre.now"));
    expect(await list.locator("[data-item=forest]").textContent()).toContain(translate("cat.users", { n: 12 }));
    const skinsBefore = (await sent(page, "skin")).length;
    await list.locator("[data-item=forest]").getByRole("button", { name: translate("cat.put") }).click();
    await expect.poll(() => page.getByText(translate("cat.same")).count()).toBeGreaterThan(0);
    expect((await sent(page, "skin")).length).toBe(skinsBefore);
    expect(problems).toEqual([]);
    await page.close();
  });
});

describe("the upload window's tabs", () => {
  it("keep the window's size and its tab row in place, so a click where a tab was still finds it", async () => {
    const withCape = { ...LK, rights: { ...LK.rights, cloak: true } };
    const { page, problems } = await account(plain.context, scenario({ "lk.skin": { ok: withCape as never } }));
    await uploadWindow(page);
    const win = page.locator(".upload-win");
    const row = win.getByRole("radiogroup", { name: translate("up.what") });
    const boxes: Record<string, unknown> = {};
    for (const [tab, key] of [
      ["CAPE", "acc.cape"],
      ["PRESETS", "pre.tab"],
      ["CATALOG", "cat.tab"],
      ["SKIN", "acc.skin"],
    ]) {
      await row.getByRole("radio", { name: translate(key) }).click();
      await win.locator(`.body[data-tab=${tab}]`).waitFor();
      await win.locator(tab === "PRESETS" ? "[data-testid=pre-list]" : tab === "CATALOG" ? "[data-testid=cat-list]" : "[data-testid=up-drop]").waitFor();
      await atRest(page, ".upload-win");
      const [w, r] = [await win.boundingBox(), await row.boundingBox()];
      boxes[tab] = { top: w?.y, height: w?.height, row: r?.y };
      await page.screenshot({ path: join(SHOTS, `upload-tab-${tab.toLowerCase()}.png`) });
    }
    expect(boxes.CAPE).toEqual(boxes.SKIN);
    expect(boxes.PRESETS).toEqual(boxes.SKIN);
    expect(boxes.CATALOG).toEqual(boxes.SKIN);
    expect(problems).toEqual([]);
    await page.close();
  });
});

describe("with WebGL (Chromium's software renderer)", () => {
  it("draws the figure in 3D and renders catalogue thumbnails through one off-screen viewer", async () => {
    const gl = plain;
    {
      const { page, problems } = await account(gl.context, scenario());
      const figure = page.getByRole("img", { name: translate("acc.model", { nick: "Steve" }) });
      await expect.poll(() => figure.getAttribute("data-viewer")).toBe("3d");
      // The figure covers part of its box: the box with the canvas differs from the box without.
      const box = page.locator("[data-testid=account-screen] .stagebox");
      const drawn = async () => {
        await page.evaluate(() => document.documentElement.setAttribute("data-motion", "reduce"));
        const withFigure = (await box.screenshot()).toString("base64");
        await page.locator("[data-testid=account-screen] canvas").evaluate((c) => ((c as HTMLElement).style.visibility = "hidden"));
        const without = (await box.screenshot()).toString("base64");
        await page.locator("[data-testid=account-screen] canvas").evaluate((c) => ((c as HTMLElement).style.visibility = ""));
        return page.evaluate(async ([a, b]) => {
          const load = async (src: string) => {
            const img = new Image();
            img.src = `data:image/png;base64,${src}`;
            await img.decode();
            const c = document.createElement("canvas");
            c.width = img.width;
            c.height = img.height;
            const ctx = c.getContext("2d")!;
            ctx.drawImage(img, 0, 0);
            return ctx.getImageData(0, 0, c.width, c.height).data;
          };
          const [x, y] = [await load(a), await load(b)];
          let n = 0;
          for (let i = 0; i < x.length; i += 4) if (Math.abs(x[i] - y[i]) + Math.abs(x[i + 1] - y[i + 1]) + Math.abs(x[i + 2] - y[i + 2]) > 30) n++;
          return n;
        }, [withFigure, without] as const);
      };
      await expect.poll(drawn, { timeout: slow(15_000) }).toBeGreaterThan(1000);
      await mkdir(SHOTS, { recursive: true });
      await page.screenshot({ path: join(SHOTS, "account.png") });
      await uploadWindow(page);
      await page.getByRole("radio", { name: translate("cat.tab") }).click();
      await expect.poll(() => page.locator("[data-testid=cat-list] img[data-thumb]").count(), { timeout: slow(20_000) }).toBe(2);
      await page.screenshot({ path: join(SHOTS, "account-catalogue.png") });
      const src = await page.locator("[data-testid=cat-list] img[data-thumb]").first().getAttribute("src");
      expect(src).toMatch(/^data:image\/png;base64,/);
      expect(problems.filter((p) => !/WebGL|GPU|swiftshader/i.test(p))).toEqual([]);
      await page.close();
    }
  });
});

// Every WebGL context the page asks for, so that a test can tell which still live.
function countContexts() {
  const made: Array<{ canvas: HTMLCanvasElement; ctx: WebGLRenderingContext }> = [];
  (window as unknown as { __GL__: typeof made }).__GL__ = made;
  const own = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (this: HTMLCanvasElement, kind: string, ...rest: unknown[]) {
    const ctx = (own as (...a: unknown[]) => unknown).call(this, kind, ...rest) as WebGLRenderingContext | null;
    if (ctx && kind.startsWith("webgl") && !made.some((m) => m.ctx === ctx)) made.push({ canvas: this, ctx });
    return ctx;
  } as typeof own;
}
const contexts = (page: Page) =>
  page.evaluate(() => {
    const made = (window as unknown as { __GL__: Array<{ canvas: HTMLCanvasElement; ctx: WebGLRenderingContext }> }).__GL__;
    const live = made.filter((m) => !m.ctx.isContextLost());
    const of = (sel: string) => made.filter((m) => m.canvas.isConnected && m.canvas.closest(sel)).map((m) => !m.ctx.isContextLost());
    return { made: made.length, live: live.length, pet: of(".pet"), figure: of("[data-testid=account-screen]") };
  });

const many = (n: number) =>
  Array.from({ length: n }, (_, i) => ({ id: `s${i}`, title: `Образ ${i}`, url: `${TEX}s${i}.png`, sha256: `h${i}`, slim: i % 3 === 0, users: i }));

describe("WebGL contexts", () => {
  it("are given back: after visits to the account screen and an 80-item catalogue the pet and the figure keep theirs", async () => {
    const { page, problems } = await account(plain.context, scenario({ "lk.skins": { ok: { ok: true, value: { items: many(80), current: null } } } }), (p) =>
      p.addInitScript(countContexts),
    );
    const home = page.locator("[data-topnav] [data-tab=home]");
    for (let i = 0; i < 12; i++) {
      await page.locator("[data-testid=account-screen] [data-viewer=\"3d\"]").waitFor();
      await home.click();
      await page.locator("[data-testid=account-screen]").waitFor({ state: "detached" });
      await page.locator("[data-testid=account]").click();
    }
    await uploadWindow(page);
    await page.getByRole("radio", { name: translate("cat.tab") }).click();
    await expect.poll(() => page.locator("[data-testid=cat-list] img[data-thumb]").count(), { timeout: slow(60_000) }).toBe(80);
    const c = await contexts(page);
    // The pet, the account figure, the upload preview and the one thumbnail viewer at most.
    expect(c.live).toBeLessThanOrEqual(4);
    expect(c.made).toBeGreaterThan(12);
    expect(c.pet).toEqual([true]);
    expect(c.figure).toEqual([true]);
    expect((await mock(page)).logs.filter((l) => l.startsWith("webgl context lost"))).toEqual([]);
    expect(problems.filter((p) => !/WebGL|GPU|swiftshader/i.test(p))).toEqual([]);
    await page.close();
  }, slow(120_000));

  it("leave the account screen showing at once, the flat figure standing in until the 3D library has loaded", async () => {
    let release: () => void = () => {};
    const held = new Promise<void>((r) => (release = r));
    const { page } = await account(plain.context, scenario(), (p) =>
      p.route("**/assets/*.js", async (route) => {
        const response = await route.fetch();
        const body = await response.text();
        if (body.includes("THREE.WebGLRenderer")) await held;
        await route.fulfill({ response, body });
      }),
    ).catch((e) => {
      release();
      throw e;
    });
    const figure = page.getByRole("img", { name: translate("acc.model", { nick: "Steve" }) });
    await expect.poll(() => page.locator("[data-testid=acc-nick]").textContent()).toBe("Steve");
    await expect.poll(() => page.locator("[data-stat=u1]").textContent()).toContain("Житель");
    expect(await figure.getAttribute("data-viewer")).toBe("wait");
    expect(await figure.locator(".flat svg").count()).toBe(1);
    await mkdir(SHOTS, { recursive: true });
    await page.screenshot({ path: join(SHOTS, "account-loading.png") });
    release();
    await expect.poll(() => figure.getAttribute("data-viewer"), { timeout: slow(15_000) }).toBe("3d");
    expect(await figure.locator(".flat").count()).toBe(0);
    await page.screenshot({ path: join(SHOTS, "account-loaded.png") });
    await page.close();
  });
});

describe("the catalogue's awkward answers", () => {
  it("shows a catalogue whose ids repeat, once each, and a refusal without a message in words", async () => {
    const items = [...many(3), { ...many(1)[0], title: "twin" }];
    const { page, problems } = await account(
      plain.context,
      scenario({ "lk.skins": { ok: { ok: true, value: { items, current: null } } }, "lk.skinApply": { ok: { ok: false } } }),
    );
    await uploadWindow(page);
    await page.getByRole("radio", { name: translate("cat.tab") }).click();
    const list = page.locator("[data-testid=cat-list]");
    await list.waitFor();
    expect(await list.locator("li").evaluateAll((els) => els.map((e) => e.getAttribute("data-item")))).toEqual(["s0", "s1", "s2"]);
    await list.locator("[data-item=s1]").getByRole("button", { name: translate("cat.put") }).click();
    await expect.poll(() => page.getByText(translate("error.lk.failed")).count()).toBe(1);
    expect(await page.getByText("lk.failed", { exact: true }).count()).toBe(0);
    expect((await mock(page)).logs).toContain("core answer lk.skins: 1 unreadable entries dropped");
    expect(problems).toEqual([]);
    await page.close();
  });
});
