// Runes: 5x5 masks written as 25-bit hexadecimal numbers, bit 24 - i standing for cell i (column
// i mod 5, row i div 5). Names and numbers pick from the full table of runes-table.ts.
import { rng } from "./dither";
import { RUNES } from "./runes-table";
import type { Cell } from "./svg";

export { RUNES };

/** The first runes of the page's rune table. */
export const FIRST_RUNES: readonly string[] = ["130fe3e", "1f87826", "1e21e3f", "7ae21d", "1fa4ea7", "1e89e97", "1f8f42f", "fae6ae"];

/** The size of the full rune table, by which a rune name picks its rune. */
export const RUNE_COUNT = 285;

let table: readonly string[] = RUNES;

/** Installs the rune table that names and numbers pick from. */
export function useRuneTable(runes: readonly string[]): void {
  if (runes.length > 0) table = runes;
}

export function runeTable(): readonly string[] {
  return table;
}

/** The set cells of a 25-bit rune mask. */
export function maskToCells(mask: string): Cell[] {
  const bits = parseInt(mask, 16);
  const cells: Cell[] = [];
  for (let i = 0; i < 25; i++) if ((bits >>> (24 - i)) & 1) cells.push([i % 5, Math.floor(i / 5)]);
  return cells;
}

/** The cells of a rune picked by number, or by name through the seeded generator. */
export function runeCells(id: number | string): Cell[] {
  const index = typeof id === "number" ? id : Math.floor(rng(`rune:${id}`)() * RUNE_COUNT);
  const n = table.length;
  return maskToCells(table[((index % n) + n) % n]);
}
