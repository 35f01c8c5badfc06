// Runes: 5x5 masks written as 25-bit hexadecimal numbers, bit 24 - i standing for cell i (column
// i mod 5, row i div 5). Names and numbers pick from the full table of runes-table.ts.
import { rng } from "./dither";
import { RUNES } from "./runes-table";
import type { Cell } from "./svg";

export { RUNES };

/** The size of the full rune table, by which a rune name picks its rune. */
export const RUNE_COUNT = 285;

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
  const n = RUNES.length;
  return maskToCells(RUNES[((index % n) + n) % n]);
}
