// The icon set: one-colour bitmaps written as rows of "#" (set) and "." (clear), drawn in the
// current text colour as pixel SVGs.
import { svg, type Cell } from "./svg";

/** Each icon as its size ("WxH") and its rows from top to bottom, separated by " / ". */
const TABLE: Record<string, [string, string]> = {
  gear: ["11x11", "....###.... / .##.###.##. / .#########. / ..##...##.. / ###.....### / ###.....### / ###.....### / ..##...##.. / .#########. / .##.###.##. / ....###...."],
  close: ["7x7", "#.....# / .#...#. / ..#.#.. / ...#... / ..#.#.. / .#...#. / #.....#"],
  down: ["7x4", "####### / .#####. / ..###.. / ...#..."],
  left: ["3x5", "..# / .## / ### / .## / ..#"],
  right: ["3x5", "#.. / ##. / ### / ##. / #.."],
  eye: ["7x7", "....... / ..###.. / .#...#. / #..#..# / .#...#. / ..###.. / ......."],
  eyeoff: ["7x7", "#...... / .####.. / .##..#. / #..#..# / .#..##. / ..####. / ......#"],
  copy: ["7x7", "..##### / ..#...# / ###...# / #.#...# / #.##### / #...#.. / #####.."],
  out: ["7x7", "...#### / .....## / ....#.# / #..#..# / #.#.... / #...... / #####.."],
  help: ["5x7", ".###. / #...# / ...#. / ..#.. / ..#.. / ..... / ..#.."],
  back: ["7x5", "..#.... / .#..... / ####### / .#..... / ..#...."],
  check: ["7x6", "....... / ......# / .....#. / #...#.. / .#.#... / ..#...."],
  warn: ["7x7", "...#... / ..#.#.. / ..#.#.. / .#.#.#. / .#...#. / #..#..# / #######"],
  upload: ["7x7", "...#... / ..###.. / .#.#.#. / ...#... / ...#... / #.....# / #######"],
  folder: ["9x6", "###...... / ######### / #.......# / #.......# / #.......# / #########"],
  refresh: ["7x7", "..####. / .#....# / #....## / #...### / #...... / .#....# / ..####."],
  star: ["7x7", "...#... / ..###.. / ####### / .#####. / ..###.. / .##.##. / ##...##"],
  staro: ["7x7", "...#... / ..#.#.. / ###.### / .#...#. / ..#.#.. / .#.#.#. / ##...##"],
  desc: ["7x7", "#####.. / #...##. / #.##..# / #.....# / #.###.# / #.....# / #######"],
  heart: ["7x6", ".##.##. / ####### / ####### / .#####. / ..###.. / ...#..."],
  zz: ["8x6", "#####... / ...#.... / ..#.#### / .#....#. / #####.#. / .....###"],
  bang: ["2x6", "## / ## / ## / ## / .. / ##"],
  note: ["6x5", "..#### / ..#..# / ..#..# / ###.## / ###.##"],
  spiral: ["7x7", "####### / ......# / .####.# / .#..#.# / .#.##.# / .#....# / .######"],
  blush: ["9x3", "..#..#..# / .#..#..#. / #..#..#.."],
  anger: ["7x7", "##.#.## / #..#..# / ....... / ###.### / ....... / #..#..# / ##.#.##"],
  tg: ["11x11", "...#####... / .#########. / .#######.#. / ######...## / ###.....### / ##......### / ####...#### / #####.##### / .#########. / .#########. / ...#####..."],
  discord: ["11x8", "..##...##.. / .#########. / ########### / ##..###..## / ##..###..## / ########### / ####...#### / .##.....##."],
  vk: ["11x11", ".#########. / ########### / ########### / #.###.#.#.# / #.###.#..## / ##.#.##.### / ##.#.##..## / ###.###.#.# / ########### / ########### / .#########."],
  pick: ["12x11", "............ / ..#####..... / ....#####... / ......####.. / .....##.##.. / ....##...##. / ...##....##. / ..##.....#.. / .##......... / ##.......... / #..........."],
  block: ["11x11", "....###.... / ..#######.. / ########### / #.#######.# / #...###.#.# / #....#.#.## / #....##.#.# / #....#.#.## / ##...##.### / ..##.#.##.. / ....###...."],
  ask: ["11x11", ".#########. / ####...#### / ###.###.### / #######.### / ######.#### / #####.##### / ########### / #####.##### / .#########. / .##........ / ##........."],
  menu: ["9x7", "######### / ......... / ......... / ######### / ......... / ......... / #########"],
  enter: ["11x11", ".....###### / ..........# / ....#.....# / .....#....# / ......#...# / ########..# / ......#...# / .....#....# / ....#.....# / ..........# / .....######"],
  chev: ["5x3", "##### / .###. / ..#.."],
  next: ["7x7", "..###.. / ..###.. / ..###.. / ####### / .#####. / ..###.. / ...#..."],
};

/** The frames of the animated icons; frame 0 is the icon's still picture. */
const FRAMES: Record<string, string[]> = {
  pick: [
    ".#####...... / ...#####.... / .....###.... / ....##.##... / ....##..##.. / ...##....#.. / ...##....... / ..##........ / ..##........ / .##......... / ##..........",
    "............ / ......##.... / .......###.. / ........###. / .........##. / ........#.## / ......###..# / ....###....# / ..###......# / ###.......#. / #.......#..#",
  ],
};

export interface IconData {
  /** Width and height as declared. */
  w: number;
  h: number;
  rows: string[];
}

function parse(size: string, rows: string): IconData {
  const [w, h] = size.split("x").map(Number);
  return { w, h, rows: rows.split(" / ") };
}

/** The icon table by name. */
export const ICONS: Readonly<Record<string, IconData>> = Object.freeze(
  Object.fromEntries(Object.entries(TABLE).map(([name, [size, rows]]) => [name, parse(size, rows)])),
);

/** The animated icons: every frame, the still picture first. */
export const ANIM: Readonly<Record<string, string[][]>> = Object.freeze(
  Object.fromEntries(Object.entries(FRAMES).map(([name, more]) => [name, [ICONS[name].rows, ...more.map((f) => f.split(" / "))]])),
);

/** The set cells of a bitmap, row by row. */
export function rowsToCells(rows: readonly string[]): Cell[] {
  const cells: Cell[] = [];
  rows.forEach((row, y) => {
    for (let x = 0; x < row.length; x++) if (row[x] === "#") cells.push([x, y]);
  });
  return cells;
}

export function iconData(name: string): IconData {
  const data = Object.prototype.hasOwnProperty.call(ICONS, name) ? ICONS[name] : undefined;
  if (!data) throw new Error(`hv-design: no icon ${name}`);
  return data;
}

/**
 * An icon as SVG markup: `cell` logical pixels per icon pixel, with the classes "px", `cls` and
 * "i-" + name; animated icons add "ani a-" + name and one layer per frame ("f0", "f1", ...).
 */
export function icon(name: string, cell = 1, cls = "ic"): string {
  const data = iconData(name);
  const frames = ANIM[name];
  if (!frames) return svg(data.w, data.h, [[rowsToCells(data.rows), "currentColor"]], data.w * cell, data.h * cell, `${cls} i-${name}`);
  const layers = frames.map((rows, i) => [rowsToCells(rows), "currentColor", { class: `f${i}` }] as const);
  return svg(data.w, data.h, layers, data.w * cell, data.h * cell, `${cls} i-${name} ani a-${name}`);
}
