// The easing curves a keyframe may name. A name is "EASE", a mode word ("IN", "OUT", "INOUT" or
// none, which means out) and a family; "CONSTANT" steps; anything else is linear.

/** The falling half of a bouncing ball, 0..1 -> 0..1. */
export function bounce_out(n: number): number {
  const k = 7.5625;
  const d = 2.75;
  if (n < 1 / d) return k * n * n;
  if (n < 2 / d) return k * (n -= 1.5 / d) * n + 0.75;
  if (n < 2.5 / d) return k * (n -= 2.25 / d) * n + 0.9375;
  return k * (n -= 2.625 / d) * n + 0.984375;
}

type Curve = (x: number) => number;

/** The in-curve of each family. */
const FAMILIES: Record<string, Curve> = {
  SINE: (x) => 1 - Math.cos((x * Math.PI) / 2),
  QUAD: (x) => x * x,
  CUBIC: (x) => x * x * x,
  QUART: (x) => x * x * x * x,
  QUINT: (x) => x * x * x * x * x,
  EXPO: (x) => (x === 0 ? 0 : 2 ** (10 * x - 10)),
  CIRC: (x) => 1 - Math.sqrt(1 - x * x),
  BACK: (x) => 2.70158 * x * x * x - 1.70158 * x * x,
  ELASTIC: (x) => (x === 0 || x === 1 ? x : -(2 ** (10 * x - 10)) * Math.sin(((10 * x - 10.75) * 2 * Math.PI) / 3)),
  BOUNCE: (x) => 1 - bounce_out(1 - x),
};

const identity: Curve = (x) => x;
const enum Mode {
  In,
  Out,
  InOut,
}

/** Parsed names, so that a frame's evaluation does no string work after the first sight. */
const parsed = new Map<string, { f: Curve; mode: Mode } | "constant" | "linear">();

function parse(name: string) {
  const upper = name.toUpperCase();
  if (upper === "CONSTANT") return "constant" as const;
  if (!upper.startsWith("EASE")) return "linear" as const;
  let rest = upper.slice(4);
  let mode = Mode.Out;
  if (rest.startsWith("INOUT")) {
    mode = Mode.InOut;
    rest = rest.slice(5);
  } else if (rest.startsWith("IN")) {
    mode = Mode.In;
    rest = rest.slice(2);
  } else if (rest.startsWith("OUT")) {
    rest = rest.slice(3);
  }
  return { f: FAMILIES[rest] ?? identity, mode };
}

/** The eased fraction for x in 0..1 under the named curve (missing name: linear). */
export function ease(name: string | undefined | null, x: number): number {
  const key = name ?? "LINEAR";
  let p = parsed.get(key);
  if (p === undefined) {
    p = parse(key);
    parsed.set(key, p);
  }
  if (p === "constant") return 0;
  if (p === "linear") return x;
  const f = p.f;
  switch (p.mode) {
    case Mode.In:
      return f(x);
    case Mode.Out:
      return 1 - f(1 - x);
    default:
      return x < 0.5 ? f(2 * x) / 2 : 1 - f(2 - 2 * x) / 2;
  }
}
