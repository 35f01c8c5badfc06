import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { importCycles, importGraph, importsOf } from "../import-graph";

describe("the page's modules", () => {
  it("import one another in one direction, with no loop among them", () => {
    const cycles = importCycles(importGraph(fileURLToPath(new URL(".", import.meta.url))));
    expect(cycles.map((c) => `${c.loop.join(" -> ")} (${c.modules.length} modules in the loop)`)).toEqual([]);
    // Parsing a few hundred modules takes seconds on a busy machine; the work is bounded.
  }, 120_000);
});

describe("the import scan", () => {
  it.each([
    ["a static import", `import { a } from "./a";`, ["./a"]],
    ["a bare import", `import "../b";`, ["../b"]],
    ["an import()", `const load = () => import("./c.svelte");`, ["./c.svelte"]],
    ["a re-export", `export { d } from "./d"; export * from "./e";`, ["./d", "./e"]],
    ["types only", `import type { T } from "./t"; import { type U, type V } from "./u"; export type { W } from "./w";`, []],
    ["a value beside a type", `import { type T, f } from "./f";`, ["./f"]],
    ["a package", `import { mount } from "svelte"; import("three");`, []],
    ["text that only looks like one", `// import { a } from "./a"\nconst s = 'import("./b")';`, []],
  ])("%s", (_name, source, names) => {
    expect(importsOf(source, "x.ts")).toEqual(names);
  });

  it("reads a component's scripts only", () => {
    const source = `<script module lang="ts">import { a } from "./a";</script>\n<script lang="ts">import B from "./B.svelte";</script>\n<p>import { c } from "./c"</p>`;
    expect(importsOf(source, "X.svelte")).toEqual(["./a", "./B.svelte"]);
  });
});

describe("the module graph", () => {
  it("finds the files a bundler would, inside the folder, tests left out", () => {
    const root = mkdtempSync(join(tmpdir(), "hv-graph-"));
    const files: Record<string, string> = {
      "lib/a.ts": `import { s } from "./s.svelte"; import "./dir"; import "../outside"; import("./V.svelte"); import "./gone";`,
      "lib/s.svelte.ts": `export const s = 1;`,
      "lib/dir/index.ts": `import { a } from "../a";`,
      "lib/V.svelte": `<script lang="ts">import { s } from "./s.svelte";</script>`,
      "lib/a.test.ts": `import "./a";`,
      "outside.ts": ``,
    };
    try {
      for (const [path, text] of Object.entries(files)) {
        mkdirSync(dirname(join(root, path)), { recursive: true });
        writeFileSync(join(root, path), text);
      }
      const graph = importGraph(join(root, "lib"));
      expect(Object.fromEntries([...graph].sort())).toEqual({
        "V.svelte": ["s.svelte.ts"],
        "a.ts": ["s.svelte.ts", join("dir", "index.ts"), "V.svelte"],
        [join("dir", "index.ts")]: ["a.ts"],
        "s.svelte.ts": [],
      });
      expect(importCycles(graph).map((c) => c.loop)).toEqual([["a.ts", join("dir", "index.ts"), "a.ts"]]);
    } finally {
      rmSync(root, { recursive: true, force: true });
    }
  });
});

describe("the loop finder", () => {
  const graph = (edges: Record<string, string[]>) => new Map(Object.entries(edges));

  it.each([
    ["no loop", { a: ["b", "c"], b: ["c"], c: [] }, []],
    ["a module importing itself", { a: ["a"] }, [{ modules: ["a"], loop: ["a", "a"] }]],
    ["two modules", { a: ["b"], b: ["a"], c: ["a"] }, [{ modules: ["a", "b"], loop: ["a", "b", "a"] }]],
    [
      "the shortest way round a larger group",
      { a: ["b", "d"], b: ["c"], c: ["a"], d: ["a"] },
      [{ modules: ["a", "b", "c", "d"], loop: ["a", "d", "a"] }],
    ],
    [
      "two groups apart",
      { a: ["b"], b: ["a", "x"], x: ["y"], y: ["x"] },
      [
        { modules: ["a", "b"], loop: ["a", "b", "a"] },
        { modules: ["x", "y"], loop: ["x", "y", "x"] },
      ],
    ],
  ])("%s", (_name, edges, cycles) => {
    expect(importCycles(graph(edges))).toEqual(cycles);
  });
});
