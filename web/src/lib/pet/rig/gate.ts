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

type Key = unknown;

const COLOUR_KEYS = ["color", "emissive"] as const;

function materialKeys(m: Material, out: Key[]): void {
  const x = m as Material & Record<string, unknown>;
  // Not the version: three.js bumps it twice on every drawing of a two-sided see-through
  // material (the outer layers), and whatever a bump stands for is read here directly.
  out.push(m, m.visible, m.opacity, m.transparent, m.alphaTest, m.side);
  for (const k of COLOUR_KEYS) {
    const c = x[k] as { r: number; g: number; b: number } | undefined;
    if (c) out.push(c.r, c.g, c.b);
  }
  const map = x.map as { version: number } | null | undefined;
  out.push(map ?? null, map ? map.version : -1);
  if ("rotation" in x) out.push(x.rotation);
}

export class DrawGate {
  // The last drawn frame's state, and the current frame's, built in the other pair of arrays;
  // a drawn frame swaps them.
  private keys: Key[] = [];
  private points: number[] = [];
  private nextKeys: Key[] = [];
  private nextPoints: number[] = [];
  private readonly v = new Vector3();
  private readonly at = new Vector3();
  private readonly scale = new Vector3();
  private size = { w: 0, h: 0 };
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
    const keys = this.nextKeys;
    const points = this.nextPoints;
    keys.length = 0;
    points.length = 0;
    keys.push(w, h);
    for (const e of camera.projectionMatrix.elements) keys.push(e);
    scene.updateMatrixWorld();
    camera.updateMatrixWorld();
    this.walk(scene, camera, w, h, keys, points);
    if (this.drawn && this.same(keys, points)) return false;
    [this.keys, this.nextKeys] = [keys, this.keys];
    [this.points, this.nextPoints] = [points, this.points];
    this.size = { w, h };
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
    const { w, h } = this.size;
    let x0 = Infinity;
    let y0 = Infinity;
    let x1 = -Infinity;
    let y1 = -Infinity;
    const p = this.points;
    for (let i = 0; i < p.length; i += 2) {
      if (p[i] < x0) x0 = p[i];
      if (p[i] > x1) x1 = p[i];
      if (p[i + 1] < y0) y0 = p[i + 1];
      if (p[i + 1] > y1) y1 = p[i + 1];
    }
    // Nothing shown, or a corner the projection could not place: the whole buffer.
    if (!(x1 >= x0 && y1 >= y0)) return p.length === 0 ? { x: 0, y: 0, w: 0, h: 0 } : { x: 0, y: 0, w, h };
    const left = Math.max(0, Math.floor(w / 2 + x0 - margin));
    const bottom = Math.max(0, Math.floor(h / 2 + y0 - margin));
    const right = Math.min(w, Math.ceil(w / 2 + x1 + margin));
    const top = Math.min(h, Math.ceil(h / 2 + y1 + margin));
    return { x: left, y: bottom, w: Math.max(0, right - left), h: Math.max(0, top - bottom) };
  }

  private walk(o: Object3D, camera: Camera, w: number, h: number, keys: Key[], points: number[]): void {
    keys.push(o, o.visible);
    if (!o.visible) return;
    const d = o as Drawable;
    if (d.material) {
      keys.push(o.renderOrder, o.frustumCulled);
      for (const m of Array.isArray(d.material) ? d.material : [d.material]) materialKeys(m, keys);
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
        points.push(p.x * w * 0.5, p.y * h * 0.5);
      }
    } else if (d.geometry) {
      if (!d.geometry.boundingBox) d.geometry.computeBoundingBox();
      const b = d.geometry.boundingBox;
      if (b) {
        for (let i = 0; i < 8; i++) {
          const p = this.v.set(i & 1 ? b.max.x : b.min.x, i & 2 ? b.max.y : b.min.y, i & 4 ? b.max.z : b.min.z);
          p.applyMatrix4(o.matrixWorld).project(camera);
          points.push(p.x * w * 0.5, p.y * h * 0.5);
        }
      }
    }
    for (const c of o.children) this.walk(c, camera, w, h, keys, points);
  }

  private same(keys: Key[], points: number[]): boolean {
    if (keys.length !== this.keys.length || points.length !== this.points.length) return false;
    for (let i = 0; i < keys.length; i++) if (keys[i] !== this.keys[i]) return false;
    const t = this.threshold;
    for (let i = 0; i < points.length; i++) if (Math.abs(points[i] - this.points[i]) >= t) return false;
    return true;
  }
}
