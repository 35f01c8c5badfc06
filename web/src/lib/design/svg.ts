// Pixel SVGs: cells of a small grid drawn as 1x1 squares, shown at a size in logical pixels.
import { esc } from "./format";

export type Cell = readonly [number, number];
/** Cells, their fill colour and optional extra attributes of the layer's path. */
export type Layer = readonly [readonly Cell[], string, Readonly<Record<string, string | number>>?];

/** Path data of the cells, with horizontal runs in a row joined into one rectangle. */
export function cellsPath(cells: readonly Cell[]): string {
  const seen = new Set<string>();
  const sorted = cells
    .filter(([x, y]) => {
      const key = `${x},${y}`;
      if (seen.has(key)) return false;
      seen.add(key);
      return true;
    })
    .sort((a, b) => a[1] - b[1] || a[0] - b[0]);
  let d = "";
  for (let i = 0; i < sorted.length; ) {
    const [x, y] = sorted[i];
    let n = 1;
    while (i + n < sorted.length && sorted[i + n][1] === y && sorted[i + n][0] === x + n) n++;
    d += `M${x} ${y}h${n}v1h-${n}z`;
    i += n;
  }
  return d;
}

/** The cells a path of `cellsPath` covers (for checks and tests). */
export function pathCells(d: string): Cell[] {
  const cells: Cell[] = [];
  for (const m of d.matchAll(/M(-?\d+) (-?\d+)h(\d+)v1h-?\d+z/g)) {
    const x = Number(m[1]);
    const y = Number(m[2]);
    for (let i = 0; i < Number(m[3]); i++) cells.push([x + i, y]);
  }
  return cells;
}

/**
 * An svg element as markup: classes "px" and `cls`, shown at cw x ch logical pixels (through the
 * style's --w and --h), viewBox w x h, crisp edges, hidden from assistive technology.
 */
export function svg(w: number, h: number, layers: readonly Layer[], cw = w, ch = h, cls = ""): string {
  const paths = layers
    .map(([cells, fill, attrs]) => {
      const extra = Object.entries(attrs ?? {})
        .map(([k, v]) => ` ${k.replace(/[^a-zA-Z0-9:_-]/g, "")}="${esc(String(v))}"`)
        .join("");
      return `<path fill="${esc(fill)}"${extra} d="${cellsPath(cells)}"/>`;
    })
    .join("");
  const classes = esc(`px ${cls}`.trim());
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" class="${classes}" style="--w:${cw};--h:${ch}" ` +
    `viewBox="0 0 ${w} ${h}" shape-rendering="crispEdges" aria-hidden="true" focusable="false">${paths}</svg>`
  );
}
