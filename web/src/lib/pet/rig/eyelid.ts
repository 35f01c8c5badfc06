// The eyelid finder: looks at the face of the skin the pet wears, finds the two painted eyes and
// paints lids over them in the face's own skin tone. The pet closes its eyes by swapping the head's
// texture for a copy of the skin with these lids drawn on; a skin without a pair of eyes it trusts
// gets no lids, and the pet then keeps its eyes open.

/** RGBA pixels, row by row (the shape of ImageData). */
export interface Pixels {
  width: number;
  height: number;
  data: Uint8ClampedArray;
}

/** Lids for the face (`inner`, at (8t, 8t)) and, when some sit on the hat layer, for it (`outer`, at (40t, 8t)). */
export interface Eyelids {
  inner: Pixels;
  outer: Pixels | null;
  /** The skin's scale (1 for a 64-pixel-wide skin). */
  t: number;
}

type RGB = [number, number, number];

const dist = (a: RGB, b: RGB) => Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
const lum = (c: RGB) => 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];

/** Hue (0..1), saturation and value of a colour. */
function hsv(c: RGB): [number, number, number] {
  const r = c[0] / 255;
  const g = c[1] / 255;
  const b = c[2] / 255;
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const d = max - min;
  let h = 0;
  if (d > 0) {
    if (max === r) h = ((g - b) / d + 6) % 6;
    else if (max === g) h = (b - r) / d + 2;
    else h = (r - g) / d + 4;
    h /= 6;
  }
  return [h, max === 0 ? 0 : d / max, max];
}

function hueGap(a: number, b: number): number {
  const d = Math.abs(a - b) * 360;
  return Math.min(d, 360 - d);
}

const blank = (a: number): Pixels => ({ width: a, height: a, data: new Uint8ClampedArray(a * a * 4) });

interface Blob {
  px: number[];
  x0: number;
  x1: number;
  y0: number;
  y1: number;
}

/**
 * One attempt on a face: `face` and `hat` are a x a RGBA pictures (a = 8t) of the face and of the
 * hat layer's face. `useHat` merges the hat layer over the face; `hatPaint` lets lids go on it.
 */
export function eyelid_try(face: Uint8ClampedArray, hat: Uint8ClampedArray, t: number, useHat: boolean, hatPaint: boolean): Eyelids | null {
  const a = 8 * t;
  const n = a * a;
  const half = a / 2;
  const S = Math.max(1, Math.floor(t / 2));

  // 1. The merged colours.
  const col: (RGB | null)[] = new Array(n).fill(null);
  const isHat = new Uint8Array(n);
  for (let i = 0; i < n; i++) {
    const o = i * 4;
    if (useHat && hat[o + 3] >= 128) {
      col[i] = [hat[o], hat[o + 1], hat[o + 2]];
      isHat[i] = 1;
    } else if (face[o + 3] >= 128) col[i] = [face[o], face[o + 1], face[o + 2]];
  }

  // 2. The skin tone: the commonest colour (to 4 bits a channel) of the lower face's cell centres.
  const centres: number[] = [];
  for (let cy = 4; cy <= 7; cy++) for (let cx = 1; cx <= 6; cx++) centres.push((cy * t + (t >> 1)) * a + cx * t + (t >> 1));
  const buckets = new Map<number, RGB[]>();
  for (const i of centres) {
    const o = i * 4;
    if (face[o + 3] < 128) continue;
    const key = ((face[o] >> 4) << 8) | ((face[o + 1] >> 4) << 4) | (face[o + 2] >> 4);
    const list = buckets.get(key) ?? [];
    list.push([face[o], face[o + 1], face[o + 2]]);
    buckets.set(key, list);
  }
  let best: RGB[] | null = null;
  for (const list of buckets.values()) if (!best || list.length > best.length) best = list;
  if (!best || best.length < 4) return null;
  const mean = (list: RGB[]): RGB => [0, 1, 2].map((k) => list.reduce((s, c) => s + c[k], 0) / list.length) as RGB;
  const f = mean(best);
  const through = centres.map((i) => col[i]).filter((c): c is RGB => c !== null && dist(c, f) <= 70);
  const p = through.length ? mean(through) : f;

  // 3. The colour tests.
  const y = lum(f);
  const hueF = hsv(f)[0];
  const white = (c: RGB) => {
    if (dist(c, f) < 60) return false;
    const [h, s, v] = hsv(c);
    return v > 0.7 && (s < 0.06 || (s < 0.14 && hueGap(h, hueF) > 40));
  };
  const feature = (c: RGB) => {
    const d = dist(c, f);
    if (d < 60) return false;
    const [h, s] = hsv(c);
    return d > 115 || lum(c) < 0.6 * y || white(c) || (s > 0.25 && hueGap(h, hueF) > 45);
  };
  const whiteAt = new Uint8Array(n);
  for (let i = 0; i < n; i++) whiteAt[i] = col[i] && white(col[i]!) ? 1 : 0;
  const nearWhite = (x: number, yy: number) => {
    for (let j = Math.max(0, yy - 1); j <= Math.min(a - 1, yy + 1); j++)
      for (let k = Math.max(0, x - 1); k <= Math.min(a - 1, x + 1); k++) if (whiteAt[j * a + k]) return true;
    return false;
  };

  // 4. The border region: hair and background reached from the top row and the side columns.
  const inA = new Uint8Array(n);
  const queue: number[] = [];
  const seed = (i: number) => {
    if (!inA[i] && col[i] && dist(col[i]!, f) >= 60) {
      inA[i] = 1;
      queue.push(i);
    }
  };
  for (let x = 0; x < a; x++) seed(x);
  for (let j = 0; j < a; j++) {
    seed(j * a);
    seed(j * a + a - 1);
  }
  while (queue.length) {
    const i = queue.pop()!;
    const x = i % a;
    const j = (i - x) / a;
    for (const [dx, dy] of [[1, 0], [-1, 0], [0, 1], [0, -1]]) {
      const nx = x + dx;
      const ny = j + dy;
      if (nx < 0 || ny < 0 || nx >= a || ny >= a) continue;
      const k = ny * a + nx;
      const c = col[k];
      if (inA[k] || !c || dist(c, f) < 60 || dist(c, col[i]!) > 30 || nearWhite(nx, ny)) continue;
      inA[k] = 1;
      queue.push(k);
    }
  }

  // 5. The candidates.
  const cand = new Uint8Array(n);
  const edge = Math.floor(t / 2);
  for (let j = 2 * t; j < 7 * t; j++)
    for (let x = edge; x <= a - edge - 1; x++) {
      if (x >= half - S && x <= half + S - 1) continue;
      const i = j * a + x;
      if (col[i] && feature(col[i]!) && !inA[i] && (hatPaint || !isHat[i])) cand[i] = 1;
    }

  // 6. The blobs, each within one half.
  const seen = new Uint8Array(n);
  const left: Blob[] = [];
  const right: Blob[] = [];
  for (let i = 0; i < n; i++) {
    if (!cand[i] || seen[i]) continue;
    const side = i % a < half;
    const b: Blob = { px: [], x0: a, x1: -1, y0: a, y1: -1 };
    const stack = [i];
    seen[i] = 1;
    while (stack.length) {
      const k = stack.pop()!;
      const x = k % a;
      const j = (k - x) / a;
      b.px.push(k);
      b.x0 = Math.min(b.x0, x);
      b.x1 = Math.max(b.x1, x);
      b.y0 = Math.min(b.y0, j);
      b.y1 = Math.max(b.y1, j);
      for (let dy = -1; dy <= 1; dy++)
        for (let dx = -1; dx <= 1; dx++) {
          const nx = x + dx;
          const ny = j + dy;
          if (nx < 0 || ny < 0 || nx >= a || ny >= a || nx < half !== side) continue;
          const m = ny * a + nx;
          if (cand[m] && !seen[m]) {
            seen[m] = 1;
            stack.push(m);
          }
        }
    }
    (side ? left : right).push(b);
  }

  // 7. The pair: mirror images of each other, level, in the upper face, with skin between them.
  const mirror = (k: number) => {
    const x = k % a;
    return k - x + (a - 1 - x);
  };
  const tooBig = (b: Blob) => b.x1 - b.x0 + 1 >= 3.5 * t || b.y1 - b.y0 + 1 >= 3 * t;
  const skinLike = (i: number) => inA[i] === 1 || (col[i] !== null && (dist(col[i]!, f) <= 60 || dist(col[i]!, p) <= 60));
  let pair: [Blob, Blob] | null = null;
  let bestScore = -Infinity;
  for (const L of left) {
    if (tooBig(L)) continue;
    const ls = new Set(L.px);
    for (const R of right) {
      if (tooBig(R)) continue;
      const rs = new Set(R.px.map(mirror));
      let both = 0;
      for (const k of rs) if (ls.has(k)) both++;
      const overlap = both / (ls.size + rs.size - both);
      const offset = Math.abs(L.y0 + L.y1 - (R.y0 + R.y1)) / 2 / t;
      const centre = (L.y0 + L.y1 + R.y0 + R.y1) / 4 / t;
      if (offset > 1 || overlap < 0.25 || centre < 3 || centre > 6.2) continue;
      const r0 = Math.max(L.y0, R.y0);
      const r1 = Math.min(L.y1, R.y1);
      const c0 = Math.max(L.x1 + 1, half - S);
      const c1 = Math.min(R.x0 - 1, half + S);
      let all = 0;
      let skin = 0;
      for (let j = r0; j <= r1; j++)
        for (let x = c0; x <= c1; x++) {
          all++;
          if (skinLike(j * a + x)) skin++;
        }
      if (all === 0 || skin < 0.6 * all) continue;
      const score = 2 * overlap + (Math.min(L.px.length, R.px.length) / (t * t)) * 0.3 - offset;
      if (score > bestScore) {
        bestScore = score;
        pair = [L, R];
      }
    }
  }
  if (!pair) return null;

  // 8. Each eye takes in the small marks right beside it.
  const grow = (eye: Blob, others: Blob[]): number[] => {
    const px = [...eye.px];
    for (const b of others) {
      if (b === eye) continue;
      const gx = Math.max(0, b.x0 - eye.x1, eye.x0 - b.x1);
      const gy = Math.max(0, b.y0 - eye.y1, eye.y0 - b.y1);
      if (gx <= t && gy <= Math.floor(t / 2) && b.y1 - b.y0 + 1 < 3 * t) px.push(...b.px);
    }
    return px;
  };
  const U = new Set<number>([...grow(pair[0], left), ...grow(pair[1], right).map(mirror)]);
  let x0 = a;
  let x1 = -1;
  let y0 = a;
  let y1 = -1;
  for (const k of U) {
    const x = k % a;
    const j = (k - x) / a;
    x0 = Math.min(x0, x);
    x1 = Math.max(x1, x);
    y0 = Math.min(y0, j);
    y1 = Math.max(y1, j);
  }

  // 9. A lower lid painted under the eyes (a band that differs from the skin below it) joins them.
  if (y1 + 2 * t < a) {
    const need = Math.max(1, ((x1 - x0 + 1) * t) / 2);
    const band = (from: number) => {
      let sum = 0;
      let count = 0;
      for (let j = from; j < from + t; j++)
        for (let x = x0; x <= x1; x++) {
          const i = j * a + x;
          if (isHat[i] || inA[i] || !col[i]) continue;
          sum += dist(col[i]!, f);
          count++;
        }
      return count >= need ? sum / count : -1;
    };
    const first = band(y1 + 1);
    const second = band(y1 + t + 1);
    if (first > 45 && second !== -1 && first - second > 15) {
      for (let j = y1 + 1; j <= y1 + t; j++) for (let x = x0; x <= x1; x++) U.add(j * a + x);
      y1 += t;
    }
  }

  // 10. Eyes too wide, too tall or reaching the middle are not trusted.
  if (x1 - x0 >= 3.5 * t || y1 - y0 >= 3 * t || x1 >= half - S) return null;

  // 11. Paint the lids, mirrored onto the right eye.
  const lowest = new Map<number, number>();
  for (const k of U) {
    const x = k % a;
    const j = (k - x) / a;
    lowest.set(x, Math.max(lowest.get(x) ?? -1, j));
  }
  const lowAt = (x: number) => {
    if (lowest.has(x)) return lowest.get(x)!;
    for (let d = 1; d < a; d++) {
      if (lowest.has(x - d)) return lowest.get(x - d)!;
      if (lowest.has(x + d)) return lowest.get(x + d)!;
    }
    return y1;
  };
  const m = Math.floor(t / 8);
  const r = Math.max(1, Math.round(t / 6));
  const lid: RGB = [Math.round(f[0]), Math.round(f[1]), Math.round(f[2])];
  const rim: RGB = [Math.round(f[0] * 0.55), Math.round(f[1] * 0.55), Math.round(f[2] * 0.55)];
  const inner = blank(a);
  let outer: Pixels | null = null;
  for (let x = Math.max(0, x0 - m); x <= Math.min(half - 1, x1 + m); x++) {
    const b = Math.min(y1 + m, lowAt(x) + m);
    for (let j = Math.max(0, y0 - m); j <= b; j++) {
      for (const X of [x, a - 1 - x]) {
        const i = j * a + X;
        if (inA[i] && !cand[i] && !cand[mirror(i)]) continue;
        if (isHat[i] && !hatPaint) continue;
        let target = inner;
        if (isHat[i]) target = outer ??= blank(a);
        const c = j > b - r ? rim : lid;
        target.data.set([c[0], c[1], c[2], 255], i * 4);
      }
    }
  }
  return { inner, outer, t };
}

/** A canvas or raw RGBA pixels of a skin in the standard layout. */
export type SkinSource = Pixels | HTMLCanvasElement;

function crop(src: SkinSource, x: number, y: number, a: number): Uint8ClampedArray {
  if ("data" in src) {
    const out = new Uint8ClampedArray(a * a * 4);
    for (let j = 0; j < a; j++) {
      const from = ((y + j) * src.width + x) * 4;
      out.set(src.data.subarray(from, from + a * 4), j * a * 4);
    }
    return out;
  }
  const ctx = src.getContext("2d", { willReadFrequently: true });
  if (!ctx) throw new Error("no 2d context");
  return ctx.getImageData(x, y, a, a).data;
}

/** Finds the eyes of a skin and paints lids for them; null when no trusted pair of eyes is found. */
export function eyelid_find(src: SkinSource): Eyelids | null {
  const t = Math.round(src.width / 64);
  if (t < 1 || src.height < 16 * t) return null;
  const a = 8 * t;
  let face: Uint8ClampedArray;
  let hat: Uint8ClampedArray;
  try {
    face = crop(src, a, a, a);
    hat = crop(src, 5 * a, a, a);
  } catch {
    // A picture from another origin cannot be read.
    return null;
  }
  return eyelid_try(face, hat, t, true, false) ?? eyelid_try(face, hat, t, false, false) ?? eyelid_try(face, hat, t, true, true);
}
