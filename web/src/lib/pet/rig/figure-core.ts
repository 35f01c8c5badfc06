// The pet's figure apart from its WebGL canvas: the rigged model, its camera, what it wears and
// holds, the state the drawing keeps between frames, the screen points and the hit test. The
// browser's figure (figure.ts) puts a skin viewer behind it; the tests drive it as it is.
import {
  type Camera,
  type Group,
  type Mesh,
  type Object3D,
  type PerspectiveCamera,
  Raycaster,
  type Sprite,
  type SpriteMaterial,
  type Texture,
  Vector2,
  Vector3,
} from "three";
import type { PlayerObject } from "skinview3d";
import type { EmotePose, PetModel, PetPose, Point, Side } from "../types";
import { REST_POSE } from "../types";
import { disposeTree, fillPumpkin, makeBroom, makeHat, makeItemSprite, makePumpkin, pictureTexture, type PictureGetter } from "./decor";
import { PART_NAMES, buildRig, type PartName, type Rig } from "./pose";
import { blinker, type Season, type SeasonInputs } from "./season";

/** The figure's box in design pixels; the floor line lies 86 below its top. */
export const FIG_W = 100;
export const FIG_H = 104;
export const FLOOR = 86;
/** Model pixels per design pixel at the figure's plane. */
export const MODEL_PX = 1.9;
export const FOV = 30;
export const CAMERA_DISTANCE = FIG_H / (2 * Math.tan((FOV / 2) * (Math.PI / 180)) * MODEL_PX);
export const CAMERA_HEIGHT = (FLOOR - FIG_H / 2) / MODEL_PX;

/** What the figure wears, read every frame. */
export interface FigureLook extends SeasonInputs {
  /** The mascot wears its own skin and never a cape. */
  mascot: boolean;
  skin: string | null;
  slim: boolean;
  cape: string | null;
  /** The `petCape` setting: false takes the player's cape off the pet. */
  petCape?: boolean;
}

export interface FigureDeps {
  /** Poses the model from an emote at a weight; returns the screen offset. */
  emoteApply?: (m: PetModel, p: EmotePose) => { dx: number; dy: number };
  /** The picture of a held item. */
  itemPicture?: PictureGetter;
  /** The pictures of blocks (the pumpkin's faces). */
  picture?: PictureGetter;
  look?: () => FigureLook;
  date?: () => Date;
  random?: () => number;
}

/** The pet's page elements the drawing places (any may be missing). */
export interface PetElements {
  /** The figure's element (class "pet", holding the canvas). */
  figure?: HTMLElement | null;
  shadow?: HTMLElement | null;
  /** The anchor of the emote icon. */
  emoteAt?: HTMLElement | null;
  /** The anchor of the speech bubble. */
  sayAt?: HTMLElement | null;
  /** The gift (placed by its owner). */
  gift?: HTMLElement | null;
}

export interface FigureParts {
  player: PlayerObject;
  wrapper: Object3D;
  scene: Object3D;
  camera: PerspectiveCamera;
  render(): void;
  P: number;
  /** ms of the page's clock at mounting (the blink schedule starts there). */
  start: number;
  deps?: FigureDeps;
  els?: PetElements;
}

const HAND: Record<Side, [PartName, number]> = { r: ["rightArm", -1], l: ["leftArm", 1] };

export class PetFigure {
  readonly rig: Rig;
  readonly pose: PetPose = { ...REST_POSE };
  readonly camera: PerspectiveCamera;
  readonly scene: Object3D;
  readonly deps: FigureDeps;
  readonly els: PetElements;
  readonly item: Sprite;
  readonly blink: { shut(now: number): boolean };
  /** The body's facing. */
  Y = 0;
  /** The design pixel of the last frame. */
  P: number;
  /** The canvas's place (CSS px) of the last frame, before rounding. */
  left = 0;
  top = 0;
  hidden = true;
  hat: Group | null = null;
  pumpkin: Mesh | null = null;
  broom: Group | null = null;
  /** The skin with lids painted over its eyes, when eyes were found. */
  lids: Texture | null = null;
  /** A cape has been loaded and may show. */
  capeReady = false;
  flutter = 0;
  lastX: number | null = null;
  season: Season = null;
  seasonAt = -Infinity;
  sayEl: Element | null = null;
  sayFills = 0;
  sayW = 0;
  readonly itemTex = new Map<string, { img: CanvasImageSource | null; tex: Texture | null }>();
  readonly draw: () => void;
  /** Run at the start of every frame (the browser's figure follows the skin there). */
  onFrame: (() => void) | null = null;
  private readonly ray = new Raycaster();
  private readonly v = new Vector3();

  constructor(o: FigureParts) {
    this.rig = buildRig(o.player, o.wrapper, MODEL_PX * o.P);
    this.camera = o.camera;
    this.scene = o.scene;
    this.deps = o.deps ?? {};
    this.els = o.els ?? {};
    this.P = o.P;
    this.draw = o.render;
    this.item = makeItemSprite();
    this.scene.add(this.item);
    this.blink = blinker(o.start, this.deps.random);
    this.aim();
  }

  /** The pet's own camera: on the front axis, level with the middle of the box, 1.9 design px a model px. */
  aim(): void {
    const c = this.camera;
    c.fov = FOV;
    c.aspect = FIG_W / FIG_H;
    c.near = 1;
    c.far = 1000;
    c.position.set(0, CAMERA_HEIGHT, CAMERA_DISTANCE);
    c.up.set(0, 1, 0);
    c.lookAt(0, CAMERA_HEIGHT, 0);
    c.updateProjectionMatrix();
    c.updateMatrixWorld(true);
  }

  look(): FigureLook {
    return this.deps.look?.() ?? { mascot: true, skin: null, slim: false, cape: null };
  }

  /** The screen point (CSS px) of a point in a part's local space, written into `out` when given. */
  point(part: PartName, x: number, y: number, z: number, out?: Point): Point {
    const v = this.rig.parts[part].localToWorld(this.v.set(x, y, z)).project(this.camera as Camera);
    const sx = this.left + ((v.x + 1) / 2) * FIG_W * this.P;
    const sy = this.top + ((1 - v.y) / 2) * FIG_H * this.P;
    if (!out) return { x: sx, y: sy };
    out.x = sx;
    out.y = sy;
    return out;
  }
  headTop = (out?: Point) => this.point("head", 0, 8.8, 0, out);
  mouth = () => this.point("head", 0, 2, 4.3);
  hand = (side: Side) => this.point(HAND[side][0], HAND[side][1], -10, 0);
  shoulder = (side: Side) => this.point(HAND[side][0], HAND[side][1], 1, 0);
  center = () => this.point("body", 0, 0, 0);
  eye = (side: -1 | 1) => this.point("head", -2.2 * side, 3.6, 4.4);
  butt = () => this.point("body", 0, -5.2, -2.6);

  /** The body's hit test under the name the frame loop uses. */
  part = (x: number, y: number): PartName | null => this.figurePart(x, y);

  /** The breathing phase was advanced for this frame (by `advance`), so the drawing leaves it. */
  advanced = false;

  /** Advances the breathing phase: 2.1 a second, 0.55 of that while the pet sleeps. */
  advance(dt: number, sleeping = false): void {
    this.rig.phase += 2.1 * dt * (sleeping ? 0.55 : 1);
    this.advanced = true;
  }

  /** The canvas's top left as last drawn, to the nearest pixel. */
  placed(): { left: number; top: number } {
    return { left: Math.round(this.left), top: Math.round(this.top) };
  }

  /** The body part under a window point, or null (hidden, outside the canvas, or no part there). */
  figurePart(x: number, y: number): PartName | null {
    if (this.hidden) return null;
    const L = Math.round(this.left);
    const T = Math.round(this.top);
    const w = FIG_W * this.P;
    const h = FIG_H * this.P;
    if (x < L || y < T || x >= L + w || y >= T + h) return null;
    this.ray.setFromCamera(new Vector2(((x - L) / w) * 2 - 1, 1 - ((y - T) / h) * 2), this.camera);
    for (const hit of this.ray.intersectObject(this.rig.player, true)) {
      if (!(hit.object as Mesh).isMesh || !shown(hit.object)) continue;
      for (let o: Object3D | null = hit.object; o; o = o.parent) if (PART_NAMES.includes(o.name as PartName)) return o.name as PartName;
      return null;
    }
    return null;
  }

  wearHat(on: boolean): void {
    if (on && !this.hat) this.rig.parts.head.add((this.hat = makeHat()));
    if (this.hat) this.hat.visible = on;
  }

  wearPumpkin(on: boolean): void {
    const picture = this.deps.picture ?? (() => null);
    if (on && !this.pumpkin) this.rig.parts.head.add((this.pumpkin = makePumpkin(picture)));
    else if (on && this.pumpkin) fillPumpkin(this.pumpkin, picture);
    if (this.pumpkin) this.pumpkin.visible = on;
  }

  holdBroom(on: boolean): void {
    if (on && !this.broom) this.rig.player.add((this.broom = makeBroom()));
    if (this.broom) this.broom.visible = on;
  }

  /**
   * The held item's texture, made once per picture: a picture that arrives later (in place of a
   * stand-in drawing) gets a texture of its own.
   */
  itemTexture(name: string): Texture | null {
    const img = this.deps.itemPicture?.(name) ?? null;
    const had = this.itemTex.get(name);
    if (had && had.img === img) return had.tex;
    had?.tex?.dispose();
    const tex = img ? pictureTexture(img) : null;
    this.itemTex.set(name, { img, tex });
    return tex;
  }

  /** Replaces the eyelid texture (the previous one is disposed). */
  setLids(tex: Texture | null): void {
    if (this.lids && this.lids !== tex) {
      for (const m of this.rig.headMats) if (m.map === this.lids) m.map = this.rig.player.skin.map;
      this.lids.dispose();
    }
    this.lids = tex;
  }

  /** Both head materials show the lids (closed eyes) or the skin. */
  shut(closed: boolean): void {
    const map = closed && this.lids ? this.lids : this.rig.player.skin.map;
    for (const m of this.rig.headMats)
      if (m.map !== map) {
        if (!m.map !== !map) m.needsUpdate = true;
        m.map = map;
      }
  }

  dispose(): void {
    for (const o of [this.hat, this.pumpkin, this.broom]) if (o) disposeTree(o);
    for (const t of this.itemTex.values()) t.tex?.dispose();
    this.itemTex.clear();
    (this.item.material as SpriteMaterial).dispose();
    this.scene.remove(this.item);
    this.setLids(null);
    for (const m of this.rig.headMats) m.dispose();
  }
}

function shown(o: Object3D): boolean {
  for (let p: Object3D | null = o; p; p = p.parent) if (!p.visible) return false;
  return true;
}
