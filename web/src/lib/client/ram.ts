// The memory slider's arithmetic: its bounds, the value it shows, key steps, typed input, the
// coloured zones under the track, the ticks and the hint below it. All amounts are in MB.
import { gb } from "../design/format";

export const RAM_MIN = 1024;
export const RAM_STEP = 512;
/** The least maximum: a computer that reports less still gets a slider with two stops. */
export const RAM_MIN_MAX = 1536;
const DEFAULT_SHOWN = 4096;

export type Range = readonly [number, number];

export interface RamInput {
  ramMb: number;
  totalRamMb: number;
  maxRamMb: number;
  safeRamMb: number;
  autoRamMb: number;
  range: Range | null;
}

const num = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);

/** The slider's numbers from a client's settings and its recommended range. */
export function ramInput(settings: Record<string, unknown>, range: Range | null): RamInput {
  return {
    ramMb: num(settings.ramMb),
    totalRamMb: num(settings.totalRamMb),
    maxRamMb: num(settings.maxRamMb),
    safeRamMb: num(settings.safeRamMb),
    autoRamMb: num(settings.autoRamMb),
    range,
  };
}

/** The maximum the computer gives (0 when unknown): the total memory, else the launcher's cap. */
export const givenMax = (r: RamInput): number => (r.totalRamMb > 0 ? r.totalRamMb : r.maxRamMb);

export function ramBounds(r: RamInput): { min: number; max: number } {
  return { min: RAM_MIN, max: Math.max(RAM_MIN_MAX, givenMax(r)) };
}

export const isAuto = (r: RamInput): boolean => r.ramMb <= 0;

export function shownValue(r: RamInput): number {
  if (r.ramMb > 0) return r.ramMb;
  if (r.autoRamMb > 0) return r.autoRamMb;
  if (r.range) return r.range[0];
  return DEFAULT_SHOWN;
}

export function clamp(v: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, v));
}

export const round512 = (v: number): number => Math.round(v / RAM_STEP) * RAM_STEP;

/** The value a key leads to from `value`, or null for a key the slider does not take. */
export function keyStep(key: string, value: number, min: number, max: number): number | null {
  const from = round512(value);
  switch (key) {
    case "ArrowRight":
    case "ArrowUp":
      return clamp(from + RAM_STEP, min, max);
    case "ArrowLeft":
    case "ArrowDown":
      return clamp(from - RAM_STEP, min, max);
    case "PageUp":
      return clamp(from + 4 * RAM_STEP, min, max);
    case "PageDown":
      return clamp(from - 4 * RAM_STEP, min, max);
    case "Home":
      return min;
    case "End":
      return max;
    default:
      return null;
  }
}

/** The value at a fraction of the track (a drag), on the 512 MB grid. */
export function valueAt(fraction: number, min: number, max: number): number {
  return clamp(round512(min + clamp(fraction, 0, 1) * (max - min)), min, max);
}

/** Typed text keeps only digits, at most five. */
export const typedDigits = (text: string): string => text.replace(/\D+/g, "").slice(0, 5);

/** A typed amount applied: the clamped value and whether clamping changed it; null for nothing typed. */
export function applyTyped(text: string, min: number, max: number): { v: number; clamped: boolean } | null {
  const digits = typedDigits(text);
  if (!digits) return null;
  const typed = Number(digits);
  const v = clamp(typed, min, max);
  return { v, clamped: v !== typed };
}

export type ZoneName = "z-low" | "z-ok" | "z-more" | "z-risk";
export interface Zone {
  name: ZoneName;
  from: number;
  to: number;
}

/** The zones as fractions of the track; empty ones are left out. */
export function ramZones(r: RamInput): Zone[] {
  const { min, max } = ramBounds(r);
  const cap = r.safeRamMb > 0 ? Math.min(r.safeRamMb, max) : max;
  const edges: Array<[ZoneName, number, number]> = [];
  if (r.range) {
    const [a, b] = r.range;
    const lowEnd = Math.min(a, cap);
    const okEnd = Math.min(b, cap);
    edges.push(["z-low", min, lowEnd], ["z-ok", lowEnd, okEnd], ["z-more", okEnd, cap]);
  } else {
    edges.push(["z-more", min, cap]);
  }
  edges.push(["z-risk", cap, max]);
  const at = (mb: number) => (clamp(mb, min, max) - min) / (max - min);
  return edges
    .map(([name, from, to]) => ({ name, from: at(from), to: at(to) }))
    .filter((z) => z.to > z.from);
}

export interface Tick {
  gb: number;
  at: number;
  last: boolean;
  end: boolean;
}

/** Ticks every k GB from the first multiple of k at or above 1 GB up to the maximum. */
export function ramTicks(r: RamInput): Tick[] {
  const { min, max } = ramBounds(r);
  const maxGb = max / 1024;
  const k = [1, 2, 4, 8, 16].find((s) => maxGb / s <= 8) ?? 32;
  const ticks: Tick[] = [];
  // k is at least 1, so its first multiple is the first tick at or above 1 GB.
  for (let g = k; g <= maxGb + 1e-9; g += k) {
    ticks.push({ gb: g, at: (g * 1024 - min) / (max - min), last: false, end: false });
  }
  const last = ticks[ticks.length - 1];
  if (last) {
    last.last = true;
    last.end = last.at > 0.9;
  }
  return ticks;
}

export interface Hint {
  key: string;
  params?: Record<string, string>;
  warn?: boolean;
}

/** An amount without its unit, for the start of a range ("4" in "4–6 ГБ"). */
const bare = (mb: number): string => gb(mb).replace(/\s\S+$/, "");

/** The line under the slider for the value shown (`value`, used only when manual). */
export function ramHint(r: RamInput, value: number): Hint | null {
  const total = gb(r.totalRamMb);
  const max = givenMax(r);
  const range = r.range;
  if (isAuto(r)) {
    const v = r.autoRamMb;
    if (v <= 0) return max > 0 ? { key: "ram.autoJava", params: { q: gb(round512(max / 4)) } } : { key: "ram.auto" };
    if (range && v < range[0]) return { key: "ram.autoShort2", params: { v: gb(v), a: gb(range[0]), total }, warn: true };
    if (range) return { key: "ram.autoIs", params: { v: gb(v), a: bare(range[0]), b: gb(range[1]), total } };
    return { key: "ram.autoIsNoRec", params: { v: gb(v), total } };
  }
  if (r.safeRamMb > 0 && value > r.safeRamMb) {
    return { key: "ram.risk", params: { keep: gb(Math.max(0, ramBounds(r).max - value)), total }, warn: true };
  }
  if (range) {
    const [a, b] = range;
    if (value < a) return { key: "ram.low", params: { a: gb(a) }, warn: true };
    if (value <= b) {
      return r.totalRamMb > 0 ? { key: "ram.recYou", params: { a: bare(a), b: gb(b), total } } : { key: "ram.rec", params: { a: bare(a), b: gb(b) } };
    }
    return { key: "ram.more", params: { a: bare(a), b: gb(b) } };
  }
  if (r.safeRamMb > 0) return { key: "ram.safe", params: { safe: gb(r.safeRamMb) } };
  if (max > 0) return { key: "ram.max", params: { max: gb(max) } };
  return null;
}

/**
 * The pack's recommended range: the settings' `recRam`, else the profile's "hv.ram" property
 * ("4096 - 8192"), else one built from the profile's memory hint.
 */
export function recommendedRange(settings: Record<string, unknown> | null, profile: Record<string, unknown> | null): Range | null {
  const rec = settings?.recRam;
  if (Array.isArray(rec) && rec.length === 2 && rec.every((n) => typeof n === "number" && Number.isFinite(n))) {
    return [rec[0] as number, rec[1] as number];
  }
  const props = profile?.properties;
  const text = props && typeof props === "object" ? (props as Record<string, unknown>)["hv.ram"] : undefined;
  const m = typeof text === "string" ? /^\s*(\d+)\s*-\s*(\d+)\s*$/.exec(text) : null;
  if (m) return [Number(m[1]), Number(m[2])];
  const ram = num(profile?.ram);
  if (ram > 0) {
    const cap = num(settings?.maxRamMb) || ram;
    return [ram, Math.min(Math.max(ram, cap), ram + 2048)];
  }
  return null;
}
