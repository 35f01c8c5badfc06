// Server looks: a colour ramp (dark, middle, light) and an emblem for every server, decided from
// its name and its profile properties. Ramps are made in OKLCH; a server without an emblem gets a
// sigil, rings around a rune seeded by its id.
import { esc } from "./format";
import { assetsDir } from "./pixel";
import { runeCells } from "./runes";
import { svg, type Cell } from "./svg";

export type Ramp = readonly [string, string, string];

export interface ServerLook {
  ramp: Ramp | null;
  em: string | null;
}

/** What a sigil or an emblem is drawn from. */
export interface CardLook {
  id: string;
  em?: string | null;
  ramp: readonly string[];
}

interface KnownRow {
  re: RegExp;
  em: string;
  ramp: Ramp;
}

/** The network's own servers, first match wins. */
export const known: readonly KnownRow[] = [
  { re: /vornhall(?!.*marrow)/i, em: "vorn", ramp: ["#2A1F8F", "#4B3BE0", "#8C80FF"] },
  { re: /keltmark|kelt ?reach/i, em: "kelt", ramp: ["#7A4E00", "#D99000", "#FFD25A"] },
  { re: /oszillon/i, em: "oszi", ramp: ["#0B4F6E", "#1690C0", "#7AD8F0"] },
  { re: /drumagh/i, em: "druma", ramp: ["#6B2E17", "#B5532B", "#E89466"] },
  { re: /greywater/i, em: "", ramp: ["#2E4560", "#4B6A88", "#93B0CC"] },
  { re: /marrow/i, em: "", ramp: ["#4A1424", "#8E2C44", "#D9708A"] },
  { re: /quiet.?elm.?lands|\bqel ?\d/i, em: "quell", ramp: ["#2C4A22", "#5F993E", "#9FD46A"] },
];

/** Ramps for the servers no row knows, by their position. */
export const spare: readonly Ramp[] = [
  ["#1F4A2E", "#2F8A52", "#7FD9A0"],
  ["#4A2F6B", "#7B4FB0", "#C2A2F0"],
  ["#5A4A12", "#A88A24", "#E8D27A"],
  ["#2A3F5C", "#3F6E9E", "#9CC2E8"],
];

const COLOUR = /^#[0-9a-f]{6}$/i;
/** Emblem codes taken from outside; anything else is drawn as the sigil. */
const CODE = /^[a-z0-9_-]{1,32}$/;
const ADDRESS = /^(https?:|data:|\.\/|\/)/i;

/** Whether an emblem value can be drawn: a picture address or a plain code. */
export function usableEmblem(em: string): boolean {
  return ADDRESS.test(em) || CODE.test(em);
}

export function serverLook(name: string | null | undefined, properties: Readonly<Record<string, unknown>> = {}, index = 0): ServerLook {
  const colourText = typeof properties["hv.color"] === "string" ? (properties["hv.color"] as string) : "";
  const colours = colourText.split(/[\s,;]+/).filter((c) => COLOUR.test(c));
  const row = known.find((r) => r.re.test(name ?? ""));
  let ramp: Ramp | null;
  if (colours.length >= 3) ramp = [colours[0], colours[1], colours[2]];
  else if (row) ramp = row.ramp;
  else if (index < 0) ramp = null;
  else ramp = spare[index % 4];
  const own = properties["hv.emblem"];
  const em = typeof own === "string" && own ? own : (row?.em ?? "");
  return { ramp, em: em || null };
}

const toByte = (v: number) => {
  const s = v <= 0.0031308 ? 12.92 * v : 1.055 * Math.pow(v, 1 / 2.4) - 0.055;
  return Math.floor(Math.min(1, Math.max(0, s)) * 255 + 0.5)
    .toString(16)
    .padStart(2, "0");
};

function labToLinear(L: number, a: number, b: number): [number, number, number] {
  const l = (L + 0.3963377774 * a + 0.2158037573 * b) ** 3;
  const m = (L - 0.1055613458 * a - 0.0638541728 * b) ** 3;
  const s = (L - 0.0894841775 * a - 1.291485548 * b) ** 3;
  return [
    4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
    -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
    -0.0041960863 * l - 0.7034186147 * m + 1.707614701 * s,
  ];
}

/** The OKLCH colour nearest to the wanted chroma that sRGB can show. */
export function oklchHex(L: number, C: number, h: number): string {
  const rad = (h * Math.PI) / 180;
  for (let c = C; c > 0.005; c *= 0.93) {
    const rgb = labToLinear(L, c * Math.cos(rad), c * Math.sin(rad));
    if (rgb.every((v) => v >= -0.001 && v <= 1.001)) return "#" + rgb.map(toByte).join("");
  }
  const grey = toByte(L ** 3);
  return `#${grey}${grey}${grey}`;
}

export function rampOf(h: number): Ramp {
  return [oklchHex(0.38, 0.11, h), oklchHex(0.6, 0.15, h), oklchHex(0.83, 0.11, h)];
}

/** The OKLab hue of a colour, in degrees from 0 to below 360. */
export function hueOf(colour: string): number {
  const lin = [1, 3, 5].map((i) => {
    const v = parseInt(colour.slice(i, i + 2), 16) / 255;
    return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
  });
  const [r, g, b] = lin;
  const l = Math.cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const m = Math.cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const s = Math.cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  const A = 1.9779984951 * l - 2.428592205 * m + 0.4505937099 * s;
  const B = 0.0259040371 * l + 0.7827717662 * m - 0.808675766 * s;
  return ((Math.atan2(B, A) * 180) / Math.PI + 360) % 360;
}

export function rune(id: number | string, scale = 1, colour = "currentColor", cls = "rune"): string {
  return svg(5, 5, [[runeCells(id), colour]], 5 * scale, 5 * scale, cls);
}

/** The midpoint circle's points of radius r about (cx, cy), added to the set as "x,y". */
export function circlePoints(set: Set<string>, cx: number, cy: number, r: number): void {
  let x = r;
  let y = 0;
  let d = 1 - r;
  while (x >= y) {
    for (const [px, py] of [
      [cx + x, cy + y], [cx - x, cy + y], [cx + x, cy - y], [cx - x, cy - y],
      [cx + y, cy + x], [cx - y, cy + x], [cx + y, cy - x], [cx - y, cy - x],
    ])
      set.add(`${px},${py}`);
    y += 1;
    if (d < 0) d += 2 * y + 1;
    else {
      x -= 1;
      d += 2 * (y - x) + 1;
    }
  }
}

const toCells = (set: Set<string>): Cell[] => [...set].map((k) => k.split(",").map(Number) as unknown as Cell);

/** A generated emblem: a ring, a dotted ring and the look's rune, on a grid that fits the size. */
export function sigil(look: CardLook, size: number): string {
  const g = [24, 20, 16, 12].find((n) => size % n === 0) ?? 24;
  const c = Math.floor((g - 1) / 2);
  const outer = new Set<string>();
  circlePoints(outer, c, c, c);
  if (g >= 20) circlePoints(outer, c, c, c - 1);
  const ring = new Set<string>();
  circlePoints(ring, c, c, g >= 20 ? c - 4 : c - 3);
  const dotted = toCells(ring).filter(([x, y]) => (x + y) % 2 === 0);
  const k = g >= 20 ? 2 : 1;
  const o = c - Math.floor((5 * k - 1) / 2);
  const pixels: Cell[] = [];
  for (const [x, y] of runeCells(look.id))
    for (let dy = 0; dy < k; dy++) for (let dx = 0; dx < k; dx++) pixels.push([o + x * k + dx, o + y * k + dy]);
  return svg(g, g, [[dotted, look.ramp[0]], [toCells(outer), look.ramp[1]], [pixels, look.ramp[2]]], size, size, "em sigil");
}

export const PICTURE_SIZES = [12, 16, 20, 24, 32, 40, 48, 64, 80, 96] as const;

/** The installed emblem service's drawing of a remote picture, or null while it has none. */
export const hooks: { emblem: ((url: string, size: number) => string | null | undefined) | null } = { emblem: null };

const img = (src: string, size: number, alt: string) =>
  `<img class="px em" style="--w:${size};--h:${size}" src="${esc(src)}" alt="${esc(alt)}" draggable="false">`;

/** The picture size drawn for an emblem code at a size. */
export function pictureSize(size: number): number {
  if ((PICTURE_SIZES as readonly number[]).includes(size)) return size;
  return [...PICTURE_SIZES].reverse().find((p) => size % p === 0) ?? 48;
}

/** The look's emblem as HTML: the launcher's own, a picture, a built-in code or the sigil. */
export function emblem(look: CardLook | null | undefined, size: number): string {
  if (!look) {
    const s = (PICTURE_SIZES as readonly number[]).includes(size) ? size : 48;
    return img(`${assetsDir()}/em/em${s}-hv.png`, size, "HALVOREN");
  }
  const em = look.em;
  if (!em || !usableEmblem(em)) return sigil(look, size);
  if (/^https:/i.test(em)) {
    const drawn = hooks.emblem?.(em, size);
    return typeof drawn === "string" ? drawn : sigil(look, size);
  }
  if (ADDRESS.test(em)) return img(em, size, "");
  return img(`${assetsDir()}/em/em${pictureSize(size)}-${em}.png`, size, "");
}
