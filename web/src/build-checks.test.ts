import { describe, expect, it } from "vitest";
import { missingExports, type Required } from "../vite-required";

describe("the build's check of required code", () => {
  const chunk = (mods: Record<string, string[]>) => ({
    modules: Object.fromEntries(Object.entries(mods).map(([id, names]) => [id, { renderedExports: names }])),
  });
  const required: Required[] = [["src/lib/pet/emote/apply.ts", "emote_apply"]];

  it.each([
    ["rendered", [chunk({ "/w/web/src/lib/pet/emote/apply.ts": ["emote_apply"] })], []],
    ["in the chunk but shaken out", [chunk({ "/w/web/src/lib/pet/emote/apply.ts": [] })], ["src/lib/pet/emote/apply.ts#emote_apply"]],
    ["another export of it only", [chunk({ "/w/web/src/lib/pet/emote/apply.ts": ["emote_apply_pair"] })], ["src/lib/pet/emote/apply.ts#emote_apply"]],
    ["absent", [chunk({ "/w/web/src/lib/pet/fx/items.ts": ["FOODS"] })], ["src/lib/pet/emote/apply.ts#emote_apply"]],
    ["in another chunk, a Windows path", [chunk({}), chunk({ "C:\\w\\web\\src\\lib\\pet\\emote\\apply.ts": ["emote_apply"] })], []],
    ["a module whose name only ends alike", [chunk({ "/w/web/src/lib/pet/emote/xapply.ts": ["emote_apply"] })], ["src/lib/pet/emote/apply.ts#emote_apply"]],
  ])("%s", (_name, chunks, missing) => {
    expect(missingExports(chunks, required)).toEqual(missing);
  });
});
