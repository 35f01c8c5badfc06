import { describe, expect, it } from "vitest";
import type { Profile } from "../protocol";
import {
  BUTTON_KIND,
  groupBlocks,
  inPages,
  newsItems,
  newsPerPage,
  newsServer,
  paragraphs,
  readBlocks,
  reminderPages,
  type ReminderFacts,
} from "./foot";
import { linkify } from "./linkify";

const tr = (key: string, params?: Record<string, unknown>) => (params ? `${key} ${JSON.stringify(params)}` : key);

describe("news per page", () => {
  it.each([
    [315, 2],
    [314, 1],
    [0, 1],
    [480, 3],
    [479, 2],
  ])("a strip %i wide holds %i", (w, n) => expect(newsPerPage(w)).toBe(n));

  it("cuts the list into pages of that many", () => {
    expect(inPages([1, 2, 3, 4, 5], 2)).toEqual([[1, 2], [3, 4], [5]]);
    expect(inPages([], 3)).toEqual([]);
  });
});

describe("linkify", () => {
  const links = (t: string) => linkify(t).filter((p) => p.href).map((p) => p.href);
  it.each([
    ["Читай на https://halvoren.example/news/1.", ["https://halvoren.example/news/1"]],
    ["(см. http://a.example/x)", ["http://a.example/x"]],
    ["«https://a.example/q?x=1»", ["https://a.example/q?x=1"]],
    ['"https://a.example/a"and', ["https://a.example/a"]],
    ["<https://a.example/b>", ["https://a.example/b"]],
    ["два: https://a.example/1, https://a.example/2; всё!", ["https://a.example/1", "https://a.example/2"]],
    ["HTTPS://A.example/Up?", ["HTTPS://A.example/Up"]],
    ["ftp://a.example/ and javascript:alert(1)", []],
    ["https://...", []],
  ])("%s", (text, want) => expect(links(text)).toEqual(want));

  it("keeps every character of the text in order", () => {
    const text = "Старт: https://a.example/go. Потом <b>текст</b>";
    const segments = linkify(text);
    expect(segments.map((p) => p.text).join("")).toBe(text);
    expect(segments[segments.length - 1]).toEqual({ text: ". Потом <b>текст</b>" });
  });
});

describe("reminder pages", () => {
  const base = (more: Partial<ReminderFacts> = {}): ReminderFacts => ({
    gifts: [],
    images: {},
    mail: null,
    online: true,
    config: null,
    wipes: [],
    reminders: [],
    tr,
    ...more,
  });

  it("keeps the order gifts, e-mail, vote, wipes, core reminders", () => {
    const pages = reminderPages(
      base({
        gifts: [
          { id: "g1", title: "Ежедневный", text: "Забери", gives: "100 монет", image: "https://c.example/g1.png", kind: "vote" },
          { id: "g2", title: "Второй", kind: "whatever" },
        ],
        images: { "https://c.example/g1.png": "data:image/png;base64,AA" },
        mail: { verified: false },
        config: { cabinetURL: "https://halvoren.example/cab" },
        wipes: [
          { name: "Скай", wipe: { text: "вайп через 12 дн.", soon: true } },
          { name: "Далеко", wipe: { text: "вайп через 40 дн.", soon: false } },
          { name: "Нет", wipe: null },
        ],
        reminders: [
          { kind: "alert", title: "Сбой", text: "Чиним", url: "https://s.example/" },
          { kind: "odd", title: "Без вида" },
          "junk",
        ],
      }),
    );
    expect(pages.map((p) => [p.kind, p.title])).toEqual([
      ["vote", "Ежедневный"],
      ["gift", "Второй"],
      ["info", "rem.mail"],
      ["vote", "rem.vote"],
      ["event", 'rem.wipe {"name":"Скай","when":"через 12 дн."}'],
      ["alert", "Сбой"],
      ["info", "Без вида"],
    ]);
    expect(pages[0].text).toBe("Забери — 100 монет");
    expect(pages[0].image).toBe("data:image/png;base64,AA");
    expect(pages[1].image).toBeUndefined();
    expect(pages[2].action).toBe("mail");
    expect(pages[3].url).toBe("https://halvoren.example/cab");
    expect(pages[5]).toMatchObject({ button: "rem.more", url: "https://s.example/" });
  });

  it("prefers the vote address and leaves out the online pages offline or when confirmed", () => {
    const vote = { voteURL: "https://v.example/", cabinetURL: "https://c.example/" };
    expect(reminderPages(base({ config: vote })).find((p) => p.kind === "vote")?.url).toBe("https://v.example/");
    expect(reminderPages(base({ config: vote, mail: { verified: false }, online: false }))).toEqual([]);
    expect(reminderPages(base({ mail: { verified: true } }))).toEqual([]);
    expect(reminderPages(base({ config: { voteURL: "javascript:alert(1)" } }))).toEqual([]);
  });

  it("takes only web addresses from the core's reminders", () => {
    const [p] = reminderPages(base({ reminders: [{ kind: "info", title: "x", url: "file:///etc/passwd", button: "Go" }] }));
    expect(p.url).toBeUndefined();
    expect(p.button).toBe("Go");
  });

  it("gives each kind its button kind", () => {
    expect(BUTTON_KIND).toEqual({ vote: "gold", warn: "gold", alert: "danger", info: "go", event: "play", gift: "gold" });
  });
});

describe("news items and their server", () => {
  const profiles = [
    { uuid: "u-1", name: "Техномагия" },
    { uuid: "u-2", name: "SkyBlock Classic" },
  ] as Profile[];
  it.each([
    ["u-2", "u-2"],
    ["техномагия", "u-1"],
    ["SKYBLOCK classic", "u-2"],
    ["u-3", null],
    ["", null],
    [undefined, null],
  ])("%s names %s", (server, uuid) => expect(newsServer(server, profiles)?.uuid ?? null).toBe(uuid));

  it("keeps items with an id and only web addresses", () => {
    const items = newsItems([{ id: 1, title: "a", url: "javascript:x" }, { title: "no id" }, null, { id: "b", url: "https://x.example/" }]);
    expect(items.map((i) => [i.id, i.url])).toEqual([
      [1, undefined],
      ["b", "https://x.example/"],
    ]);
  });
});

describe("description paragraphs", () => {
  it.each([
    ["Один\r\n\r\nДва\r\nстрока\n\n\n\nТри", ["Один", "Два\nстрока", "Три"]],
    ["\n \n  \n", []],
    ["Одна", ["Одна"]],
    [null, []],
  ])("%j", (text, want) => expect(paragraphs(text)).toEqual(want));
});

describe("full news blocks", () => {
  it("gathers consecutive list items into one list", () => {
    const blocks = readBlocks({
      blocks: [
        { k: "h", runs: [{ t: "Заголовок", b: true }] },
        { k: "li", runs: [{ t: "раз" }] },
        { k: "li", runs: [{ t: "два", href: "https://a.example/" }] },
        { k: "p", runs: [{ t: "текст" }] },
        { k: "li", runs: [{ t: "три", href: "javascript:alert(1)" }] },
      ],
    });
    const shown = groupBlocks(blocks);
    expect(shown.map((s) => s.k)).toEqual(["h", "ul", "p", "ul"]);
    expect(shown[1]).toMatchObject({ items: [[{ t: "раз" }], [{ t: "два", href: "https://a.example/" }]] });
    expect(shown[3]).toMatchObject({ items: [[{ t: "три", href: undefined }]] });
  });

  it("reads a bare list and drops what is not a block", () => {
    expect(readBlocks([{ k: "x", runs: [{ t: "a", i: true }] }, 5]).map((b) => [b.k, b.runs[0].i])).toEqual([["p", true]]);
    expect(readBlocks(null)).toEqual([]);
  });
});
