// Whether the figure's picture would change: the pet asks once per frame and draws only then.
// Drawing the figure is most of what the pet costs (the 3D pass, its smoothing pass and handing
// the picture to the page), and while it idles it mostly breathes: its parts move a few hundredths
// of a pixel from one frame to the next, which draws the same pixels again. The gate keeps what
// the last drawn picture was made of and lets a frame through when anything that is not a place
// differs (what is shown, materials, textures, colours, the canvas), or when a corner of any shown
// part has moved on the screen by the threshold since the last drawing.
import { Vector3, type Box3, type Camera, type Material, type Object3D } from "three";

interface Drawable extends Object3D {
  geometry?: { boundingBox: Box3 | null; computeBoundingBox(): void };
  material?: Material | Material[];
}

const COLOUR_KEYS = ["color", "emissive"] as const;

/**
 * What one frame is made of, in storage kept from frame to frame: the objects and flags in one
 * list, the numbers and the corners' screen points in typed arrays. Only the counts start again
 * at every frame, so the gate asks the engine for no new memory once the figure has been seen.
 */
class FrameRecord {
  refs: unknown[] = [];
  nums = new Float64Array(256);
  points = new Float64Array(512);
  nRefs = 0;
  nNums = 0;
  nPoints = 0;

  clear(): void {
    this.nRefs = 0;
    this.nNums = 0;
    this.nPoints = 0;
  }

  ref(v: unknown): void {
    this.refs[this.nRefs++] = v;
  }

  num(v: number): void {
    if (this.nNums === this.nums.length) this.nums = grown(this.nums);
    this.nums[this.nNums++] = v;
  }

  point(x: number, y: number): void {
    if (this.nPoints + 2 > this.points.length) this.points = grown(this.points);
    this.points[this.nPoints++] = x;
    this.points[this.nPoints++] = y;
  }

  /** Lets go of the objects past the count (a part taken off is not kept alive by the gate). */
  trim(): void {
    if (this.refs.length > this.nRefs) this.refs.length = this.nRefs;
  }
}

function grown(a: Float64Array): Float64Array<ArrayBuffer> {
  const b = new Float64Array(a.length * 2);
  b.set(a);
  return b;
}

function materialKeys(m: Material, out: FrameRecord): void {
  const x = m as Material & Record<string, unknown>;
  // Not the version: three.js bumps it twice on every drawing of a two-sided see-through
  // material (the outer layers), and whatever a bump stands for is read here directly.
  out.ref(m);
  out.ref(m.visible);
  out.num(m.opacity);
  out.ref(m.transparent);
  out.num(m.alphaTest);
  out.num(m.side);
  for (let i = 0; i < COLOUR_KEYS.length; i++) {
    const c = x[COLOUR_KEYS[i]] as { r: number; g: number; b: number } | undefined;
    if (c) {
      out.num(c.r);
      out.num(c.g);
      out.num(c.b);
    }
  }
  const map = x.map as { version: number } | null | undefined;
  out.ref(map ?? null);
  out.num(map ? map.version : -1);
  if ("rotation" in x) {
    const r = x.rotation;
    if (typeof r === "number") out.num(r);
    else out.ref(r);
  }
}

export class DrawGate {
  // The last drawn frame's record, and the current frame's, built in the other one; a drawn
  // frame swaps them.
  private last = new FrameRecord();
  private next = new FrameRecord();
  private readonly v = new Vector3();
  private readonly at = new Vector3();
  private readonly scale = new Vector3();
  private w = 0;
  private h = 0;
  private drawn = false;

  /** `threshold`: how far (drawing-buffer pixels) a corner may drift before the picture is drawn again. */
  constructor(readonly threshold = 0.2) {}

  /** Forgets the last picture: the next frame draws. */
  reset(): void {
    this.drawn = false;
  }

  /**
   * Whether a frame of `scene` seen by `camera` on a drawing buffer `w` x `h` must be drawn; when
   * it must, its state becomes the one later frames are held against.
   */
  changed(scene: Object3D, camera: Camera, w: number, h: number): boolean {
    const rec = this.next;
    rec.clear();
    rec.num(w);
    rec.num(h);
    const e = camera.projectionMatrix.elements;
    for (let i = 0; i < e.length; i++) rec.num(e[i]);
    scene.updateMatrixWorld();
    camera.updateMatrixWorld();
    this.walk(scene, camera, w, h, rec);
    if (this.drawn && this.same(rec)) return false;
    rec.trim();
    this.next = this.last;
    this.last = rec;
    this.w = w;
    this.h = h;
    this.drawn = true;
    return true;
  }

  /**
   * The part of the drawing buffer the last drawn picture can cover: the box around every shown
   * part's corners, `margin` pixels wider on each side, clipped to the buffer, in whole pixels
   * from the bottom left (the drawing buffer's own order); null before the first drawing.
   */
  box(margin: number): { x: number; y: number; w: number; h: number } | null {
    if (!this.drawn) return null;
    const { w, h } = this;
    let x0 = Infinity;
    let y0 = Infinity;
    let x1 = -Infinity;
    let y1 = -Infinity;
    const p = this.last.points;
    const n = this.last.nPoints;
    for (let i = 0; i < n; i += 2) {
      if (p[i] < x0) x0 = p[i];
      if (p[i] > x1) x1 = p[i];
      if (p[i + 1] < y0) y0 = p[i + 1];
      if (p[i + 1] > y1) y1 = p[i + 1];
    }
    // Nothing shown, or a corner the projection could not place: the whole buffer.
    if (!(x1 >= x0 && y1 >= y0)) return n === 0 ? { x: 0, y: 0, w: 0, h: 0 } : { x: 0, y: 0, w, h };
    const left = Math.max(0, Math.floor(w / 2 + x0 - margin));
    const bottom = Math.max(0, Math.floor(h / 2 + y0 - margin));
    const right = Math.min(w, Math.ceil(w / 2 + x1 + margin));
    const top = Math.min(h, Math.ceil(h / 2 + y1 + margin));
    return { x: left, y: bottom, w: Math.max(0, right - left), h: Math.max(0, top - bottom) };
  }

  private walk(o: Object3D, camera: Camera, w: number, h: number, rec: FrameRecord): void {
    rec.ref(o);
    rec.ref(o.visible);
    if (!o.visible) return;
    const d = o as Drawable;
    const mat = d.material;
    if (mat) {
      rec.num(o.renderOrder);
      rec.ref(o.frustumCulled);
      if (Array.isArray(mat)) for (let i = 0; i < mat.length; i++) materialKeys(mat[i], rec);
      else materialKeys(mat, rec);
    }
    if ((o as Object3D & { isSprite?: boolean }).isSprite) {
      // A sprite faces the camera whatever its own turn: the cube around its place that holds
      // its whole picture at any turn and any anchor stands for it.
      o.getWorldPosition(this.at);
      o.getWorldScale(this.scale);
      const r = Math.hypot(this.scale.x, this.scale.y);
      for (let i = 0; i < 8; i++) {
        const p = this.v.set(this.at.x + (i & 1 ? r : -r), this.at.y + (i & 2 ? r : -r), this.at.z + (i & 4 ? r : -r));
        p.project(camera);
        rec.point(p.x * w * 0.5, p.y * h * 0.5);
      }
    } else if (d.geometry) {
      if (!d.geometry.boundingBox) d.geometry.computeBoundingBox();
      const b = d.geometry.boundingBox;
      if (b) {
        for (let i = 0; i < 8; i++) {
          const p = this.v.set(i & 1 ? b.max.x : b.min.x, i & 2 ? b.max.y : b.min.y, i & 4 ? b.max.z : b.min.z);
          p.applyMatrix4(o.matrixWorld).project(camera);
          rec.point(p.x * w * 0.5, p.y * h * 0.5);
        }
      }
    }
    const kids = o.children;
    for (let i = 0; i < kids.length; i++) this.walk(kids[i], camera, w, h, rec);
  }

  private same(rec: FrameRecord): boolean {
    const old = this.last;
    if (rec.nRefs !== old.nRefs || rec.nNums !== old.nNums || rec.nPoints !== old.nPoints) return false;
    for (let i = 0; i < rec.nRefs; i++) if (rec.refs[i] !== old.refs[i]) return false;
    for (let i = 0; i < rec.nNums; i++) if (rec.nums[i] !== old.nums[i]) return false;
    const t = this.threshold;
    for (let i = 0; i < rec.nPoints; i++) if (Math.abs(rec.points[i] - old.points[i]) >= t) return false;
    return true;
  }
}
