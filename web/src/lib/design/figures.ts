// Stand-ins for a player without a skin: an 8x8 face and a small standing figure, as pixel SVGs.
import { role } from "./roles";
import { svg, type Cell, type Layer } from "./svg";

const HAIR = "#6B4A2E";
const SKIN = "#C99A72";
const EYE = "#3A5BA8";
const WHITE = "#FFFFFF";
const MOUTH = "#7A4A35";

function box(x: number, y: number, w: number, h: number): Cell[] {
  const cells: Cell[] = [];
  for (let j = 0; j < h; j++) for (let i = 0; i < w; i++) cells.push([x + i, y + j]);
  return cells;
}

function faceLayers(ox: number, oy: number, back: boolean): Layer[] {
  if (back) return [[box(ox, oy, 8, 8), HAIR]];
  return [
    [box(ox, oy, 8, 2), HAIR],
    [box(ox, oy + 2, 8, 6), SKIN],
    [[[ox + 1, oy + 4], [ox + 6, oy + 4]], WHITE],
    [[[ox + 2, oy + 4], [ox + 5, oy + 4]], EYE],
    [[[ox + 3, oy + 6], [ox + 4, oy + 6]], MOUTH],
  ];
}

/** An 8x8 face shown at `size` logical pixels. */
export function head(size: number): string {
  return svg(8, 8, faceLayers(0, 0, false), size, size, "face");
}

export interface FigureOptions {
  back?: boolean;
  slim?: boolean;
  cape?: boolean;
}

/** A 32-pixel-high standing figure, `scale` logical pixels per pixel. */
export function figure(scale: number, o: FigureOptions = {}): string {
  const arm = o.slim ? 3 : 4;
  const w = 8 + 2 * arm;
  const layers: Layer[] = [...faceLayers(arm, 0, !!o.back)];
  layers.push([box(arm, 8, 8, 12), "#2E8C8C"]);
  if (!o.back) layers.push([box(arm + 2, 8, 4, 1), "#246F70"]);
  layers.push([[...box(0, 8, arm, 8), ...box(arm + 8, 8, arm, 8)], "#246F70"]);
  layers.push([[...box(0, 16, arm, 4), ...box(arm + 8, 16, arm, 4)], SKIN]);
  layers.push([box(arm, 20, 4, 10), "#3B3F8C"]);
  layers.push([box(arm + 4, 20, 4, 10), "#33377A"]);
  layers.push([box(arm, 30, 8, 2), "#4A4A55"]);
  if (o.back && o.cape) {
    layers.push([box(arm, 8, 8, 16), role("brand-2")]);
    layers.push([box(arm + 1, 9, 6, 13), role("brand-mid")]);
    layers.push([box(arm + 3, 10, 2, 10), role("brand-3")]);
  }
  return svg(w, 32, layers, w * scale, 32 * scale, "figure");
}
