import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { catalogueModule } from "../../../vite-catalogue";
import { en } from "./catalogue.en";
import { ru } from "./catalogue.ru";

// Runs a module text of the form `export const name = …` and gives back what it exports.
function run(module: string): Record<string, unknown> {
  const body = module.replace(/^export const (\w+) =/, "const $1 =") + `\nreturn { ${/^export const (\w+)/.exec(module)![1]} };`;
  return new Function(body)() as Record<string, unknown>;
}

describe("the catalogues as the build ships them", () => {
  it.each([
    ["ru", ru],
    ["en", en],
  ])("the %s texts come out the same, key for key", (name, texts) => {
    const source = readFileSync(new URL(`./catalogue.${name}.ts`, import.meta.url), "utf8");
    expect(run(catalogueModule(source))).toEqual({ [name]: texts });
  });

  it("keeps quotes, backslashes, line breaks and comment-like text inside the texts", () => {
    const source = [
      "export const xx = {",
      '  // a comment',
      '  "a": "«{n}» \\"q\\" \\\\ back",',
      '  "b": "two\\nlines // not a comment /* nor this */",',
      "} satisfies Record<string, string>;",
    ].join("\n");
    expect(run(catalogueModule(source))).toEqual({ xx: { a: '«{n}» "q" \\ back', b: "two\nlines // not a comment /* nor this */" } });
  });

  it.each([
    ["a member that is not a text", 'export const xx = {\n  "a": 1,\n} satisfies Record<string, string>;'],
    ["no catalogue literal", "export const xx = 3;"],
  ])("fails the build on %s", (_name, source) => {
    expect(() => catalogueModule(source)).toThrow();
  });
});
