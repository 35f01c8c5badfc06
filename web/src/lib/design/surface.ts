// Textured surfaces: a card background of dithered dots that rise from the bottom edge, drawn at
// logical resolution for the element's size and kept in step with it.
import { bayer, grain } from "./dither";
import { paint, url } from "./paint";
import { afterFit, currentP, currentRatio } from "./pixel";
import { onTheme, role, themeGen } from "./roles";

export interface SurfaceOptions {
  /** Height of the texture's edge at the left, as a fraction of the height. */
  rise?: number;
  /** How far the edge falls towards the right. */
  creep?: number;
  /** Strength of the dots at the bottom. */
  max?: number;
  /** Colour of the ground (default: role sf-card). */
  base?: string;
  /** Colour of the dots (default: role shade-3). */
  dot?: string;
  /** The CSS property that receives the texture. */
  prop?: string;
}

/** Whether a cell of a gw x gh surface takes the dot colour. */
export function surfaceDots(gw: number, gh: number, seed: unknown, o: SurfaceOptions = {}): (x: number, y: number) => boolean {
  const rise = o.rise ?? 0.64;
  const creep = o.creep ?? 0.32;
  const max = o.max ?? 0.42;
  const g = grain(`surf:${String(seed)}`, gw, gh, 0.06, 0.09);
  return (x, y) => {
    const u = x / (gw - 1);
    const v = y / (gh - 1);
    const edge = rise - creep * u * u;
    if (v < edge - 0.08) return false;
    return ((v - edge) / (1 - edge)) * max + 0.14 * u * v * v + g(x, y) > bayer(x, y);
  };
}

interface Entry {
  seed: unknown;
  options: SurfaceOptions;
  key: string;
}

const entries = new Map<Element, Entry>();
let observer: ResizeObserver | null = null;
let pending = new Set<Element>();
let frame = 0;

function draw(el: HTMLElement, e: Entry, force = false) {
  const p = currentP();
  const gw = Math.max(4, Math.round(el.clientWidth / p));
  const gh = Math.max(4, Math.round(el.clientHeight / p));
  const key = `${gw}x${gh}@${p}/${currentRatio()}#${themeGen()}`;
  if (!force && key === e.key) return;
  e.key = key;
  const base = e.options.base ?? role("sf-card");
  const dotColour = e.options.dot ?? role("shade-3");
  const dots = surfaceDots(gw, gh, e.seed, e.options);
  const canvas = paint(gw, gh, (rect) => {
    rect(0, 0, toHex(base), gw, gh);
    for (let y = 0; y < gh; y++) for (let x = 0; x < gw; x++) if (dots(x, y)) rect(x, y, toHex(dotColour));
  });
  el.style.setProperty(e.options.prop ?? "--dtex", url(canvas));
}

/** A canvas colour ("#rrggbb" or "rgba(...)") as "#rrggbbaa". */
function toHex(colour: string): string {
  if (colour.startsWith("#")) return colour;
  const m = /rgba?\(([^)]+)\)/.exec(colour);
  if (!m) return "#000000";
  const [r, g, b, a = "1"] = m[1].split(",").map((s) => s.trim());
  const hex = (n: number) => Math.max(0, Math.min(255, Math.round(n))).toString(16).padStart(2, "0");
  return `#${hex(+r)}${hex(+g)}${hex(+b)}${hex(+a * 255)}`;
}

function flush() {
  frame = 0;
  const list = pending;
  pending = new Set();
  for (const el of list) {
    const e = entries.get(el);
    if (!e) continue;
    if (!el.isConnected) {
      entries.delete(el);
      observer?.unobserve(el);
      continue;
    }
    draw(el as HTMLElement, e);
  }
}

function queue(el: Element) {
  pending.add(el);
  if (!frame) frame = requestAnimationFrame(flush);
}

/** Gives an element its textured background in `prop` (default "--dtex") and keeps it current. */
export function surface(el: HTMLElement, seed: unknown, options: SurfaceOptions = {}): () => void {
  if (!observer) observer = new ResizeObserver((list) => list.forEach((r) => queue(r.target)));
  const known = entries.get(el);
  const e: Entry = { seed, options, key: known && known.seed === seed ? known.key : "" };
  entries.set(el, e);
  observer.observe(el);
  draw(el, e);
  return () => {
    entries.delete(el);
    observer?.unobserve(el);
  };
}

/** Repaints every surface still in the document (after a resize or a theme change). */
export function repaintSurfaces(): void {
  for (const [el, e] of [...entries]) {
    if (!el.isConnected) {
      entries.delete(el);
      observer?.unobserve(el);
      continue;
    }
    draw(el as HTMLElement, e);
  }
}

afterFit.push(repaintSurfaces);
onTheme.push(repaintSurfaces);
if (typeof window !== "undefined") window.addEventListener("resize", repaintSurfaces);
