// Where the particle layer and the pictures get their canvases and pictures from: the page's
// document and image loader by default, replaceable so the drawing code also runs in Node tests.

/** A loaded picture: anything the 2D context draws that knows its size. */
export type PetImage = CanvasImageSource & { readonly width: number; readonly height: number };

export interface FxEnv {
  /** A new canvas of w x h pixels (offscreen: for fallbacks and props). */
  canvas(w: number, h: number): HTMLCanvasElement;
  /** Loads the picture at a page-relative address. */
  load(url: string): Promise<PetImage>;
}

const pageEnv: FxEnv = {
  canvas(w, h) {
    const c = document.createElement("canvas");
    c.width = w;
    c.height = h;
    return c;
  },
  load(url) {
    return new Promise((resolve, reject) => {
      const img = new Image();
      img.decoding = "async";
      img.onload = () => resolve(img);
      img.onerror = () => reject(new Error(`cannot load ${url}`));
      img.src = url;
    });
  },
};

let env: FxEnv = pageEnv;

export function fxEnv(): FxEnv {
  return env;
}

/** Replaces the canvas maker and the loader (tests); `null` restores the page's own. */
export function setFxEnv(next: Partial<FxEnv> | null): void {
  env = next ? { ...pageEnv, ...next } : pageEnv;
}

/** The canvas's 2D context with smoothing off: every picture here is pixel art. */
export function pixelContext(c: HTMLCanvasElement): CanvasRenderingContext2D {
  const x = c.getContext("2d");
  if (!x) throw new Error("no 2d context");
  x.imageSmoothingEnabled = false;
  return x;
}
