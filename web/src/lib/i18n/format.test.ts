import { afterEach, beforeAll, describe, expect, it } from "vitest";
import {
  formatDate,
  formatEta,
  formatMemory,
  formatSize,
  formatSpeed,
  rankStyle,
  rankTerm,
  rankText,
  loadCatalogue,
  setLocale,
  toMb,
  wipeText,
} from "./messages";

beforeAll(() => loadCatalogue("en"));
afterEach(() => setLocale("ru"));

const MB = 1_048_576;
// Local times, so that the cases hold in any time zone.
const NOW = new Date(2025, 5, 1, 12, 0).getTime();
const inDays = (days: number) => (NOW + days * 86_400_000) / 1000;

describe("dates", () => {
  const nov14 = new Date(2023, 10, 14, 12, 0).getTime();

  it.each([
    ["seconds since 1970", nov14 / 1000, "14 ноября 2023", "November 14, 2023"],
    ["milliseconds since 1970", nov14, "14 ноября 2023", "November 14, 2023"],
    ["a bare day, read at local midnight", "2025-03-05", "5 марта", "March 5"],
    ["a date and time with a space", "2024-12-31 23:59:00", "31 декабря 2024", "December 31, 2024"],
    ["a date object", new Date(2025, 0, 9), "9 января", "January 9"],
  ])("%s: day and month, the year only when it is not this one", (_name, value, ru, en) => {
    expect(formatDate(value, NOW)).toBe(ru);
    setLocale("en");
    expect(formatDate(value, NOW)).toBe(en);
  });

  it("gives nothing for nothing and an unreadable value back as it is", () => {
    expect([null, undefined, ""].map((v) => formatDate(v, NOW))).toEqual(["", "", ""]);
    expect(formatDate("скоро", NOW)).toBe("скоро");
    expect(formatDate(Number.NaN, NOW)).toBe("NaN");
  });
});

describe("rank terms", () => {
  it.each([
    [-1, "", ""],
    [0, "", ""],
    [30 / 1440, "1 ч.", "1 h"],
    [2 / 24, "2 ч.", "2 h"],
    [1, "24 ч.", "24 h"],
    [1.5, "1 дн.", "1 d"],
    [30, "30 дн.", "30 d"],
    [45, "1 мес.", "1 mo"],
    [365, "12 мес.", "12 mo"],
    [400, "1 г.", "1 y"],
    [1825, "5 г.", "5 y"],
    [1826, "навсегда", "forever"],
  ])("%s days left", (days, ru, en) => {
    expect(rankTerm(inDays(days), NOW)).toBe(ru);
    setLocale("en");
    expect(rankTerm(inDays(days), NOW)).toBe(en);
  });

  it("gives no term without an end", () => {
    expect([null, undefined, "", "soon"].map((end) => rankTerm(end, NOW))).toEqual(["", "", "", ""]);
  });

  it("puts the term after the rank in parentheses", () => {
    expect(rankText({ rank: "VIP", rankEnd: inDays(45) }, NOW)).toBe("VIP (1 мес.)");
    expect(rankText({ rank: "VIP", rankEnd: inDays(-3) }, NOW)).toBe("VIP");
    expect(rankText({ rank: "Игрок" }, NOW)).toBe("Игрок");
    expect(rankText({ rankEnd: inDays(45) }, NOW)).toBe("");
    expect(rankText(null, NOW)).toBe("");
  });
});

describe("rank badge style", () => {
  it.each([
    ["#FFFFFF", "var(--tx-on)"],
    ["#000000", "var(--tx-strong)"],
    ["#ffc94d", "var(--tx-on)"],
    ["linear-gradient(90deg, #ffffff 0%, #000000 100%)", "var(--tx-on)"],
    ["linear-gradient(90deg, #ffffff, #000000, #000000, #000000)", "var(--tx-strong)"],
    ["gold", "var(--tx-strong)"],
  ])("%s", (css, colour) => {
    expect(rankStyle(css)).toBe(`background:${css};color:${colour}`);
  });

  it.each(["#fff;position:fixed", "url(//x.example/a.png)", "red</style>", "", "  ", null, 7])(
    "refuses %s",
    (css) => {
      expect(rankStyle(css)).toBe("");
    },
  );
});

describe("wipe dates", () => {
  it.each([
    ["2025-06-04", { text: "вайп через 3 дн.", soon: true }, "wipe in 3 days"],
    ["2025-07-01", { text: "вайп через 30 дн.", soon: true }, "wipe in 30 days"],
    ["2025-07-02", { text: "вайп через 31 дн.", soon: false }, "wipe in 31 days"],
    ["2025-06-01", { text: "вайп был 1 июня", soon: false }, "wiped on June 1"],
    ["2024-05-20 10:00", { text: "вайп был 20 мая 2024", soon: false }, "wiped on May 20, 2024"],
  ])("%s", (date, ru, en) => {
    expect(wipeText(date, NOW)).toEqual(ru);
    setLocale("en");
    expect(wipeText(date, NOW)?.text).toBe(en);
  });

  it("reads nothing from an unreadable date", () => {
    expect(wipeText("когда-нибудь", NOW)).toBeNull();
    expect(wipeText(null, NOW)).toBeNull();
  });
});

describe("sizes, speeds and remaining times", () => {
  it.each([
    [1000 * MB, "1,0 ГБ", "1.0 GB"],
    [1536 * MB, "1,5 ГБ", "1.5 GB"],
    [999 * MB, "999 МБ", "999 MB"],
    [5.4 * MB, "5 МБ", "5 MB"],
    [100, "1 МБ", "1 MB"],
    [0, "1 МБ", "1 MB"],
  ])("size of %s bytes", (bytes, ru, en) => {
    expect(formatSize(bytes)).toBe(ru);
    setLocale("en");
    expect(formatSize(bytes)).toBe(en);
  });

  it("counts MB of 1,048,576 bytes", () => {
    expect([0, 524_287, 524_288, MB, 1000 * 1000 * 1000].map(toMb)).toEqual([0, 0, 1, 1, 954]);
  });

  it("writes speeds with one decimal", () => {
    expect(formatSpeed(2.5 * MB)).toBe("2,5 МБ/с");
    expect(formatSpeed(0)).toBe("0,0 МБ/с");
    setLocale("en");
    expect(formatSpeed(12.34 * MB)).toBe("12.3 MB/s");
  });

  it.each([
    [100 * MB, 0, "", ""],
    [100 * MB, -5, "", ""],
    [0.5, 1, "1 с", "1 s"],
    [59 * MB, MB, "59 с", "59 s"],
    [60 * MB, MB, "1 мин", "1 min"],
    [61 * MB, MB, "2 мин", "2 min"],
  ])("%s bytes at %s per second", (left, speed, ru, en) => {
    expect(formatEta(left, speed)).toBe(ru);
    setLocale("en");
    expect(formatEta(left, speed)).toBe(en);
  });

  it("writes memory in МБ and ГБ with a decimal comma whatever the locale", () => {
    for (const code of ["ru", "en"]) {
      setLocale(code);
      expect([1536, 4096, 1000, 700].map(formatMemory)).toEqual(["1,5 ГБ", "4 ГБ", "1000 МБ", "700 МБ"]);
    }
  });
});
