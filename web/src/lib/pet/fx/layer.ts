// The particle layer: two transparent canvases over the window, one behind the pet's figure and
// one in front of it, with the particles and the running action's scene drawing. The canvases
// are window-sized only while something is drawn, and shrink to 1 x 1 soon after.
import type { BurstOptions, FxLayer, Particle, ParticleKind, SceneDraw } from "../types";
import { pet_picture, range } from "./pictures";
import { tintedParticle } from "./props";

/** Particles beyond this many are not added. */
export const MAX_PARTICLES = 400;
/** Idle time after which the canvases give their memory back. */
export const SHRINK_AFTER_MS = 1200;

export interface FxLayerOptions {
  /** Milliseconds of a monotonic clock. */
  now?: () => number;
  random?: () => number;
  /** Makes a canvas element for the layer. */
  canvas?: () => HTMLCanvasElement;
  /** The window's size in CSS pixels and its device pixel ratio. */
  view?: () => { w: number; h: number; dpr: number };
  /** Puts the two canvases into the page (default: both appended to the parent, back first). */
  place?: (back: HTMLCanvasElement, front: HTMLCanvasElement) => void;
}

type NewParticle = Partial<Particle> & { kind: ParticleKind; x: number; y: number };

const dead = (p: Particle) => p.age >= p.life;
const alive = (p: Particle) => p.age < p.life;

const DEFAULTS = { vx: 0, vy: 0, g: 0, drag: 0, age: 0, life: 1, size: 8, front: true, color: "#ffffff" };

// The particles' picture names, made once: they are asked for every particle of every frame.
const GENERIC = range("particle_generic_", 8);
const EXPLOSION = range("particle_explosion_", 16);
const SPELL = range("particle_spell_", 7);
const PLAIN: Partial<Record<ParticleKind, string>> = { glint: "particle_glint", heart: "particle_heart", angry: "particle_angry" };

/** The picture a particle shows at the fraction r of its life, or null for a plain square. */
export function particlePicture(p: Particle, r: number): CanvasImageSource | null {
  switch (p.kind) {
    case "poof":
    case "portal":
    case "dust":
    case "flame":
      return tintedParticle(GENERIC[7 - Math.min(7, Math.floor(8 * r))], p.color);
    case "explosion":
      return tintedParticle(EXPLOSION[Math.min(15, Math.floor(16 * r))], p.color);
    case "spell":
      return tintedParticle(SPELL[r < 1 / 3 ? 6 : r < 2 / 3 ? 3 : 0], p.color);
    case "note":
      return tintedParticle("particle_note", p.color);
    case "glint":
    case "heart":
    case "angry":
      return pet_picture(PLAIN[p.kind]!);
    default:
      return null;
  }
}

/** Draws one particle in CSS pixels at the unit u. */
export function drawParticle(x: CanvasRenderingContext2D, p: Particle, u: number): void {
  const r = Math.max(0, Math.min(1, p.age / p.life));
  const d = p.size * u * 0.5;
  const fade = p.kind === "heart" || p.kind === "note" || p.kind === "angry" ? Math.min(1, 3 * (1 - r)) : 1;
  x.globalAlpha = fade;
  if (p.crop) {
    x.drawImage(p.crop.img, p.crop.sx, p.crop.sy, 3, 3, Math.round(p.x - d / 2), Math.round(p.y - d / 2), d, d);
  } else {
    const pic = particlePicture(p, r);
    if (pic) x.drawImage(pic, Math.round(p.x - d / 2), Math.round(p.y - d / 2), d, d);
    else {
      const side = Math.max(2, d * (p.kind === "crumb" || p.kind === "drop" ? 1 : 0.5) * (1 - r / 2));
      x.fillStyle = p.color;
      x.fillRect(Math.round(p.x - side / 2), Math.round(p.y - side / 2), side, side);
    }
  }
  x.globalAlpha = 1;
}

export function makeFxLayer(parent: HTMLElement, o: FxLayerOptions = {}): FxLayer {
  const now = o.now ?? (() => performance.now());
  const random = o.random ?? Math.random;
  const doc = parent.ownerDocument;
  const makeCanvas = o.canvas ?? (() => doc.createElement("canvas"));
  const view =
    o.view ??
    (() => {
      const win = doc.defaultView;
      return { w: win?.innerWidth ?? 1, h: win?.innerHeight ?? 1, dpr: win?.devicePixelRatio || 1 };
    });

  const back = makeCanvas();
  const front = makeCanvas();
  back.className = "pet-fx";
  front.className = "pet-fx front";
  for (const c of [back, front]) {
    c.setAttribute("aria-hidden", "true");
    c.width = 1;
    c.height = 1;
  }
  if (o.place) o.place(back, front);
  else {
    parent.appendChild(back);
    parent.appendChild(front);
  }
  const bx = back.getContext("2d")!;
  const fx = front.getContext("2d")!;

  let list: Particle[] = [];
  let full = false;
  let drawn = false;
  let lastBusy = -Infinity;
  let dpr = 1;

  const fit = () => {
    const v = view();
    dpr = v.dpr > 0 ? v.dpr : 1;
    const w = Math.max(1, Math.round(v.w * dpr));
    const h = Math.max(1, Math.round(v.h * dpr));
    for (const c of [back, front]) {
      if (c.width !== w) c.width = w;
      if (c.height !== h) c.height = h;
    }
    full = true;
  };
  const clear = (x: CanvasRenderingContext2D, c: HTMLCanvasElement) => {
    x.setTransform(1, 0, 0, 1, 0, 0);
    x.clearRect(0, 0, c.width, c.height);
  };
  /** A busy frame's start on one canvas: cleared, in CSS pixels, smoothing off. */
  const start = (x: CanvasRenderingContext2D, c: HTMLCanvasElement) => {
    clear(x, c);
    x.setTransform(dpr, 0, 0, dpr, 0, 0);
    x.imageSmoothingEnabled = false;
    x.globalAlpha = 1;
  };

  const layer: FxLayer = {
    draw: null as SceneDraw | null,
    get busy() {
      return list.length > 0 || layer.draw !== null;
    },
    add(p: NewParticle) {
      if (list.length > MAX_PARTICLES) return;
      const q = { ...DEFAULTS } as Particle;
      for (const [k, v] of Object.entries(p)) if (v !== undefined) (q as unknown as Record<string, unknown>)[k] = v;
      list.push(q);
    },
    burst(kind: ParticleKind, x: number, y: number, n: number, b: BurstOptions = {}) {
      const speed = b.speed ?? 60;
      const spread = b.spread ?? 6;
      for (let i = 0; i < n; i++) {
        const a = random() * Math.PI * 2;
        const v = speed * (0.4 + 0.8 * random());
        layer.add({
          kind,
          x: x + (random() * 2 - 1) * spread,
          y: y + (random() * 2 - 1) * spread,
          vx: Math.cos(a) * v,
          vy: Math.sin(a) * v - (b.up ?? 0),
          life: (b.life ?? 0.8) * (0.7 + 0.6 * random()),
          color: b.color,
          size: b.size,
          drag: b.drag,
          front: b.front,
          g: b.g,
        });
      }
    },
    step(dt: number) {
      for (const p of list) {
        p.age += dt;
        p.vy += p.g * dt;
        if (p.drag) {
          const k = Math.exp(-p.drag * dt);
          p.vx *= k;
          p.vy *= k;
        }
        p.x += p.vx * dt;
        p.y += p.vy * dt;
      }
      if (list.some(dead)) list = list.filter(alive);
    },
    render(u: number) {
      const t = now();
      if (!layer.busy) {
        if (drawn) {
          clear(bx, back);
          clear(fx, front);
          drawn = false;
        }
        if (full && t - lastBusy > SHRINK_AFTER_MS) {
          for (const c of [back, front]) c.width = c.height = 1;
          full = false;
        }
        return;
      }
      lastBusy = t;
      if (!full) fit();
      start(bx, back);
      start(fx, front);
      if (layer.draw) {
        bx.save();
        fx.save();
        try {
          layer.draw(bx, fx);
        } finally {
          // A scene drawing's own state never leaks into the particles or the next frame.
          bx.restore();
          fx.restore();
        }
      }
      for (const p of list) drawParticle(p.front ? fx : bx, p, u);
      drawn = true;
    },
    resize() {
      if (full) fit();
    },
    dispose() {
      list = [];
      layer.draw = null;
      for (const c of [back, front]) {
        c.width = c.height = 1;
        c.remove();
      }
      full = false;
      drawn = false;
    },
  };
  return layer;
}
