// The catalogue against two sources of its own: the product's key list and reference texts
// (reference/*.json), and the page's code that looks texts up.
import { readFileSync, readdirSync } from "node:fs";
import { join, relative } from "node:path";
import { fileURLToPath } from "node:url";
import { beforeAll, describe, expect, it } from "vitest";
import { CATALOGUE, loadCatalogue } from "./lookup";
import { catalogueStats, loadGivenTexts, loadKeyList } from "./stats";

beforeAll(() => loadCatalogue("en"));

const LOCALES = ["ru", "en"] as const;
// How many word forms a number picks from in each locale.
const FORMS = { ru: 3, en: 2 };

const list = loadKeyList();
const given = loadGivenTexts();
const listed = list.groups.flatMap((g) => g.names.map((name) => `${g.group}.${name}`));

/** Placeholder names of a text, each once, sorted. */
const placeholders = (text: string) => [...new Set([...text.matchAll(/\{(\w+)/g)].map((m) => m[1]))].sort();

describe("the key list", () => {
  it("is whole: every group holds as many keys as it says, and they add up", () => {
    for (const g of list.groups) expect(g.names.length, g.group).toBe(g.count);
    expect(listed.length).toBe(list.total);
    expect(new Set(listed).size).toBe(listed.length);
    expect(new Set(list.groups.map((g) => g.group)).size).toBe(list.groups.length);
  });

  it.each(LOCALES)("is exactly the key set of %s", (loc) => {
    const keys = Object.keys(CATALOGUE[loc]);
    expect(keys.filter((k) => !listed.includes(k))).toEqual([]);
    expect(listed.filter((k) => !keys.includes(k))).toEqual([]);
  });
});

describe("the reference texts", () => {
  it("name listed keys and known locales, each pair once", () => {
    const pairs = given.map((g) => `${g.key} ${g.locale}`);
    expect(new Set(pairs).size).toBe(pairs.length);
    expect(given.filter((g) => !listed.includes(g.key) || !(LOCALES as readonly string[]).includes(g.locale))).toEqual([]);
  });

  it("are the catalogue's texts, character for character", () => {
    const differing = given
      .filter((g) => CATALOGUE[g.locale][g.key] !== g.text)
      .map((g) => ({ ...g, catalogue: CATALOGUE[g.locale][g.key] }));
    expect(differing).toEqual([]);
  });
});

describe("every text", () => {
  const texts = LOCALES.flatMap((loc) => Object.entries(CATALOGUE[loc]).map(([key, text]) => ({ loc, key, text })));

  it("of the crash, launch and memory hints speaks of this system, not of Windows", () => {
    const hints = texts.filter((t) => /^(crash\.|fail\.hint\.|ram\.)/.test(t.key));
    expect(hints.length).toBeGreaterThan(40);
    const windowsOnly = /windows|page file|task manager|antivirus|maker's site|файл подкачки|диспетчер задач|антивирус|сайта производителя/i;
    expect(hints.filter((t) => windowsOnly.test(t.text)).map((t) => `${t.loc} ${t.key}`)).toEqual([]);
    // Memory that runs short on Linux: swap and the out-of-memory killer.
    expect(CATALOGUE.en["crash.sysmem.more"]).toMatch(/swap/);
    expect(CATALOGUE.ru["crash.sysmem.more"]).toMatch(/подкачк/);
    expect(CATALOGUE.en["ram.risk"]).toMatch(/out-of-memory killer/);
  });

  it("has something to show", () => {
    expect(texts.filter((t) => typeof t.text !== "string" || t.text.trim() === "").map((t) => `${t.loc} ${t.key}`)).toEqual(
      [],
    );
  });

  it("has the same placeholders in both locales", () => {
    const differing = Object.keys(CATALOGUE.ru)
      .filter((key) => placeholders(CATALOGUE.ru[key]).join() !== placeholders(CATALOGUE.en[key] ?? "").join())
      .map((key) => ({ key, ru: CATALOGUE.ru[key], en: CATALOGUE.en[key] }));
    expect(differing).toEqual([]);
  });

  it("writes placeholders as a name in braces, with the locale's number of word forms", () => {
    const bad = texts.filter(({ loc, text }) => {
      const open = text.split("{").length - 1;
      const tokens = [...text.matchAll(/\{\w+((?:\|[^{}|]+)*)\}/g)];
      if (tokens.length !== open || text.split("}").length - 1 !== open) return true;
      return tokens.some((m) => m[1] !== "" && m[1].split("|").length - 1 !== FORMS[loc]);
    });
    expect(bad.map((t) => `${t.loc} ${t.key}: ${t.text}`)).toEqual([]);
  });
});

// Keys that the page's code puts together at run time, by their fixed beginning: failure codes
// of the core and the shell, the shell's warning keys, the core's phase and stage names, and the
// choices, groups and stores that screens list.
const BUILT_PREFIXES = [
  "error.",
  "warning.",
  "phase.",
  "stage.",
  "flag.",
  "crash.",
  "crash.action.",
  "greet.",
  "after.",
  "notify.",
  "storage.bad.",
  "backup.reason.",
  "backup.keep.",
  "backup.store.",
  "backup.storeText.",
  "backup.back.",
  "transfer.g.",
  "transfer.err.",
  "export.g.",
  "import.g.",
];

const SRC = fileURLToPath(new URL("../..", import.meta.url));

function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const path = join(dir, e.name);
    if (e.isDirectory()) return sources(path);
    return /\.(ts|svelte)$/.test(e.name) && !/\.test\.ts$/.test(e.name) ? [path] : [];
  });
}

interface Lookup {
  file: string;
  key: string;
  built: boolean;
}

/** Every `translate` call in a source text whose key is written in it, whole or as a beginning. */
function lookupsIn(file: string, code: string): Lookup[] {
  const found: Lookup[] = [];
  for (const m of code.matchAll(/\btranslate\(\s*(?:"([^"\n]*)"|'([^'\n]*)'|`([^`]*)`)\s*([+,)])?/g)) {
    const literal = m[1] ?? m[2];
    if (literal !== undefined) {
      found.push({ file, key: literal, built: m[4] === "+" });
    } else {
      const template = m[3];
      const cut = template.indexOf("${");
      found.push({ file, key: cut < 0 ? template : template.slice(0, cut), built: cut >= 0 });
    }
  }
  return found;
}

describe("the page's code", () => {
  const lookups = sources(SRC).flatMap((path) => lookupsIn(relative(SRC, path), readFileSync(path, "utf8")));

  it("finds its lookups, whole keys and built ones", () => {
    const code = `translate("boot.retry"); translate('menu.copy', {}); translate(\`phase.\${p}\`);
      translate("stage." + s); translate(\`ds.close\`); translate(key)`;
    expect(lookupsIn("x.ts", code)).toEqual([
      { file: "x.ts", key: "boot.retry", built: false },
      { file: "x.ts", key: "menu.copy", built: false },
      { file: "x.ts", key: "phase.", built: true },
      { file: "x.ts", key: "stage.", built: true },
      { file: "x.ts", key: "ds.close", built: false },
    ]);
    expect(lookups.length).toBeGreaterThan(0);
  });

  it.each(LOCALES)("looks up only keys that %s holds", (loc) => {
    const missing = lookups.filter((l) => !l.built && !(l.key in CATALOGUE[loc]));
    expect(missing).toEqual([]);
  });

  it("builds keys only from declared beginnings, each of which leads to texts", () => {
    expect(lookups.filter((l) => l.built && !BUILT_PREFIXES.includes(l.key))).toEqual([]);
    for (const prefix of BUILT_PREFIXES) {
      expect(listed.some((k) => k.startsWith(prefix)), prefix).toBe(true);
    }
  });
});

describe("the counts", () => {
  it("split every locale's keys into reference texts and texts of our own", () => {
    const stats = catalogueStats(CATALOGUE, given);
    for (const s of stats) {
      expect(s.keys).toBe(list.total);
      expect(s.given).toBe(given.filter((g) => g.locale === s.locale).length);
      expect(s.given + s.written).toBe(s.keys);
    }
  });
});
