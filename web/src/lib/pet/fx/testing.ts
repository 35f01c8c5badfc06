// A stand-in for canvases and pictures in Node tests: the 2D context records what is drawn and
// keeps a pixel buffer that whole-picture draws copy into, so pixel reads work too.
import type { FxEnv, PetImage } from "./env";

export interface Op {
  op: string;
  args: unknown[];
  fillStyle?: string;
  alpha?: number;
  composite?: string;
}

export interface FakeImage {
  width: number;
  height: number;
  name?: string;
  pixels?: Uint8ClampedArray;
}

export class FakeContext {
  ops: Op[] = [];
  fillStyle = "#000000";
  globalAlpha = 1;
  globalCompositeOperation = "source-over";
  imageSmoothingEnabled = true;
  private stack: Array<[number, string, string]> = [];
  constructor(readonly canvas: FakeCanvas) {}
  private rec(op: string, args: unknown[]) {
    this.ops.push({ op, args, fillStyle: this.fillStyle, alpha: this.globalAlpha, composite: this.globalCompositeOperation });
  }
  fillRect(...a: number[]) {
    this.rec("fillRect", a);
  }
  clearRect(...a: number[]) {
    this.rec("clearRect", a);
  }
  drawImage(img: FakeImage, ...a: number[]) {
    this.rec("drawImage", [img, ...a]);
    if (a.length === 2 && img.pixels && img.width === this.canvas.width && img.height === this.canvas.height) this.canvas.pixels.set(img.pixels);
  }
  getImageData(x: number, y: number, w: number, h: number) {
    if (x || y || w !== this.canvas.width || h !== this.canvas.height) throw new Error("fake: whole canvas reads only");
    return { data: new Uint8ClampedArray(this.canvas.pixels) };
  }
  save() {
    this.stack.push([this.globalAlpha, this.fillStyle, this.globalCompositeOperation]);
    this.rec("save", []);
  }
  restore() {
    [this.globalAlpha, this.fillStyle, this.globalCompositeOperation] = this.stack.pop() ?? [1, "#000000", "source-over"];
    this.rec("restore", []);
  }
  setTransform(...a: number[]) {
    this.rec("setTransform", a);
  }
  translate(...a: number[]) {
    this.rec("translate", a);
  }
  rotate(...a: number[]) {
    this.rec("rotate", a);
  }
  scale(...a: number[]) {
    this.rec("scale", a);
  }
  /** The recorded operations of one kind. */
  calls(op: string): Op[] {
    return this.ops.filter((o) => o.op === op);
  }
}

export class FakeCanvas {
  className = "";
  attrs: Record<string, string> = {};
  removed = false;
  pixels: Uint8ClampedArray;
  readonly ctx: FakeContext;
  private w: number;
  private h: number;
  /** Every size the canvas was given, in order. */
  sizes: Array<[number, number]> = [];
  constructor(w = 300, h = 150) {
    this.w = w;
    this.h = h;
    this.pixels = new Uint8ClampedArray(w * h * 4);
    this.ctx = new FakeContext(this);
  }
  get width() {
    return this.w;
  }
  set width(v: number) {
    this.w = v;
    this.pixels = new Uint8ClampedArray(this.w * this.h * 4);
    this.sizes.push([this.w, this.h]);
  }
  get height() {
    return this.h;
  }
  set height(v: number) {
    this.h = v;
    this.pixels = new Uint8ClampedArray(this.w * this.h * 4);
    this.sizes.push([this.w, this.h]);
  }
  getContext() {
    return this.ctx;
  }
  setAttribute(k: string, v: string) {
    this.attrs[k] = v;
  }
  remove() {
    this.removed = true;
  }
}

/** A loader whose pictures arrive (or fail) only when the test says so. */
export function fakeEnv() {
  const waiting = new Map<string, { resolve: (i: PetImage) => void; reject: (e: Error) => void }>();
  const requested: string[] = [];
  const canvases: FakeCanvas[] = [];
  const env: FxEnv = {
    canvas(w, h) {
      const c = new FakeCanvas(w, h);
      canvases.push(c);
      return c as unknown as HTMLCanvasElement;
    },
    load(url) {
      requested.push(url);
      return new Promise((resolve, reject) => waiting.set(url, { resolve, reject }));
    },
  };
  const settle = async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
  };
  return {
    env,
    requested,
    canvases,
    /** Lets the picture at "pet-mc/<name>.png" arrive. */
    async arrive(name: string, img: FakeImage = { width: 16, height: 16 }) {
      waiting.get(`pet-mc/${name}.png`)?.resolve({ name, ...img } as unknown as PetImage);
      await settle();
    },
    async fail(name: string) {
      waiting.get(`pet-mc/${name}.png`)?.reject(new Error("404"));
      await settle();
    },
  };
}
