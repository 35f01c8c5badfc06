// The pet's figure on its canvas: a skin viewer with the pet's own camera, rendered only when the
// pet draws a frame, wearing the mascot's or the player's skin, with lids for its eyes.
import { CanvasTexture, type Texture } from "three";
import { SkinViewer } from "skinview3d";
import { app } from "../../app.svelte";
import { giveBack, watchContext } from "../../design/gl";
import { currentP, onP } from "../../design/pixel";
import { skinPNG } from "../../design/skin-art";
import { themeState } from "../../design/theme";
import { eyelid_find, type Eyelids, type Pixels } from "./eyelid";
import { FIG_H, FIG_W, PetFigure, type FigureDeps, type FigureLook, type PetElements } from "./figure-core";
import { followCape } from "./cape";
import { DrawGate } from "./gate";
import { seasonSource } from "./season";
import type { PetState } from "../types";

export const MASCOT_SKIN = "pet-mc/mascot.png";

export interface FigureOptions extends FigureDeps {
  /** The mascot (its own skin, no cape) rather than the player's pet. */
  mascot?: boolean;
  els?: PetElements;
  /** The page's clock in ms (the blink schedule's start). */
  now?: () => number;
}

/** The figure as the page has it: the viewer behind it, and disposing both. */
export type Figure = PetFigure & { readonly viewer: SkinViewer };

const storeSeason = () => ({ season: app.launcher.season !== false, theme: themeState.decorations.pet ?? null });
seasonSource(storeSeason);

/** What the pet wears, from the store, the settings and the theme. */
export function storeLook(mascot: boolean): () => FigureLook {
  return () => ({
    mascot,
    skin: app.skin,
    slim: app.slim,
    cape: app.cape,
    petCape: app.launcher.petCape !== false,
    ...storeSeason(),
  });
}

function loadImage(src: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error(`picture ${src.slice(0, 40)} failed`));
    img.src = src;
  });
}

function canvasOf(p: Pixels): HTMLCanvasElement {
  const c = document.createElement("canvas");
  c.width = p.width;
  c.height = p.height;
  c.getContext("2d")!.putImageData(new ImageData(new Uint8ClampedArray(p.data), p.width, p.height), 0, 0);
  return c;
}

/**
 * The skin with lids: a copy of the skin canvas with the lids drawn over the face (and the hat
 * layer), made into a texture set up like the head's own.
 */
export function lidTexture(skin: HTMLCanvasElement, lids: Eyelids, like: Texture): CanvasTexture {
  const c = document.createElement("canvas");
  c.width = skin.width;
  c.height = skin.height;
  const ctx = c.getContext("2d")!;
  ctx.drawImage(skin, 0, 0);
  const a = 8 * lids.t;
  ctx.drawImage(canvasOf(lids.inner), a, a);
  if (lids.outer) ctx.drawImage(canvasOf(lids.outer), 5 * a, a);
  const tex = new CanvasTexture(c);
  tex.magFilter = like.magFilter;
  tex.minFilter = like.minFilter;
  tex.colorSpace = like.colorSpace;
  tex.flipY = like.flipY;
  tex.generateMipmaps = like.generateMipmaps;
  return tex;
}

/** How far the smoothing pass reaches past the figure's box, in drawing-buffer pixels. */
const SMOOTH_MARGIN = 4;

/**
 * The viewer's smoothing pass covers the whole canvas, though the figure fills a small part of it
 * and the rest is see-through, which the pass leaves as it is. On a software renderer that pass
 * was most of what drawing the figure cost. The canvas is cleared, and the pass runs only over the
 * box the figure covers (the gate's, a few pixels wider than the smoothing looks), so the picture
 * is the same for less work.
 */
function smoothOnlyFigure(v: SkinViewer, gate: DrawGate): void {
  const pass = v.fxaaPass;
  const whole = pass.render.bind(pass);
  pass.render = (renderer, writeBuffer, readBuffer, deltaTime, maskActive) => {
    const box = pass.renderToScreen ? gate.box(SMOOTH_MARGIN) : null;
    if (!box) {
      whole(renderer, writeBuffer, readBuffer, deltaTime, maskActive);
      return;
    }
    renderer.setRenderTarget(null);
    renderer.clear(true, false, false);
    if (box.w === 0 || box.h === 0) return;
    const r = renderer.getPixelRatio();
    renderer.setScissor(box.x / r, box.y / r, box.w / r, box.h / r);
    renderer.setScissorTest(true);
    try {
      whole(renderer, writeBuffer, readBuffer, deltaTime, maskActive);
    } finally {
      renderer.setScissorTest(false);
    }
  };
}

/**
 * Makes the pet's figure on `canvas` (the pet's state may come before the options; the figure
 * needs none of it). Throws when WebGL is not available: the pet then has no figure.
 */
export function makeFigure(canvas: HTMLCanvasElement, o?: FigureOptions): Figure;
export function makeFigure(canvas: HTMLCanvasElement, s: PetState | null, o?: FigureOptions): Figure;
export function makeFigure(canvas: HTMLCanvasElement, a?: FigureOptions | PetState | null, b?: FigureOptions): Figure {
  const o: FigureOptions = (a && "want" in a ? b : ((a as FigureOptions | null | undefined) ?? b)) ?? {};
  const mascot = !!o.mascot;
  const P = currentP();
  const v = new SkinViewer({ canvas, width: FIG_W * P, height: FIG_H * P, pixelRatio: "match-device", renderPaused: true });
  v.background = null;
  v.fov = 30;
  v.controls.enableRotate = false;
  v.controls.enableZoom = false;
  v.controls.enablePan = false;
  v.autoRotate = false;
  v.animation = null;
  v.playerObject.backEquipment = null;
  const gate = new DrawGate();
  smoothOnlyFigure(v, gate);
  // A restored context starts blank, whatever the pet looks like.
  const redraw = () => gate.reset();
  canvas.addEventListener("webglcontextrestored", redraw);
  watchContext(canvas, "pet");
  const fig = new PetFigure({
    player: v.playerObject,
    wrapper: v.playerWrapper,
    scene: v.scene,
    camera: v.camera,
    // Frames whose picture would not change are not drawn: the canvas keeps the last one.
    render: () => {
      if (gate.changed(v.scene, v.camera, canvas.width, canvas.height)) v.render();
    },
    P,
    start: (o.now ?? (() => performance.now()))(),
    deps: { ...o, look: o.look ?? storeLook(mascot) },
    els: o.els,
  });
  // Should the controls ever update, they keep looking where the pet's camera looks.
  v.controls.target.set(0, fig.camera.position.y, 0);

  let disposed = false;
  let gen = 0;
  // What the figure wears: the mascot's skin, or the player's skin picture and model. Compared
  // field by field, as the picture's address can be a long data address.
  let wornSet = false;
  let wornMascot = false;
  let wornSlim = false;
  let wornSkin: string | null = null;

  const afterLoad = () => {
    let lids: Eyelids | null = null;
    try {
      lids = eyelid_find(v.skinCanvas);
    } catch {
      lids = null;
    }
    const like = v.playerObject.skin.map;
    fig.setLids(lids && like ? lidTexture(v.skinCanvas, lids, like) : null);
  };
  const load = async (src: string, model: "auto-detect" | "slim" | "default") => {
    const g = ++gen;
    try {
      const img = await loadImage(src);
      if (g !== gen || disposed) return;
      v.loadSkin(img, { model });
    } catch {
      try {
        const img = await loadImage(skinPNG());
        if (g !== gen || disposed) return;
        v.loadSkin(img, { model: "default" });
      } catch {
        return;
      }
    }
    afterLoad();
  };
  const cape = followCape({
    load: loadImage,
    wear: (img) => v.loadCape(img, { makeVisible: false }),
    ready: (on) => void (fig.capeReady = on),
  });

  // The skin and the cape follow the store, tested every frame.
  fig.onFrame = () => {
    const look = fig.look();
    const mascot = !!look.mascot;
    const slim = !mascot && !!look.slim;
    const skin = mascot ? null : (look.skin ?? "");
    if (!wornSet || mascot !== wornMascot || slim !== wornSlim || skin !== wornSkin) {
      wornSet = true;
      wornMascot = mascot;
      wornSlim = slim;
      wornSkin = skin;
      if (mascot) void load(MASCOT_SKIN, "auto-detect");
      else void load(look.skin || skinPNG(), look.slim ? "slim" : "default");
    }
    cape.want(!look.mascot && look.petCape !== false && look.cape ? look.cape : null);
  };
  fig.onFrame();

  const resize = (p: number) => {
    v.setSize(FIG_W * p, FIG_H * p);
    fig.P = p;
    fig.aim();
  };
  onP.push(resize);

  const dispose = fig.dispose.bind(fig);
  return Object.assign(fig, {
    viewer: v,
    dispose() {
      if (disposed) return;
      disposed = true;
      cape.stop();
      const i = onP.indexOf(resize);
      if (i >= 0) onP.splice(i, 1);
      canvas.removeEventListener("webglcontextrestored", redraw);
      dispose();
      giveBack(v);
    },
  });
}
