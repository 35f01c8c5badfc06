// The page's modules and the imports between them, and the loops among them.
//
// A module that imports, however indirectly, a module that imports it back has no order in which
// both are ready: whichever runs first sees the other's exports undefined, and a screen that
// reaches up into the boot drags the whole page along with it. Static imports and import() both
// count, since a loader that brings a module in later still makes the two depend on each other.
// Imports of types only leave nothing in the built page and are not counted.
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import ts from "typescript";

/** The relative module names a source imports (statically or with import()), types left out. */
export function importsOf(source: string, fileName: string): string[] {
  const code = fileName.endsWith(".svelte") ? scriptsOf(source) : source;
  const file = ts.createSourceFile(fileName, code, ts.ScriptTarget.Latest, false, ts.ScriptKind.TS);
  const found: string[] = [];
  const visit = (node: ts.Node): void => {
    if (ts.isImportDeclaration(node) && ts.isStringLiteral(node.moduleSpecifier)) {
      if (!typesOnly(node.importClause)) found.push(node.moduleSpecifier.text);
    } else if (ts.isExportDeclaration(node) && node.moduleSpecifier && ts.isStringLiteral(node.moduleSpecifier)) {
      const clause = node.exportClause;
      const allTypes = node.isTypeOnly || (!!clause && ts.isNamedExports(clause) && clause.elements.length > 0 && clause.elements.every((e) => e.isTypeOnly));
      if (!allTypes) found.push(node.moduleSpecifier.text);
    } else if (ts.isCallExpression(node) && node.expression.kind === ts.SyntaxKind.ImportKeyword) {
      const [arg] = node.arguments;
      if (arg && ts.isStringLiteralLike(arg)) found.push(arg.text);
    }
    ts.forEachChild(node, visit);
  };
  visit(file);
  return found.filter((name) => name.startsWith("./") || name.startsWith("../"));
}

function typesOnly(clause: ts.ImportClause | undefined): boolean {
  if (!clause) return false; // a bare `import "./x"` runs the module
  if (clause.isTypeOnly) return true;
  if (clause.name) return false;
  const bindings = clause.namedBindings;
  return !!bindings && ts.isNamedImports(bindings) && bindings.elements.length > 0 && bindings.elements.every((e) => e.isTypeOnly);
}

/** The contents of a Svelte component's script blocks, one after the other. */
function scriptsOf(source: string): string {
  return [...source.matchAll(/<script\b[^>]*>([\s\S]*?)<\/script>/g)].map((m) => m[1]).join("\n");
}

const SOURCE = /\.(ts|svelte)$/;
const isTest = (path: string) => /\.test\.ts$/.test(path);

/** The file an import names, tried as written and then with the endings a bundler adds. */
function resolveImport(from: string, name: string): string | null {
  const base = resolve(dirname(from), name);
  for (const path of [base, `${base}.ts`, `${base}.svelte.ts`, join(base, "index.ts")])
    if (SOURCE.test(path) && existsSync(path) && statSync(path).isFile()) return path;
  return null;
}

function sourcesUnder(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return sourcesUnder(path);
    return SOURCE.test(entry.name) && !isTest(entry.name) && !entry.name.endsWith(".d.ts") ? [path] : [];
  });
}

/** Every module under `root` (its path from `root`) and the modules under `root` it imports. */
export function importGraph(root: string): Map<string, string[]> {
  const graph = new Map<string, string[]>();
  for (const path of sourcesUnder(root)) {
    const targets = importsOf(readFileSync(path, "utf8"), path)
      .map((name) => resolveImport(path, name))
      .filter((target): target is string => target !== null && !relative(root, target).startsWith(".."));
    graph.set(relative(root, path), [...new Set(targets.map((t) => relative(root, t)))]);
  }
  return graph;
}

/** A group of modules that all reach one another, and one path round it (its first module again at the end). */
export type ImportCycle = { modules: string[]; loop: string[] };

/** The groups of modules that import one another in a loop, in a stable order. */
export function importCycles(graph: ReadonlyMap<string, readonly string[]>): ImportCycle[] {
  // Tarjan's strongly connected components.
  const index = new Map<string, number>();
  const low = new Map<string, number>();
  const stack: string[] = [];
  const onStack = new Set<string>();
  const groups: string[][] = [];
  let next = 0;
  const connect = (v: string): void => {
    index.set(v, next);
    low.set(v, next++);
    stack.push(v);
    onStack.add(v);
    for (const w of graph.get(v) ?? []) {
      if (!index.has(w)) {
        connect(w);
        low.set(v, Math.min(low.get(v)!, low.get(w)!));
      } else if (onStack.has(w)) low.set(v, Math.min(low.get(v)!, index.get(w)!));
    }
    if (low.get(v) === index.get(v)) {
      const group: string[] = [];
      let w: string;
      do {
        w = stack.pop()!;
        onStack.delete(w);
        group.push(w);
      } while (w !== v);
      if (group.length > 1 || (graph.get(v) ?? []).includes(v)) groups.push(group.sort());
    }
  };
  for (const v of [...graph.keys()].sort()) if (!index.has(v)) connect(v);
  return groups.sort((a, b) => a[0].localeCompare(b[0])).map((modules) => ({ modules, loop: loopThrough(graph, modules) }));
}

/** The shortest path from the group's first module round to itself, inside the group. */
function loopThrough(graph: ReadonlyMap<string, readonly string[]>, group: readonly string[]): string[] {
  const inGroup = new Set(group);
  const start = group[0];
  const cameFrom = new Map<string, string>();
  const queue = [start];
  while (queue.length) {
    const v = queue.shift()!;
    for (const w of [...(graph.get(v) ?? [])].sort()) {
      if (!inGroup.has(w)) continue;
      if (w === start) {
        const path: string[] = [];
        for (let u = v; u !== start; u = cameFrom.get(u)!) path.unshift(u);
        return [start, ...path, start];
      }
      if (!cameFrom.has(w)) {
        cameFrom.set(w, v);
        queue.push(w);
      }
    }
  }
  return [start, start];
}
