// The skin viewer: a thin layer over skinview3d that every figure of the interface goes through,
// with one camera for all of them. The library itself is handed in by `use`, so that three.js and
// skinview3d load only with the screens that show a figure.
import type * as Skinview3d from "skinview3d";
import { contextGone, giveBack, watchContext } from "./gl";
import { currentP, onP } from "./pixel";
import { capePNG, skinPNG } from "./skin-art";

type Lib = typeof Skinview3d;
type SkinViewer = InstanceType<Lib["SkinViewer"]>;
export type Anim = "idle" | "walk" | "run";

let lib: Lib | null = null;

export const NO_LIBRARY = "hv-design: HV.use({ skinview3d }) before HV.viewer";
export const FOV = 38;
export const ZOOM = 0.86;
export const ROTATE_SPEED = 0.7;
export const RUN_SPEED = 0.8;

/** Registers the 3D library. */
export function use(libs: { skinview3d: Lib }): void {
  lib = libs.skinview3d;
}

export interface ViewerOptions {
  w?: number;
  h?: number;
  slim?: boolean;
  cape?: boolean | string;
  anim?: string;
  rotate?: boolean;
  skin?: string | null;
  /** The figure's name in the shell log when its context is lost. */
  name?: string;
}

export interface ViewerHandle {
  v: SkinViewer;
  set(anim: string): void;
  size(): void;
  slim(slim: boolean): void;
  cape(value: boolean | string | null | undefined): void;
  skin(address: string | null | undefined): void;
  dispose(): void;
}

/** The animation object for a name: walking, running at 0.8, anything else idle. */
export function animationFor(l: Lib, anim: string) {
  if (anim === "walk") return new l.WalkingAnimation();
  if (anim === "run") {
    const a = new l.RunningAnimation();
    a.speed = RUN_SPEED;
    return a;
  }
  return new l.IdleAnimation();
}

type Model = "slim" | "default";
const model = (slim: boolean): Model => (slim ? "slim" : "default");

/** Loads a skin, falling back to the built-in one; a failure of that too is ignored. */
async function loadSkinInto(v: SkinViewer, address: string | null | undefined, m: Model): Promise<void> {
  try {
    await v.loadSkin(address || skinPNG(), { model: m });
  } catch {
    try {
      await v.loadSkin(skinPNG(), { model: m });
    } catch {
      // Nothing left to show but the empty figure.
    }
  }
}

/**
 * Loads of one kind (skins, capes) for one viewer, one at a time, and of the looks asked for
 * meanwhile only the last: a picture that decodes slowly can never land after (and over) one
 * asked for later.
 */
function latestWins<A extends unknown[]>(load: (...args: A) => Promise<void>): (...args: A) => Promise<void> {
  let next: A | null = null;
  let running: Promise<void> | null = null;
  return (...args) => {
    next = args;
    running ??= (async () => {
      while (next) {
        const want: A = next;
        next = null;
        await load(...want);
      }
      running = null;
    })();
    return running;
  };
}

async function loadCapeInto(v: SkinViewer, value: boolean | string | null | undefined): Promise<void> {
  if (!value) {
    v.loadCape(null);
    return;
  }
  try {
    await v.loadCape(typeof value === "string" ? value : capePNG());
  } catch {
    v.loadCape(null);
  }
}

const isAway = () => typeof document !== "undefined" && document.documentElement.hasAttribute("data-away");

/** A turning figure on `canvas`. Throws without a registered library or without WebGL. */
export function viewer(canvas: HTMLCanvasElement, o: ViewerOptions = {}): ViewerHandle {
  if (!lib) throw new Error(NO_LIBRARY);
  const w = o.w ?? 120;
  const h = o.h ?? 170;
  let slim = !!o.slim;
  let skin = o.skin ?? null;
  const P = currentP();
  const v = new lib.SkinViewer({ canvas, width: w * P, height: h * P, pixelRatio: "match-device" });
  watchContext(canvas, o.name ?? "figure");
  const loadSkin = latestWins((address: string | null | undefined, m: Model) => loadSkinInto(v, address, m));
  const loadCape = latestWins((value: boolean | string | null | undefined) => loadCapeInto(v, value));
  void loadSkin(skin, model(slim));
  const resize = (p: number) => v.setSize(w * p, h * p);
  resize(P);
  onP.push(resize);
  v.background = null;
  v.fov = FOV;
  v.zoom = ZOOM;
  v.controls.enableZoom = false;
  v.controls.enablePan = false;
  v.controls.enableRotate = true;
  v.autoRotate = o.rotate ?? true;
  v.autoRotateSpeed = ROTATE_SPEED;
  if (o.cape) void loadCape(o.cape);
  v.animation = animationFor(lib, o.anim ?? "idle");

  const away = () => (v.renderPaused = true);
  const back = () => (v.renderPaused = false);
  window.addEventListener("hv:away", away);
  window.addEventListener("hv:back", back);
  if (isAway()) v.renderPaused = true;

  const l = lib;
  return {
    v,
    set: (anim) => (v.animation = animationFor(l, anim)),
    size: () => resize(currentP()),
    slim(next) {
      slim = next;
      void loadSkin(skin, model(slim));
    },
    cape: (value) => void loadCape(value),
    skin(address) {
      skin = address || null;
      void loadSkin(skin, model(slim));
    },
    dispose() {
      const i = onP.indexOf(resize);
      if (i >= 0) onP.splice(i, 1);
      window.removeEventListener("hv:away", away);
      window.removeEventListener("hv:back", back);
      giveBack(v);
    },
  };
}

export interface ThumbEntry {
  key: string;
  skin?: string | null;
  cape?: string | null;
  slim?: boolean;
}

// The off-screen viewer every thumbnail is drawn on, made once and kept for the page's whole run
// (made anew only when its context was lost), and the chain that lets one list draw at a time.
let thumbViewer: SkinViewer | null = null;
let thumbChain: Promise<void> = Promise.resolve();

function thumbRenderer(l: Lib): SkinViewer | null {
  if (thumbViewer && !contextGone(thumbViewer)) return thumbViewer;
  if (thumbViewer) giveBack(thumbViewer);
  thumbViewer = null;
  try {
    const canvas = document.createElement("canvas");
    const v = new l.SkinViewer({
      canvas,
      width: 192,
      height: 256,
      pixelRatio: 1,
      preserveDrawingBuffer: true,
      renderPaused: true,
      enableControls: false,
    });
    watchContext(canvas, "thumbnails");
    v.background = null;
    v.fov = FOV;
    v.zoom = ZOOM;
    v.playerObject.rotation.y = 0.5;
    thumbViewer = v;
  } catch {
    return null;
  }
  return thumbViewer;
}

/**
 * Still pictures of a list of looks, drawn one after another on the one off-screen viewer of the
 * page. Each key is answered with a PNG data URL, or "" when its entry failed; nothing is answered
 * when the viewer cannot be made. Lists asked for at once are drawn one after the other.
 */
export function skin_thumbnails(list: readonly ThumbEntry[], cb: (key: string, picture: string) => void): Promise<void> {
  if (list.length === 0 || !lib) return Promise.resolve();
  const l = lib;
  const run = thumbChain.then(async () => {
    const v = thumbRenderer(l);
    if (!v) return;
    for (const e of list) {
      try {
        await loadSkinInto(v, e.skin, model(!!e.slim));
        await loadCapeInto(v, e.cape);
        v.render();
        cb(e.key, v.canvas.toDataURL("image/png"));
      } catch {
        cb(e.key, "");
      }
    }
  });
  thumbChain = run.catch(() => {});
  return run;
}
