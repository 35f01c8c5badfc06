// The built page against a core that lies, with the mocked shell: malformed servers and lists beside
// good ones, a user whose name is a number, hundreds of servers and thousands of news items, and
// texts far longer than any screen. The page must stay whole and ready: no interface errors, the
// good entries shown, the entrance ended, a deep link run, a bounded number of elements, and long
// texts cut to their boxes. Screenshots under HV_SHOTS.
import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import type { BrowserContext, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { translate } from "../../src/lib/i18n/messages";
import { atRest, openBrowser, openPage, type Recorded, type Scenario } from "./support/browser";
import { serveFolder, type Served } from "./support/server";
import { SHOTS } from "./support/test-page";
import { slow } from "./support/slowdown";

const t = {} as { served: Served; browser: Awaited<ReturnType<typeof openBrowser>>; context: BrowserContext };
beforeAll(async () => {
  t.served = await serveFolder(fileURLToPath(new URL("../../dist", import.meta.url)));
  t.browser = await openBrowser();
  t.context = t.browser.context;
  await mkdir(SHOTS, { recursive: true });
});
afterAll(async () => {
  await t.browser?.close();
  await t.served?.close();
});
const HELLO = { hello: "t", link: "standin 1.0", launcher: "5.7.0", java: "17" };
const PASSWORD = { name: "std", visible: true, displayName: "", steps: [{ type: "password" }] };
const server = (i: number, name = `Server ${i}`) => ({
  uuid: `u-${i}`, name, version: "1.20.1", dir: `d${i}`, installed: true, sortIndex: i, address: `s${i}.example:25565`,
});
const GOOD = [0, 1, 2, 3].map((i) => server(i));

function core(extra: Scenario["core"] = {}): Scenario["core"] {
  return {
    sysinfo: { ok: {} },
    resume: { ok: {} },
    init: { ok: { methods: [PASSWORD], config: {}, offline: false, selected: "std" } },
    "info.links": { ok: {} },
    dirs: { ok: { updatesDir: "/c", defaultUpdatesDir: "/c", old: null, free: 1 } },
    tryAuth: { err: "auth.require" },
    perm: { ok: false },
    skin: { err: "error" },
    profiles: { ok: GOOD },
    ping: { ok: { online: 3, max: 10, players: [] } },
    "info.states": { ok: {} },
    stats: { ok: [] },
    "info.all": { ok: { news: [] } as never },
    ...extra,
  };
}

const screens = (r: Recorded) => r.logs.filter((l) => l.startsWith("screen "));
const sentOf = (r: Recorded, m: string) => r.sent.filter((s) => s.m === m);
const intro = (page: Page) => page.evaluate(() => document.documentElement.getAttribute("data-intro"));
const elements = (page: Page) => page.evaluate(() => document.getElementsByTagName("*").length);

/** Signs in through the password form; the core's "auth" answers with the scenario's user. */
async function signIn(page: Page) {
  await page.goto(t.served.url);
  await page.locator("section.login form").waitFor({ timeout: slow(10_000) });
  await page.getByLabel(translate("login.name")).fill("guard");
  await page.locator("input[name=pass]").fill("pw");
  await page.locator("input[name=pass]").press("Enter");
}

describe("a malformed server list and lists", () => {
  it("drops what cannot be read, logs it once, and shows the good servers with every signed-in step run", async () => {
    const hostile = [GOOD[0], null, GOOD[1], 5, "text", GOOD[2], [1, 2], {}, GOOD[3]];
    const { page, problems, recorded } = await openPage(t.context, {
      hello: HELLO,
      core: core({
        tryAuth: { ok: { username: 12345 } as never },
        profiles: { ok: hostile as never },
        stats: { ok: [null, 7, { profile: "Server 0", playTime: 7200, hide: 3 }] as never },
        "info.states": { ok: { "u-0": null, "u-1": ["x"], "u-2": "maint" } as never },
        "info.all": {
          ok: {
            news: [null, 4, { title: "no id" }, { id: 1, title: "Первая", text: "Текст", date: "2026-01-02" }, { id: 1, title: "Снова" }],
            reminders: [null, "x", { title: "Напоминание", text: "Текст напоминания" }],
            notices: "none",
            states: { "u-3": 9 },
            sizes: { "u-0": "big" },
          } as never,
        },
        "lk.gifts": { ok: { ok: true, value: { now: 0, gifts: [null, "g", { title: "no id" }] } } as never },
      }),
    });
    await page.goto(t.served.url);
    await page.waitForSelector("[data-testid=ribbon] [data-copy='0'] [data-uuid]", { timeout: slow(15_000) });
    await expect.poll(() => intro(page), { timeout: slow(10_000) }).toBeNull();
    const uuids = await page.locator("[data-testid=ribbon] [data-copy='0'] [data-uuid]").evaluateAll((els) => els.map((e) => e.getAttribute("data-uuid")));
    expect(uuids).toEqual(["u-0", "u-1", "u-2", "u-3"]);
    // The name that came as a number is shown as its text.
    await expect.poll(() => page.locator("[data-testid=topbar] .nick").textContent()).toBe("12345");
    expect(await page.locator("[data-news]").count()).toBe(1);
    // The server list pushed again, as malformed: the good ones stay, and the log has one line.
    await page.evaluate((list) => (window as unknown as { __HV_MOCK__: { emit: (e: string, p: unknown) => void } }).__HV_MOCK__.emit("core", { ev: "profiles", d: list }), hostile);
    await expect
      .poll(async () => (await recorded()).logs.filter((l) => l.startsWith("core push profiles")), { timeout: slow(3000) })
      .toEqual(["core push profiles: 5 unreadable entries dropped"]);
    expect(await page.locator("[data-testid=ribbon] [data-copy='0'] [data-uuid]").count()).toBe(4);
    await page.screenshot({ path: join(SHOTS, "hostile-home.png") });

    const r = await recorded();
    expect(sentOf(r, "ping").map((s) => (s.p as { uuid: string }).uuid).sort()).toEqual(["u-0", "u-1", "u-2", "u-3"]);
    for (const m of ["perm", "stats", "info.all", "lk.gifts"]) expect(sentOf(r, m).length).toBeGreaterThan(0);
    expect(r.logs.filter((l) => l.startsWith("core answer profiles"))).toEqual(["core answer profiles: 5 unreadable entries dropped"]);
    expect(r.logs.filter((l) => l.startsWith("core push profiles"))).toEqual(["core push profiles: 5 unreadable entries dropped"]);
    expect(r.logs.filter((l) => l.startsWith("error"))).toEqual([]);
    expect(await page.getByText("Ошибка интерфейса").count()).toBe(0);
    expect(problems).toEqual([]);
    await page.close();
  }, slow(60_000));
});

describe("large lists", () => {
  it("keeps the page ready with 300 servers and 10,000 news: the entrance ends, a deep link runs, the elements stay few", async () => {
    const many = Array.from({ length: 300 }, (_, i) => server(i));
    const news = Array.from({ length: 10_000 }, (_, i) => ({ id: i, title: `Новость ${i}`, text: "Текст новости. ".repeat(12), date: "2026-01-02" }));
    const reminders = Array.from({ length: 2000 }, (_, i) => ({ id: `r${i}`, title: `Напоминание ${i}`, text: "Текст" }));
    const { page, problems, recorded } = await openPage(t.context, {
      hello: HELLO,
      commands: { deep_link_take: { ok: [] } },
      core: core({ auth: { ok: { username: "Mira" } }, profiles: { ok: many }, "info.all": { ok: { news, reminders } as never } }),
    });
    await signIn(page);
    const t0 = Date.now();
    await page.locator("section.login[data-view=welcome]").waitFor({ timeout: slow(10_000) });
    // A link arrives while the player is being greeted: it waits for the entrance, then runs.
    await page.evaluate(() => {
      const w = window as unknown as { __HV_SCENARIO__: Scenario; __HV_MOCK__: { emit: (e: string, p: unknown) => void } };
      w.__HV_SCENARIO__.commands!.deep_link_take = { ok: ["halvoren://settings"] };
      w.__HV_MOCK__.emit("deep-link", null);
    });
    await expect.poll(async () => screens(await recorded()), { timeout: slow(15_000) }).toContain("screen home");
    const home = Date.now() - t0;
    let most = 0;
    let slowest = 0;
    // While home comes in, the page keeps answering its frames and draws a bounded number of
    // elements. How long a frame takes depends on the machine and is printed, not judged; a frame
    // held for seconds means the page froze over the lists.
    while (!(await screens(await recorded())).includes("screen settings") && Date.now() - t0 < slow(20_000)) {
      const frame = await page.evaluate(() => new Promise<number>((done) => { const a = performance.now(); requestAnimationFrame(() => done(performance.now() - a)); }));
      most = Math.max(most, await elements(page));
      slowest = Math.max(slowest, frame);
      expect(frame).toBeLessThan(5000);
      await page.waitForTimeout(100);
    }
    const ended = Date.now() - t0;
    expect(screens(await recorded())).toEqual(["screen login", "screen home", "screen settings"]);
    expect(await intro(page)).toBeNull();
    console.log(`hostile lists: home ${home} ms after the greeting, the link ran after ${ended} ms, at most ${most} elements, slowest frame ${Math.round(slowest)} ms`);
    expect(most).toBeLessThan(3000);

    // Back home, the ribbon thrown far along by the wheel still has cards where the player looks.
    await page.evaluate(() => {
      const w = window as unknown as { __HV_SCENARIO__: Scenario; __HV_MOCK__: { emit: (e: string, p: unknown) => void } };
      w.__HV_SCENARIO__.commands!.deep_link_take = { ok: ["halvoren://home"] };
      w.__HV_MOCK__.emit("deep-link", null);
    });
    const strip = page.locator("[data-testid=ribbon] .drift");
    await strip.waitFor();
    const box = (await strip.boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    for (let i = 0; i < 20; i++) await page.mouse.wheel(0, 900);
    const seenAt = () =>
      page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.closest("[data-uuid]")?.getAttribute("data-uuid") ?? null, {
        x: box.x + box.width / 2,
        y: box.y + box.height / 2,
      });
    await expect.poll(async () => Number(/^u-(\d+)$/.exec((await seenAt()) ?? "")?.[1] ?? -1), { timeout: slow(2000) }).toBeGreaterThan(20);
    const seen = await seenAt();
    expect(seen).toMatch(/^u-\d+$/);
    expect(Number(seen!.slice(2))).toBeGreaterThan(20);
    expect(await page.locator("[data-testid=ribbon] [data-uuid]").count()).toBeLessThan(60);
    // One page of news and a bounded row of pips.
    expect(await page.locator("[data-news]").count()).toBeLessThan(20);
    expect(await page.locator(".carousel .pip").count()).toBeLessThanOrEqual(30);
    await page.screenshot({ path: join(SHOTS, "hostile-many.png") });
    expect(problems).toEqual([]);
    await page.close();
  }, slow(90_000));
});

/** The element's box lies within the other's (to the pixel). */
const within = (page: Page, inner: string, outer: string) =>
  page.evaluate(
    ([i, o]) => {
      const a = document.querySelector(i)!.getBoundingClientRect();
      const b = document.querySelector(o)!.getBoundingClientRect();
      return { inside: a.left >= b.left - 1 && a.right <= b.right + 1 && a.top >= b.top - 1 && a.bottom <= b.bottom + 1, a: a.toJSON(), b: b.toJSON() };
    },
    [inner, outer] as const,
  );

describe("long texts", () => {
  it("cut a long server name, a 100 KB player name and a 1 MB announcement to their boxes", async () => {
    const longName = "Очень длинное название сервера ".repeat(400);
    const player = "Ы".repeat(100_000);
    const { page, problems } = await openPage(t.context, {
      hello: HELLO,
      core: core({
        auth: { ok: { username: player } },
        profiles: { ok: [server(0, longName), server(1)] },
        "info.all": { ok: { news: [], reminders: [{ title: "Напоминание", text: "Текст" }] } as never },
      }),
    });
    await signIn(page);
    await page.locator("section.login[data-view=welcome] .welcome .user").waitFor({ timeout: slow(10_000) });
    await atRest(page, "section.login .panel");
    const user = await within(page, ".welcome .user", "section.login .panel");
    expect(user.inside, JSON.stringify(user)).toBe(true);
    expect(await page.locator(".welcome .user").evaluate((e) => e.scrollWidth > e.clientWidth && getComputedStyle(e).textOverflow)).toBe("ellipsis");
    expect((await page.locator(".welcome .user").getAttribute("title"))!.startsWith("ЫЫЫ")).toBe(true);
    await page.screenshot({ path: join(SHOTS, "hostile-welcome.png") });

    await page.locator("[data-testid=ribbon] [data-copy='0'] [data-uuid=u-0] .name").waitFor({ timeout: slow(15_000) });
    await expect.poll(() => intro(page), { timeout: slow(10_000) }).toBeNull();
    const name = await within(page, "[data-testid=ribbon] [data-copy='0'] [data-uuid=u-0] .name", "[data-testid=ribbon] [data-copy='0'] [data-uuid=u-0]");
    expect(name.inside, JSON.stringify(name)).toBe(true);
    // The card keeps its height: it ends above the reminders. (The ribbon drifts sideways by itself,
    // the further the longer a busy machine takes to get here: only the height is the card's own.)
    const card = await within(page, "[data-testid=ribbon] [data-copy='0'] [data-uuid=u-0]", "[data-home-stage]");
    expect(card.a.top >= card.b.top - 1 && card.a.bottom <= card.b.bottom + 1, JSON.stringify(card)).toBe(true);
    expect((await page.locator("[data-testid=ribbon] [data-copy='0'] [data-uuid=u-0] .name").getAttribute("title"))!.startsWith("Очень длинное")).toBe(true);
    const chip = await within(page, "[data-testid=account] .nick", "[data-testid=account]");
    expect(chip.inside, JSON.stringify(chip)).toBe(true);

    await page.evaluate((text) => {
      const w = window as unknown as { __HV_MOCK__: { emit: (e: string, p: unknown) => void } };
      w.__HV_MOCK__.emit("core", { ev: "adminNotice", d: { kind: "info", title: "Объявление ".repeat(50), text } });
    }, "Очень длинное объявление. ".repeat(40_000));
    const toast = page.locator("[data-toast]").first();
    await toast.waitFor();
    // The toast has dissolved in and its stack has stopped moving.
    await page.waitForFunction(() => !document.querySelector("[data-toast][data-mk]"), null, { timeout: slow(3000) });
    await atRest(page, ".toasts");
    const box = (await toast.boundingBox())!;
    const view = page.viewportSize()!;
    expect(box.y + box.height).toBeLessThanOrEqual(view.height);
    expect(box.height).toBeLessThan(view.height / 2);
    expect(box.x + box.width).toBeLessThanOrEqual(view.width);
    const text = await within(page, "[data-toast] .text", "[data-toast]");
    expect(text.inside, JSON.stringify(text)).toBe(true);
    expect((await toast.locator(".text").getAttribute("title"))!.length).toBeLessThanOrEqual(1001);
    await page.screenshot({ path: join(SHOTS, "hostile-long-texts.png") });
    expect(problems).toEqual([]);
    await page.close();
  }, slow(60_000));
});
