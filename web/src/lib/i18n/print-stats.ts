// Prints the catalogue's counts per locale: `npm run catalogue:stats`.
import { CATALOGUE } from "./lookup";
import { catalogueStats, loadGivenTexts, loadKeyList } from "./stats";

const list = loadKeyList();
const rows = catalogueStats(CATALOGUE, loadGivenTexts());
const cell = (v: string | number, w: number) => String(v).padStart(w);
console.log(`message catalogue: ${list.total} keys in ${list.groups.length} groups`);
console.log(`${"locale".padEnd(8)}${cell("keys", 6)}${cell("given", 8)}${cell("written", 9)}`);
for (const r of rows) console.log(`${r.locale.padEnd(8)}${cell(r.keys, 6)}${cell(r.given, 8)}${cell(r.written, 9)}`);
