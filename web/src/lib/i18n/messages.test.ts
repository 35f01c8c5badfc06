import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { CATALOGUE, errorText, getLocale, hasText, loadCatalogue, plural, setLocale, translate } from "./messages";

beforeAll(() => loadCatalogue("en"));
afterEach(() => setLocale("ru"));

// Puts extra or missing texts into the catalogue for one test and takes them out again.
function withTexts(changes: { ru?: Record<string, string | null>; en?: Record<string, string | null> }, run: () => void) {
  const undo: Array<() => void> = [];
  for (const loc of ["ru", "en"] as const) {
    const map = CATALOGUE[loc] as Record<string, string>;
    for (const [key, text] of Object.entries(changes[loc] ?? {})) {
      const had = Object.prototype.hasOwnProperty.call(map, key);
      const old = map[key];
      if (text === null) delete map[key];
      else map[key] = text;
      undo.push(() => {
        if (had) map[key] = old;
        else delete map[key];
      });
    }
  }
  try {
    run();
  } finally {
    undo.reverse().forEach((fn) => fn());
  }
}

describe("looking a text up", () => {
  it("answers in the current locale and follows a switch", () => {
    expect(translate("boot.retry")).toBe("Повторить");
    setLocale("en");
    expect(translate("boot.retry")).toBe("Retry");
  });

  it("falls back to Russian for a text English lacks, and to the key when both lack it", () => {
    withTexts({ en: { "boot.retry": null } }, () => {
      setLocale("en");
      expect(translate("boot.retry")).toBe("Повторить");
      expect(hasText("boot.retry")).toBe(true);
    });
    setLocale("en");
    expect(translate("no.such.key")).toBe("no.such.key");
    expect(hasText("no.such.key")).toBe(false);
  });

  it("fills every occurrence of a placeholder, zero included", () => {
    expect(translate("boot.exited", { code: 3 })).toBe("Ядро лаунчера завершилось (код 3)");
    expect(translate("boot.exited", { code: 0 })).toBe("Ядро лаунчера завершилось (код 0)");
    withTexts({ ru: { "test.twice": "{a} и снова {a}, потом {b}" } }, () => {
      expect(translate("test.twice", { a: "раз", b: 2 })).toBe("раз и снова раз, потом 2");
    });
  });

  it.each([
    ["no parameters", undefined],
    ["an undefined value", { code: undefined }],
    ["a null value", { code: null }],
    ["another parameter only", { other: 1 }],
  ])("keeps the placeholder, never 'undefined', for %s", (_name, params) => {
    const text = translate("boot.exited", params as Record<string, unknown> | undefined);
    expect(text).toBe("Ядро лаунчера завершилось (код {code})");
    expect(text).not.toMatch(/undefined|null/);
  });

  it("inserts outside text as it is, without reading placeholders in it", () => {
    expect(translate("ram.recYou", { a: "{b}", b: "6 ГБ", total: "$& {total}" })).toBe(
      "Сборке хватает {b}–6 ГБ, у тебя $& {total}",
    );
  });
});

describe("word forms for numbers", () => {
  it.each([
    [1, "1 игрок"],
    [21, "21 игрок"],
    [101, "101 игрок"],
    [2, "2 игрока"],
    [4, "4 игрока"],
    [22, "22 игрока"],
    [0, "0 игроков"],
    [5, "5 игроков"],
    [11, "11 игроков"],
    [12, "12 игроков"],
    [14, "14 игроков"],
    [111, "111 игроков"],
    [1.5, "1.5 игрока"],
  ])("Russian: %s", (n, text) => {
    expect(translate("cat.users", { n })).toBe(text);
  });

  it.each([
    [1, "1 player"],
    [0, "0 players"],
    [2, "2 players"],
    [21, "21 players"],
  ])("English: %s", (n, text) => {
    setLocale("en");
    expect(translate("cat.users", { n })).toBe(text);
  });

  it("takes the last form when the number is missing or not a number", () => {
    expect(translate("cat.users")).toBe("{n} игроков");
    expect(translate("cat.users", { n: "many" })).toBe("many игроков");
  });

  it("picks forms for code that builds its own words", () => {
    const forms = ["игрок", "игрока", "игроков"];
    expect([1, 3, 7].map((n) => plural(n, forms))).toEqual(["игрок", "игрока", "игроков"]);
    expect(plural(3, forms, "en")).toBe("игрока");
    expect(plural(1, ["player", "players"], "en")).toBe("player");
  });
});

describe("failure codes", () => {
  it("shows a code through its error text, in the current locale", () => {
    expect(errorText("busy")).toBe("Сейчас идёт загрузка или игра");
    expect(errorText("hv.auth.bad2fa")).toBe("Неверный код");
    setLocale("en");
    expect(errorText("busy")).toBe("A download or a game is running");
    // The shell's answer for a login page offered over plain http has its own text.
    expect(errorText("login pages must use https")).toMatch(/^Login pages must use https/);
  });

  it("gives back a code without an error text unchanged", () => {
    expect(errorText("core is not connected")).toBe("core is not connected");
    expect(errorText("")).toBe("");
  });
});

describe("the current locale", () => {
  it("takes only known locales, anything else selects Russian", () => {
    setLocale("en");
    setLocale("de");
    expect(getLocale()).toBe("ru");
    setLocale("en");
    setLocale(undefined);
    expect(getLocale()).toBe("ru");
  });

  it("sets the document's language attribute", () => {
    const root = { lang: "" };
    const saved = (globalThis as { document?: unknown }).document;
    (globalThis as { document?: unknown }).document = { documentElement: root };
    try {
      setLocale("en");
      expect(root.lang).toBe("en");
      setLocale("xx");
      expect(root.lang).toBe("ru");
    } finally {
      (globalThis as { document?: unknown }).document = saved;
    }
  });
});
