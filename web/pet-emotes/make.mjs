// Writes every emote the interface carries, one JSON module each, from the authored keys.
//   npm run emotes      (writes src/lib/pet/emote/emotes/<id>.json)
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "./lib.mjs";
import { GAITS } from "./gaits.mjs";
import { SITS } from "./sits.mjs";
import { MOVES } from "./moves.mjs";

export const SOURCES = { ...GAITS, ...SITS, ...MOVES };

/** Every record by id, in id order. */
export function emotes() {
  return Object.fromEntries(Object.keys(SOURCES).sort().map((id) => [id, build(id, ...SOURCES[id])]));
}

/** One record as text: a field a line, a track a line. */
export function format(e) {
  const tracks = Object.entries(e.tracks).map(([k, v]) => `    ${JSON.stringify(k)}: ${JSON.stringify(v)}`).join(",\n");
  const head = ["name", "desc", "loop", "begin", "end", "back", "stop"].map((k) => `  ${JSON.stringify(k)}: ${JSON.stringify(e[k])},`).join("\n");
  return `{\n${head}\n  "tracks": {\n${tracks}\n  }\n}\n`;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const out = join(dirname(fileURLToPath(import.meta.url)), "../src/lib/pet/emote/emotes");
  mkdirSync(out, { recursive: true });
  const all = emotes();
  for (const [id, e] of Object.entries(all)) writeFileSync(join(out, `${id}.json`), format(e));
  console.log(`${Object.keys(all).length} emotes written to ${out}`);
}
