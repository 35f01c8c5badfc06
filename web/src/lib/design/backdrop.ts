// The lit backdrop behind every screen: one canvas at logical resolution, dithered dark, lit by
// the elements that declare a light. It redraws only the boxes whose lights changed, draws at
// most about 15 frames a second while something moves, and sleeps when nothing does.
import { onBack } from "./away";
import { nextFrame, type FrameId } from "./frames";
import {
  baseField, changedBoxes, fillBox, frameLight, LEVELS, newFields, paintBox, pointLights, reach, ROLES, sameLight, shape,
  type Box, type Colour, type Fields, type Light,
} from "./backdrop-field";
import type { BackdropLook } from "./look";
import { currentP, onP } from "./pixel";
import { onTheme } from "./roles";

// The boot and sign-in screens lie opaque over the whole backdrop: a light inside them could not
// be seen, and their emblem niche keeps its own glow.
const COVERS = ".panel, .tot, .dlg-in, .rot, .news, .toast, .menu, .rc, .pg, .boot, .login";
const PET = ".pet, .pet-ui, .pet-shadow, .pet-gift, .pet-fx";
const ATTRS = ["class", "style", "data-light", "data-lc", "data-mk", "disabled", "hidden", "open", "data-intro"];
const FRAME_MS = 66;
/** The shortest gap between two drawings that follow a ribbon's steps. */
const FOLLOW_MS = 30;
const ACTIVE_MS = 700;
/** How often a reading looks for running animations, and how long one keeps the lights read. */
const ANIM_CHECK_MS = 250;
const ANIM_HOLD_MS = 200;

let layer: HTMLElement | null = null;
let canvas: HTMLCanvasElement | null = null;
let ctx: CanvasRenderingContext2D | null = null;
let kind = "none";
let live = false;
let halo = true;
let W = 0;
let H = 0;
let base: Uint8Array = new Uint8Array(0);
let fields: Fields = newFields(0);
let palette: Array<[number, number, number]> = [];
/** The whole grid's picture that boxes are painted into. */
let picture: ImageData | null = null;
let previous = new Map<string, Light>();
let activeUntil = 0;
/** Until when every frame reads the lights again; after only a ribbon's motion they are followed. */
let readUntil = 0;
let lastAnimCheck = 0;
let lastDraw = 0;
let lastRead = 0;
let raf: FrameId | null = null;
let sleep: ReturnType<typeof setTimeout> | null = null;
let observer: MutationObserver | null = null;
/** Whether the backdrop has drawn at all; until then a drawing waits for the first frame. */
let drawn = false;
let firstFrame = 0;
const keys = new WeakMap<Element, string>();
let nextKey = 0;

/** What the backdrop did, for the developer's console and the tests. */
export const shadowsDebug = { frames: 0, cells: 0, scans: 0, reads: 0 };

const on = () => kind === "shadows" && live;

function keyOf(el: Element): string {
  let k = keys.get(el);
  if (!k) keys.set(el, (k = `l${++nextKey}`));
  return k;
}

function readPalette() {
  const cs = getComputedStyle(document.documentElement);
  const probe = document.createElement("canvas").getContext("2d");
  palette = ROLES.map((r) => {
    if (!probe) return [0, 0, 0];
    probe.fillStyle = "#000";
    probe.fillStyle = cs.getPropertyValue(r).trim() || "#000";
    const hex = String(probe.fillStyle);
    const m = /^#([0-9a-f]{6})$/i.exec(hex);
    if (m) return [parseInt(m[1].slice(0, 2), 16), parseInt(m[1].slice(2, 4), 16), parseInt(m[1].slice(4, 6), 16)];
    const n = hex.match(/[\d.]+/g)?.map(Number) ?? [0, 0, 0];
    return [n[0], n[1], n[2]];
  });
}

/**
 * Paints a box of cells from the base and the current fields. The cells are written into one
 * picture of the whole grid, kept from frame to frame, and only the box is put to the canvas:
 * a picture made for every box of every frame (a moving ribbon's lights repaint a few boxes
 * fifteen times a second) left the web process growing by megabytes a minute.
 */
function put(box: Box) {
  if (!ctx || box.x1 < box.x0 || box.y1 < box.y0) return;
  const w = box.x1 - box.x0 + 1;
  const h = box.y1 - box.y0 + 1;
  if (!picture || picture.width !== W || picture.height !== H) picture = ctx.createImageData(W, H);
  // One 32-bit write a cell, in the byte order of the picture's own words.
  const cells = new Uint32Array(picture.data.buffer, picture.data.byteOffset, W * H);
  const words = packed();
  if (on()) {
    paintBox(fields, base, W, box, words, opaqueBlack, cells, W);
  } else {
    for (let y = box.y0; y <= box.y1; y++) {
      const row = y * W;
      for (let x = box.x0; x <= box.x1; x++) cells[row + x] = words[base[row + x]] ?? opaqueBlack;
    }
  }
  shadowsDebug.cells += w * h;
  ctx.putImageData(picture, 0, 0, box.x0, box.y0, w, h);
}

const littleEndian = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
const byte = new Uint8ClampedArray(1);
/** A channel as the picture stores it (rounded and clamped). */
const b8 = (v: number) => ((byte[0] = v), byte[0]);
const word = (r: number, g: number, b: number) =>
  littleEndian ? ((255 << 24) | (b8(b) << 16) | (b8(g) << 8) | b8(r)) >>> 0 : ((b8(r) << 24) | (b8(g) << 16) | (b8(b) << 8) | 255) >>> 0;
const opaqueBlack = word(0, 0, 0);
let words: Uint32Array = new Uint32Array(0);
let wordsOf: Array<[number, number, number]> | null = null;

/** The palette as picture words, made again when the palette changes. */
function packed(): Uint32Array {
  if (wordsOf !== palette) {
    wordsOf = palette;
    words = Uint32Array.from(palette, ([r, g, b]) => word(r, g, b));
  }
  return words;
}

/**
 * After a change of theme or scheme: everything is painted again only when the backdrop's own
 * colours changed; otherwise the lights are read again, as after any change of the page. A theme
 * set together with the backdrop's first drawing then costs no second drawing.
 */
function retheme() {
  if (!canvas || !drawn) return;
  const before = palette;
  readPalette();
  if (palette.length === before.length && palette.every((c, i) => c.every((v, k) => v === before[i][k]))) {
    palette = before;
    wake();
  } else {
    rebuild();
  }
}

/**
 * Rebuilds the base for the window's size and repaints everything once. The first drawing waits
 * for the page's first frame: the window is still hidden before it, and it gets its size when it
 * is shown, so a drawing made earlier (about 50 ms on the start's path) was thrown away.
 */
function rebuild() {
  if (!canvas) return;
  if (!drawn) {
    if (typeof requestAnimationFrame !== "function") drawn = true;
    else {
      if (!firstFrame)
        firstFrame = requestAnimationFrame(() => {
          firstFrame = 0;
          drawn = true;
          rebuild();
        });
      return;
    }
  }
  const P = currentP() || 1;
  W = Math.ceil(window.innerWidth / P);
  H = Math.ceil(window.innerHeight / P);
  canvas.width = W;
  canvas.height = H;
  canvas.style.width = `${W * P}px`;
  canvas.style.height = `${H * P}px`;
  base = baseField(W, H);
  fields = newFields(W * H);
  readPalette();
  const lights = on() ? readLights() : [];
  if (!on()) markNiches(litNiches, new Set());
  asRead = lights;
  previous = new Map(lights.map((l) => [l.key, l]));
  const all = { x0: 0, y0: 0, x1: W - 1, y1: H - 1 };
  fillBox(fields, W, all, lights);
  put(all);
  wake();
}

/**
 * An element's opacity as the backdrop counts it: the product of its and its ancestors' opacities,
 * times what the dissolve mask of its nearest masked ancestor (its level in `data-mk`, 0..16)
 * leaves showing.
 */
function opacityOf(el: Element): number {
  let o = 1;
  let masked = false;
  for (let e: Element | null = el; e && e !== document.body; e = e.parentElement) {
    const cs = getComputedStyle(e);
    if (cs.visibility === "hidden" || cs.display === "none") return 0;
    o *= Number(cs.opacity) || 0;
    const mk = masked ? undefined : (e as HTMLElement).dataset?.mk;
    if (mk) {
      masked = true;
      o *= 1 - Math.min(16, Math.max(0, Number(mk) || 0)) / 16;
    }
  }
  return o;
}

/** The colour letters of a light's `data-lc` ("m", "m c", "mc" ...): at most two, cyan by default. */
export function lightColours(lc: string | undefined): Colour[] {
  const letters = (lc ?? "").toLowerCase().match(/[mcrgp]/g) ?? [];
  return (letters.length ? letters.slice(0, 2) : ["c"]) as Colour[];
}

/** The lights that ride a drifting ribbon: their track and its translation when they were read. */
const riders = new Map<string, { track: HTMLElement; at: number }>();
/** The lights as last read, before any following. */
let asRead: Light[] = [];
const TRACK = ".drift > .track";

/** A ribbon track's horizontal translation in CSS pixels, from its inline transform. */
function shiftOf(track: HTMLElement): number {
  const m = /translateX\((-?[\d.]+)px\)/.exec(track.style.transform);
  return m ? Number(m[1]) : 0;
}

/** The last lights moved with their ribbons' translation since they were read, without layout. */
function followTracks(lights: Light[]): Light[] {
  if (riders.size === 0) return lights;
  const P = currentP() || 1;
  return lights.map((l) => {
    const r = riders.get(l.key);
    if (!r) return l;
    const dx = Math.round((shiftOf(r.track) - r.at) / P);
    return dx === 0 ? l : { ...l, x0: l.x0 + dx, x1: l.x1 + dx };
  });
}

/** Whether a running animation of the page moves a lit element or something holding one. */
function animatingLight(): boolean {
  if (typeof document.getAnimations !== "function") return false;
  for (const a of document.getAnimations()) {
    if (a.playState !== "running") continue;
    const t = (a.effect as KeyframeEffect | null)?.target;
    if (t && !t.closest(PET) && (t.matches("[data-light]") || t.querySelector("[data-light]"))) return true;
  }
  return false;
}

/** Every element that declares a light and is not covered, as lights in grid cells. */
function readLights(): Light[] {
  shadowsDebug.reads++;
  const now = performance.now();
  lastRead = now;
  if (now - lastAnimCheck >= ANIM_CHECK_MS) {
    lastAnimCheck = now;
    // The light moves without any change the page reports: the frames of the hold read it again,
    // and the hold lasts 200 ms past the next check, so that a long animation is followed to its end.
    if (animatingLight()) {
      const until = now + ANIM_CHECK_MS + ANIM_HOLD_MS;
      activeUntil = Math.max(activeUntil, until);
      readUntil = Math.max(readUntil, until);
    }
  }
  riders.clear();
  const before = litNiches;
  const lit = new Set<Element>();
  const P = currentP() || 1;
  const out: Light[] = [];
  const intro = document.documentElement.hasAttribute("data-intro") || document.querySelector("[data-intro]") !== null;
  for (const el of document.querySelectorAll<HTMLElement>("[data-light]")) {
    const frame = el.dataset.light === "frame";
    if ((frame ? el.parentElement?.closest(COVERS) : el.closest(COVERS)) || el.closest(PET)) continue;
    if (intro && el.closest(".stage, .foot")) continue;
    const r = el.getBoundingClientRect();
    // A light on a ribbon is kept beyond the window's sides: the ribbon brings it in by moving.
    const track = el.closest<HTMLElement>(TRACK);
    const outside = r.right < -40 * P || r.left > innerWidth + 40 * P;
    if (r.width <= 0 || r.bottom < -40 * P || r.top > innerHeight + 40 * P || (outside && !track)) continue;
    let o = opacityOf(el);
    if (o < 0.05) continue;
    const key = keyOf(el);
    const ride = (k: string) => {
      if (track) riders.set(k, { track, at: shiftOf(track) });
    };
    if (frame) {
      if ((el as HTMLButtonElement).disabled) continue;
      const cs = getComputedStyle(el);
      const level = Number(cs.getPropertyValue("--light")) || 0;
      if (!level) continue;
      const colour = (cs.getPropertyValue("--lc").trim() || "p") as Colour;
      const box = { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
      const clip = el.closest<HTMLElement>("[data-lclip]");
      if (clip) {
        const [a, b] = (clip.dataset.lclip ?? "0,0").split(",").map(Number);
        const c = clip.getBoundingClientRect();
        box.left = Math.max(box.left, c.left + (a || 0) * P);
        box.right = Math.min(box.right, c.right - (b || 0) * P);
        if (box.right - box.left < 3 * P) continue;
      }
      const l = frameLight(key, box, P, level, colour, o, halo);
      if (l) {
        ride(l.key);
        out.push(l);
      }
    } else {
      const level = Number(el.dataset.light);
      if (!(level in LEVELS)) continue;
      if (level === 3) {
        o *= Math.floor(performance.now() / 900) % 2 ? 0.85 : 1;
        const niche = el.closest(".niche");
        if (niche) lit.add(niche);
      }
      const colours = lightColours(el.dataset.lc);
      for (const l of pointLights(key, r, P, level, colours, o, halo)) {
        ride(l.key);
        out.push(l);
      }
    }
  }
  markNiches(before, lit);
  return out;
}

/** The niches whose level-3 light the backdrop draws: they carry "lit" and drop their own glow. */
let litNiches = new Set<Element>();

function markNiches(before: Set<Element>, now: Set<Element>) {
  litNiches = now;
  for (const n of before) if (!now.has(n) && n.classList.contains("lit")) n.classList.remove("lit");
  for (const n of now) if (!n.classList.contains("lit")) n.classList.add("lit");
}

/** Compares the lights with the last ones and repaints the boxes that changed. */
function draw(read = true): number {
  if (read) asRead = readLights();
  const lights = read ? asRead : followTracks(asRead);
  const now = new Map(lights.map((l) => [l.key, l]));
  const dirty: Box[] = [];
  for (const l of lights) {
    const old = previous.get(l.key);
    if (old && sameLight(old, l)) continue;
    if (old) dirty.push(...changedBoxes(old, l, W, H));
    else dirty.push(reach(l, W, H));
  }
  for (const [k, old] of previous) if (!now.has(k)) dirty.push(reach(old, W, H));
  previous = now;
  for (const box of dirty) fillBox(fields, W, box, lights);
  for (const box of dirty) put(box);
  return dirty.length;
}

/**
 * A ribbon moved its track: its lights are moved with it at once, in the same frame, so that the
 * page is painted once for the ribbon's step and the lights under it (the loop's own frames came
 * between the ribbon's steps and painted the same cards a second time). That holds while the loop
 * runs for something else too: this drawing takes the place of the loop's next one, which waits a
 * whole frame from it, and reads the lights when they are due. Answers whether it followed.
 */
function followNow(): boolean {
  if (!on() || !drawn || asleep()) return false;
  const now = performance.now();
  // With the loop asleep, steps closer than FOLLOW_MS (a drag's) leave the rest to the loop.
  if (raf === null && now - lastDraw < FOLLOW_MS) return false;
  lastDraw = now;
  shadowsDebug.frames++;
  draw(now < readUntil || now - lastRead >= 1000);
  return true;
}

function loop(t: number) {
  raf = null;
  if (asleep()) return;
  if (t - lastDraw >= FRAME_MS) {
    lastDraw = t;
    shadowsDebug.frames++;
    // Only a ribbon moved since the last change of the page: its lights are followed, not read.
    const now = performance.now();
    draw(now < readUntil || now - lastRead >= 1000);
  }
  if (performance.now() < activeUntil) {
    // The loop draws at most every FRAME_MS, so it wakes only then.
    raf = nextFrame(loop, Math.max(1, lastDraw + FRAME_MS - performance.now()));
    return;
  }
  rest();
}

const asleep = () => !on() || document.hidden || document.documentElement.hasAttribute("data-away");

/** Sleeps until the next reading: a second after the last one, or the next breath of a level-3 light. */
function rest() {
  if (sleep) clearTimeout(sleep);
  const breathing = document.querySelector('[data-light="3"]') !== null;
  const next = breathing ? 900 - (performance.now() % 900) + 5 : Math.max(0, 1000 - (performance.now() - lastRead));
  sleep = setTimeout(() => {
    sleep = null;
    if (asleep()) return;
    // The lights are read again without asking for a frame; only a change wakes the loop.
    shadowsDebug.scans++;
    // What changed is drawn. A breathing light or a light that settled is painted by this one
    // drawing; the loop wakes only when the reading found a light in motion.
    draw();
    if (performance.now() < activeUntil) wake(0, false);
    else rest();
  }, next);
}

/** Keeps the loop drawing for a while after some activity; `read`: the lights must be read again. */
function wake(ms = ACTIVE_MS, read = true) {
  const now = performance.now();
  activeUntil = Math.max(activeUntil, now + ms);
  if (read) readUntil = Math.max(readUntil, now + ms);
  if (!on() || raf !== null || !drawn) return;
  if (sleep) clearTimeout(sleep);
  sleep = null;
  raf = nextFrame(loop);
}

function watch() {
  if (observer) return;
  observer = new MutationObserver((records) => {
    let trackOnly = false;
    let other = false;
    for (const r of records) {
      const t = r.target as Element;
      if (t.closest?.(PET) || t === layer) continue;
      if (r.type === "attributes" && r.attributeName === "style" && t.matches?.(TRACK)) {
        if (t.querySelector("[data-light]")) trackOnly = true;
        continue;
      }
      if (r.type === "attributes" && (r.attributeName === "class" || r.attributeName === "style")) {
        if (!t.matches?.("[data-light]") && !t.querySelector?.("[data-light]")) continue;
      }
      other = true;
    }
    // The ribbon's lights first, in this frame; then whatever else changed wakes the loop.
    if (trackOnly && !followNow()) wake(ACTIVE_MS, false);
    if (other) wake();
  });
  observer.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ATTRS });
  const poke = () => wake();
  for (const e of ["pointermove", "pointerdown", "pointerup", "wheel", "scroll", "focusin"]) addEventListener(e, poke, { passive: true, capture: true });
  // A transition or animation counts only on a light or an element that holds one.
  const onLight = (e: Event) => {
    const t = e.target as Element | null;
    if (t?.matches?.("[data-light]") || t?.querySelector?.("[data-light]")) wake();
  };
  for (const e of ["transitionstart", "transitionend", "animationstart", "animationend"]) addEventListener(e, onLight, { passive: true, capture: true });
  addEventListener("resize", () => rebuild());
  onBack(() => wake());
  document.addEventListener("visibilitychange", () => wake());
  onP.push(() => rebuild());
  onTheme.push(retheme);
}

/** Shows the backdrop: "shadows" lit, "none" hidden, any other kind unlit. */
export function backdrop(k: string): void {
  if (typeof document === "undefined") return;
  if (!layer) {
    layer = document.createElement("div");
    layer.className = "bd";
    layer.setAttribute("aria-hidden", "true");
    layer.style.cssText = "position:fixed;inset:0;pointer-events:none;z-index:-1;overflow:hidden";
    canvas = document.createElement("canvas");
    canvas.style.cssText = "display:block;image-rendering:pixelated";
    layer.appendChild(canvas);
    document.body.prepend(layer);
    ctx = canvas.getContext("2d");
    watch();
  }
  kind = k;
  layer.dataset.bd = k;
  layer.style.display = k === "none" ? "none" : "";
  rebuild();
}

/** The light switches: `live` (lights shown and animated) and `halo`. */
export const light = {
  levels: LEVELS,
  get live() {
    return live;
  },
  set live(v: boolean) {
    const changed = v !== live;
    live = v;
    document.documentElement.setAttribute("data-light", v ? "on" : "off");
    if (layer && changed) rebuild();
  },
  get halo() {
    return halo;
  },
  set halo(v: boolean) {
    const changed = v !== halo;
    halo = v;
    if (layer && changed) rebuild();
  },
};

/** The backdrop as the look drives it: its kind and the light switches. */
export const backdropLook: BackdropLook = {
  backdrop,
  setLight(live, halo) {
    light.halo = halo;
    light.live = live;
  },
};

export const shadowsShape = shape;
