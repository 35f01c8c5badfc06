// Snowfall for the winter theme: flakes at one canvas pixel per logical pixel, drawn only while
// motion is allowed and the page is visible and not away.
import { cancelFrame, nextFrame, type FrameId } from "./frames";
import { pageAway, pageHidden, reduce, onMotionChange } from "./motion";
import { currentP } from "./pixel";
import { onTheme, role } from "./roles";

export interface Flake {
  x: number;
  y: number;
  speed: number;
  size: number;
  phase: number;
  alpha: number;
}

/** The slowest and the fastest fall, in canvas pixels a second. */
const SLOWEST = 6;
const FASTEST = 16;

/**
 * The snowfall's frame: as long as the fastest flake takes to fall by one canvas pixel. Every flake
 * still passes through every pixel of its way (its sway is slower still), and the canvas, which
 * lies behind the whole page, is not drawn again for frames that would show nearly the same
 * picture: at 60 frames a second the page under it was painted anew 60 times a second.
 */
export const SNOW_FRAME_MS = 1000 / FASTEST;

export function newFlake(w: number, h: number, rand: () => number, top: boolean): Flake {
  return {
    x: rand() * w,
    y: top ? -2 : rand() * h,
    speed: SLOWEST + rand() * (FASTEST - SLOWEST),
    size: rand() < 0.22 ? 2 : 1,
    phase: rand() * Math.PI * 2,
    alpha: 0.45 + rand() * 0.5,
  };
}

/** The flakes for a w x h field: one per 2,600 cells. */
export function makeFlakes(w: number, h: number, rand: () => number = Math.random): Flake[] {
  const n = Math.round((w * h) / 2600);
  return Array.from({ length: n }, () => newFlake(w, h, rand, false));
}

/** Moves the flakes by `dt` seconds (at most 0.1); a flake below the bottom starts again at the top. */
export function stepFlakes(flakes: Flake[], dt: number, w: number, h: number, rand: () => number = Math.random): void {
  const t = Math.min(0.1, Math.max(0, dt));
  for (let i = 0; i < flakes.length; i++) {
    const f = flakes[i];
    f.y += f.speed * t;
    f.phase += 0.9 * t;
    if (f.y > h + 2) flakes[i] = newFlake(w, h, rand, true);
  }
}

/** Where a flake is drawn. */
export const flakeX = (f: Flake) => Math.round(f.x + 3 * Math.sin(f.phase));

/** Runs the snowfall on a canvas; returns the function that stops it. */
export function snow(canvas: HTMLCanvasElement): () => void {
  const ctx = canvas.getContext("2d")!;
  let w = 0;
  let h = 0;
  let flakes: Flake[] = [];
  let colour = role("snow");
  let raf: FrameId | null = null;
  let last = 0;
  let stopped = false;

  const size = () => {
    const p = currentP() || 2;
    w = Math.ceil(window.innerWidth / p);
    h = Math.ceil(window.innerHeight / p);
    canvas.width = w;
    canvas.height = h;
    flakes = makeFlakes(w, h);
  };
  const may = () => !stopped && !reduce.matches && !pageHidden() && !pageAway();
  const frame = (now: number) => {
    raf = null;
    if (!may()) {
      ctx.clearRect(0, 0, w, h);
      return;
    }
    stepFlakes(flakes, last ? (now - last) / 1000 : 0, w, h);
    last = now;
    ctx.clearRect(0, 0, w, h);
    ctx.fillStyle = colour;
    for (const f of flakes) {
      ctx.globalAlpha = f.alpha;
      ctx.fillRect(flakeX(f), Math.round(f.y), f.size, f.size);
    }
    ctx.globalAlpha = 1;
    raf = nextFrame(frame, SNOW_FRAME_MS);
  };
  const wake = () => {
    if (!may()) {
      cancelFrame(raf);
      raf = null;
      ctx.clearRect(0, 0, w, h);
      return;
    }
    if (raf === null) {
      last = 0;
      raf = nextFrame(frame);
    }
  };
  const resize = () => {
    size();
    wake();
  };
  const recolour = () => {
    colour = role("snow");
  };

  size();
  window.addEventListener("resize", resize);
  window.addEventListener("hv:away", wake);
  window.addEventListener("hv:back", wake);
  document.addEventListener("visibilitychange", wake);
  const unmotion = onMotionChange(wake);
  onTheme.push(recolour);
  wake();
  return () => {
    stopped = true;
    cancelFrame(raf);
    window.removeEventListener("resize", resize);
    window.removeEventListener("hv:away", wake);
    window.removeEventListener("hv:back", wake);
    document.removeEventListener("visibilitychange", wake);
    unmotion();
    const i = onTheme.indexOf(recolour);
    if (i >= 0) onTheme.splice(i, 1);
  };
}

/** The snow cap rectangles [x, y, height] over a picture's columns. */
export function snowCaps(w: number, h: number, alpha: (x: number, y: number) => number): Array<[number, number, number]> {
  const caps: Array<[number, number, number]> = [];
  const half = Math.floor(h / 2);
  for (let x = 0; x < w; x++) {
    for (let y = 0; y < half; y++) {
      if (alpha(x, y) >= 128) {
        let height = 1;
        if ((7 * x + 3) % 5 < 2) height += 1;
        if (w >= 32 && (11 * x) % 7 === 0) height += 1;
        caps.push([x, y, height]);
        break;
      }
    }
  }
  return caps;
}

/** The caps as path data: one pixel wide, lying over the top of each column from its top pixel down. */
export function capsPath(caps: ReadonlyArray<readonly [number, number, number]>): string {
  return caps.map(([x, y, height]) => `M${x} ${y}h1v${height}h-1z`).join("");
}

const decoded = new Map<string, Promise<{ w: number; h: number; d: string }>>();

/** The snow cap of a sign picture, decoded once per address. */
export function signSnow(src: string): Promise<{ w: number; h: number; d: string }> {
  let hit = decoded.get(src);
  if (!hit) {
    hit = new Promise((resolve, reject) => {
      const img = new Image();
      img.onload = () => {
        const c = document.createElement("canvas");
        c.width = img.naturalWidth;
        c.height = img.naturalHeight;
        const ctx = c.getContext("2d")!;
        ctx.drawImage(img, 0, 0);
        const data = ctx.getImageData(0, 0, c.width, c.height).data;
        const caps = snowCaps(c.width, c.height, (x, y) => data[(y * c.width + x) * 4 + 3]);
        resolve({ w: c.width, h: c.height, d: capsPath(caps) });
      };
      img.onerror = () => reject(new Error(`hv-design: picture ${src} did not load`));
      img.src = src;
    });
    decoded.set(src, hit);
  }
  return hit;
}
