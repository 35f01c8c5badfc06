// The marks of the built-in emblems and the logo: their colours from the page's palette and their
// shapes as functions over the square [-1, 1] x [-1, 1] (v grows downwards). A shape answers 0 for
// nothing, 1 for the body, 2 and 3 for details drawn flat on top of it. The body is shaded at each
// size: lit along its upper left edges, in shadow along the lower right, dithered across.

export const PAL = {
  void: "#0B0918", night: "#120F24", deep: "#1D1838", panel: "#2A2350", hi: "#3A3170", frame: "#574A9E",
  mist: "#A9A2DD", light: "#F3EFFF", white: "#FFFFFF",
  magX: "#3A1450", magD: "#8E1F78", mag: "#D8329E", magL: "#FF7AC8", magP: "#FFB3EC",
  cyX: "#0B4F6E", cyD: "#1A6E86", cyL: "#8CF2F0", cyP: "#D6FFFF",
  goldX: "#7A4E00", goldD: "#A06F12", gold: "#FFC94D",
  redX: "#4A1424", redD: "#8E2C44", red: "#FF5B6B", green: "#5BD97E",
};

const inCircle = (u, v, cx, cy, r) => (u - cx) ** 2 + (v - cy) ** 2 <= r * r;
const inBox = (u, v, x0, y0, x1, y1) => u >= x0 && u <= x1 && v >= y0 && v <= y1;

/** A drop whose round end (radius r) is centred at (cx, cy) and whose point lies at (cx, tip). */
function inDrop(u, v, cx, cy, r, tip) {
  if (inCircle(u, v, cx, cy, r)) return true;
  if (v < tip || v > cy) return false;
  return Math.abs(u - cx) <= (r * (v - tip)) / (cy - tip);
}

/** The launcher's own mark: a magenta diamond holding a cyan "H" rune. */
function hv(u, v) {
  const d = Math.abs(u) + Math.abs(v);
  if (d > 0.95) return 0;
  if (d <= 0.62) {
    const bar = Math.abs(Math.abs(u) - 0.26) <= 0.09 && Math.abs(v) <= 0.36;
    const cross = Math.abs(u) <= 0.26 && Math.abs(v) <= 0.07;
    if (bar || cross) return 2;
  }
  return d > 0.8 ? 3 : 1;
}

/** Vorn: a crescent moon with a small star in its hollow. */
function vorn(u, v) {
  const star = (Math.abs(u - 0.42) <= 0.06 && Math.abs(v + 0.05) <= 0.22) || (Math.abs(v + 0.05) <= 0.06 && Math.abs(u - 0.42) <= 0.22);
  if (star) return 2;
  if (inCircle(u, v, -0.08, 0, 0.9) && !inCircle(u, v, 0.3, -0.12, 0.7)) return 1;
  return 0;
}

/** Kelt: a crown of three spikes on a band with a red stone. */
function kelt(u, v) {
  if (inBox(u, v, -0.85, 0.22, 0.85, 0.7)) {
    if (inCircle(u, v, 0, 0.46, 0.15)) return 2;
    return v >= 0.58 ? 3 : 1;
  }
  for (const [cx, top] of [[-0.62, -0.45], [0, -0.85], [0.62, -0.45]]) {
    if (v >= top && v <= 0.22 && Math.abs(u - cx) <= ((v - top) / (0.22 - top)) * 0.3) return 1;
    if (inCircle(u, v, cx, top - 0.05, 0.11)) return 2;
  }
  return 0;
}

/** Oszi: a drop of water with a glint. */
function oszi(u, v) {
  if (!inDrop(u, v, 0, 0.3, 0.62, -0.95)) return 0;
  if (inCircle(u, v, -0.24, 0.2, 0.12) || inBox(u, v, -0.3, -0.12, -0.2, 0.05)) return 2;
  return 1;
}

/** Druma: a flame of three tongues around a golden core. */
function druma(u, v) {
  const outer = inDrop(u, v, 0, 0.38, 0.55, -0.95) || inDrop(u, v, -0.42, 0.5, 0.38, -0.3) || inDrop(u, v, 0.42, 0.5, 0.38, -0.45);
  if (!outer) return 0;
  if (inDrop(u, v, 0, 0.5, 0.3, -0.2)) return 2;
  return 1;
}

/** Quell: a leaf on a diagonal with its vein and stem. */
function quell(u, v) {
  const a = (u - v) / Math.SQRT2; // along the leaf, lower left to upper right
  const b = (u + v) / Math.SQRT2; // across it
  if (a < -0.62 && a > -1.05 && Math.abs(b) <= 0.07) return 3; // stem
  const inLeaf = inCircle(a, b, 0, 0.55, 1.05) && inCircle(a, b, 0, -0.55, 1.05);
  if (!inLeaf) return 0;
  if (Math.abs(b) <= 0.055 && a < 0.6) return 3; // vein
  return 1;
}

/** Per code: the shape and the colours of body, light, shadow and details. */
export const MARKS = {
  hv: { shape: hv, body: PAL.mag, lit: PAL.magL, dark: PAL.magD, d2: PAL.cyL, d3: PAL.magD },
  vorn: { shape: vorn, body: PAL.mist, lit: PAL.light, dark: PAL.frame, d2: PAL.gold, d3: PAL.frame },
  kelt: { shape: kelt, body: PAL.gold, lit: PAL.light, dark: PAL.goldD, d2: PAL.red, d3: PAL.goldD },
  oszi: { shape: oszi, body: PAL.cyD, lit: PAL.cyL, dark: PAL.cyX, d2: PAL.cyP, d3: PAL.cyX },
  druma: { shape: druma, body: PAL.red, lit: PAL.magL, dark: PAL.redD, d2: PAL.gold, d3: PAL.redD },
  quell: { shape: quell, body: PAL.green, lit: PAL.cyP, dark: PAL.cyD, d2: PAL.cyP, d3: PAL.cyD },
};

/** The logo: the launcher's mark on a rounded tile with a frame. */
export const LOGO = { tile: PAL.panel, tileLit: PAL.hi, frame: PAL.frame, edge: PAL.void, mark: MARKS.hv };

export const EMBLEM_SIZES = [12, 16, 20, 24, 32, 40, 48, 64, 80, 96];
export const EMBLEM_CODES = ["hv", "vorn", "kelt", "oszi", "druma", "quell"];
export const LOGO_SIZES = [16, 24, 32, 40, 48, 56, 64, 72, 80, 96, 112, 128, 144];
