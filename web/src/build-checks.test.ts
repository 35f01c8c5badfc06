import { existsSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { LATER, laterInEntry, missingExports, type Required } from "../vite-required";

describe("the build's check of required code", () => {
  const chunk = (mods: Record<string, string[]>) => ({
    modules: Object.fromEntries(Object.entries(mods).map(([id, names]) => [id, { renderedExports: names }])),
  });
  const required: Required[] = [["src/lib/pet/emote/apply.ts", "emote_apply"]];

  it.each([
    ["rendered", [chunk({ "/w/web/src/lib/pet/emote/apply.ts": ["emote_apply"] })], []],
    ["in the chunk but shaken out", [chunk({ "/w/web/src/lib/pet/emote/apply.ts": [] })], ["src/lib/pet/emote/apply.ts#emote_apply"]],
    ["another export of it only", [chunk({ "/w/web/src/lib/pet/emote/apply.ts": ["emote_apply_old"] })], ["src/lib/pet/emote/apply.ts#emote_apply"]],
    ["absent", [chunk({ "/w/web/src/lib/pet/fx/items.ts": ["FOODS"] })], ["src/lib/pet/emote/apply.ts#emote_apply"]],
    ["in another chunk, a Windows path", [chunk({}), chunk({ "C:\\w\\web\\src\\lib\\pet\\emote\\apply.ts": ["emote_apply"] })], []],
    ["a module whose name only ends alike", [chunk({ "/w/web/src/lib/pet/emote/xapply.ts": ["emote_apply"] })], ["src/lib/pet/emote/apply.ts#emote_apply"]],
  ])("%s", (_name, chunks, missing) => {
    expect(missingExports(chunks, required)).toEqual(missing);
  });
});

describe("the build's check of the first screen's code", () => {
  const chunk = (isEntry: boolean, ids: string[]) => ({ isEntry, modules: Object.fromEntries(ids.map((id) => [id, { renderedExports: [] }])) });
  const later = ["src/lib/servers/page.ts", "src/lib/i18n/catalogue.en.ts"];

  it.each([
    ["only in chunks of their own", [chunk(true, ["/w/web/src/main.ts"]), chunk(false, ["/w/web/src/lib/servers/page.ts"])], []],
    ["pulled into the entry", [chunk(true, ["/w/web/src/main.ts", "/w/web/src/lib/servers/page.ts"])], ["src/lib/servers/page.ts"]],
    ["in the entry, a Windows path", [chunk(true, ["C:\\w\\web\\src\\lib\\i18n\\catalogue.en.ts"])], ["src/lib/i18n/catalogue.en.ts"]],
    ["a module whose name only ends alike", [chunk(true, ["/w/web/src/lib/xservers/page.ts"])], []],
  ])("%s", (_name, chunks, early) => {
    expect(laterInEntry(chunks, later)).toEqual(early);
  });

  it("names modules that exist", () => {
    const missing = LATER.filter((path) => !existsSync(new URL(`../${path}`, import.meta.url)));
    expect(missing).toEqual([]);
  });
});
