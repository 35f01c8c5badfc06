// One drawn frame of the pet: the pose eased, the body turned, the head looking, the rig and the
// emotes applied, the canvas placed, what the pet wears and holds, blinking, the cape, the
// render, the shadow and the anchors of the icon and the bubble.
import type { SpriteMaterial } from "three";
import { clamp } from "../actions/curves";
import { isSleep, type PetState, type Point } from "../types";
import { FIG_H, FLOOR, MODEL_PX, type PetElements, type PetFigure } from "./figure-core";
import { bubbleFills } from "./pop";
import { lookTarget, pet_rig, smoothPose, stepFacing, stepLook } from "./pose";
import { SEASON_EVERY_MS, season_now } from "./season";

export interface PetFrame {
  s: PetState;
  /** The figure (either name); without one nothing is drawn. */
  fig?: PetFigure | null;
  figure?: PetFigure | null;
  /** The page elements to place, when not the figure's own. */
  el?: PetElements;
  /** This frame's step, seconds. */
  dt: number;
  /** The page's clock, ms (default: performance.now()). */
  now?: number;
  /** The window jolt's spring (the figure is drawn shifted by half its x and its upward y). */
  jolt?: { x: number; y: number };
  /** When the pointer last moved (ms of the same clock), or null; when not given, a known pointer counts as moving. */
  pointerAt?: number | null;
  /** The running action's id (a sleep breathes slower, "headspin" shrinks the shadow). */
  action?: string | null;
}

/** A pointer that moved this long ago is no longer looked at. */
export const LOOK_POINTER_MS = 6000;

/** A style property's last written text and, when it was made from numbers, those numbers. */
interface Written {
  text: string | null;
  a: number;
  b: number;
  c: number;
}

const written = new WeakMap<HTMLElement, Map<string, Written>>();

function writtenOf(el: HTMLElement, prop: string): Written {
  let m = written.get(el);
  if (!m) written.set(el, (m = new Map()));
  let w = m.get(prop);
  if (!w) m.set(prop, (w = { text: null, a: NaN, b: NaN, c: NaN }));
  return w;
}

/** Writes a style property only when its text differs from the last one written. */
export function setStyle(el: HTMLElement | null | undefined, prop: string, text: string): void {
  if (!el) return;
  const w = writtenOf(el, prop);
  // A text of its own stands for no numbers.
  w.a = w.b = w.c = NaN;
  if (w.text === text) return;
  w.text = text;
  el.style.setProperty(prop, text);
}

/**
 * Writes a style property whose text `make` builds from up to three numbers; while the numbers
 * are those of the last write, no text is built at all (the pet places its elements every frame
 * and they mostly stay where they are).
 */
function setStyleOf(el: HTMLElement | null | undefined, prop: string, make: (a: number, b: number, c: number) => string, a: number, b = 0, c = 0): void {
  if (!el) return;
  const w = writtenOf(el, prop);
  if (w.text !== null && w.a === a && w.b === b && w.c === c) return;
  const text = make(a, b, c);
  w.a = a;
  w.b = b;
  w.c = c;
  if (w.text === text) return;
  w.text = text;
  el.style.setProperty(prop, text);
}

const isAway = () => typeof document !== "undefined" && document.documentElement.hasAttribute("data-away");
const px = (v: number) => `${Math.round(v)}px`;
/** Texts from whole pixels (rounded by the caller), a scale and an opacity. */
const translateText = (x: number, y: number) => `translate(${x}px, ${y}px)`;
const shadowText = (x: number, y: number, k: number) => `translate(${x}px, ${y}px) scale(${k.toFixed(3)})`;
const numberText = (v: number) => String(v);

const NO_JOLT: Readonly<Point> = Object.freeze({ x: 0, y: 0 });
// Points of one frame's drawing, kept for the next (the drawing hands none of them out).
const headAt: Point = { x: 0, y: 0 };
const aim: Point = { x: 0, y: 0 };
const topAt: Point = { x: 0, y: 0 };

/** Draws one frame of the pet (the gift and the particles are the caller's). */
export function pet_draw(f: PetFrame): void {
  const { s, dt } = f;
  const fig = f.fig ?? f.figure;
  if (!fig) return;
  const now = f.now ?? performance.now();
  const els = f.el ?? fig.els;
  const rig = fig.rig;
  const jolt = f.jolt ?? NO_JOLT;
  const P = s.u / MODEL_PX;
  fig.P = P;
  rig.u = s.u;
  fig.onFrame?.();
  if (!fig.advanced) fig.advance(dt, isSleep(f.action));
  fig.advanced = false;

  // 1-3. Pose, facing and look.
  smoothPose(fig.pose, s.want, dt, s.snap);
  fig.Y = stepFacing(fig.Y, s.face, s.ax, s.W, dt);
  let at: Point | null = s.lookAt;
  if (!at && s.lookOk && (f.pointerAt === undefined || (f.pointerAt !== null && now - f.pointerAt <= LOOK_POINTER_MS))) at = s.pointer();
  stepLook(rig.look, lookTarget(fig.point("head", 0, 4, 0, headAt), at, fig.Y + fig.pose.yaw, aim), s.look, dt);

  // 4. The rig, then the emotes on top of it: the main pose, then a second one (a cross-fade)
  // whose weight moves the offset from the main pose's towards its own.
  pet_rig(rig, fig.pose, fig.Y, s.spinAt);
  let dx = 0;
  let dy = 0;
  const apply = fig.deps.emoteApply;
  if (apply && s.em) ({ dx, dy } = apply(rig, s.em));
  if (apply && s.em2) {
    const d = apply(rig, s.em2);
    const w2 = clamp(s.em2.w, 0, 1);
    dx += (d.dx - dx) * w2;
    dy += (d.dy - dy) * w2;
  }
  fig.scene.updateMatrixWorld(true);

  // 5. The canvas's place.
  const hidden = s.hidden;
  fig.hidden = hidden;
  fig.left = s.ax + s.ox + dx + 0.5 * jolt.x - 50 * P;
  fig.top = s.ay + s.oy + dy + Math.min(0, jolt.y) - FLOOR * P;
  const root = els.figure;
  setStyleOf(root, "transform", translateText, Math.round(fig.left), Math.round(fig.top));
  setStyle(root, "clip-path", s.clip == null ? "none" : `inset(0px 0px ${px(Math.max(0, fig.top + FIG_H * P - s.clip))} 0px)`);
  setStyle(root, "visibility", hidden ? "hidden" : "visible");

  // 6. The held item.
  const item = fig.item;
  const tex = s.item && !hidden ? fig.itemTexture(s.item) : null;
  item.visible = tex !== null;
  if (tex) {
    const mat = item.material as SpriteMaterial;
    if (mat.map !== tex) {
      mat.map = tex;
      mat.needsUpdate = true;
    }
    mat.rotation = s.itemRot;
    const size = 5.5 * Math.max(0.05, s.itemSize);
    item.scale.set(size, size, 1);
    rig.parts.rightArm.localToWorld(item.position.set(-1, -10.5, 1.5));
    item.position.y -= 1;
    item.position.z += 3;
  }

  // 7. The season's headwear.
  if (now - fig.seasonAt >= SEASON_EVERY_MS) {
    fig.seasonAt = now;
    fig.season = season_now(fig.deps.date?.() ?? new Date(), fig.look());
  }
  fig.wearHat(fig.season === "winter" && !hidden);
  const pumpkin = fig.season === "halloween" && !hidden;
  fig.wearPumpkin(pumpkin);

  // 8. Blinking.
  const blink = fig.blink.shut(now);
  fig.shut(fig.lids !== null && !pumpkin && !hidden && (s.eyesShut || blink));

  // 9, 10. The broom and the cape.
  fig.holdBroom(s.prop === "broom" && !hidden);
  const breath = (1 + Math.sin(rig.phase)) / 2;
  const x = s.ax + s.ox + dx;
  const speed = fig.lastX === null || dt <= 0 ? 0 : Math.abs(x - fig.lastX) / dt;
  fig.lastX = x;
  const flutter = Math.min(1, speed / (60 * s.u)) * 0.9 + (s.oy < -2 ? 0.35 : 0) + 0.04 * breath;
  fig.flutter += (flutter - fig.flutter) * (1 - Math.exp(-6 * dt));
  const cape = rig.player.cape;
  cape.visible = fig.capeReady && !hidden;
  if (cape.visible) {
    cape.position.set(0, 8, -2.25 - 0.1 * breath);
    cape.scale.set(0.72, 0.5, 1);
    cape.rotation.x = 0.14 + fig.flutter;
  }

  // 11. Render (a hidden figure draws nothing, nor does a page that is away).
  if (!hidden && !isAway()) fig.draw();

  // 12. The shadow.
  const size = fig.pose.size;
  const a = Math.max(0, -s.oy - Math.min(0, dy)) / (40 * s.u);
  const k = Math.max(0, 1 - a);
  const shadow = els.shadow;
  setStyleOf(shadow, "opacity", numberText, hidden || s.clip != null ? 0 : Math.round(0.2 * k * size * 1000) / 1000);
  const scale = (0.55 + 0.45 * k) * (1 + 0.6 * fig.pose.lie - (f.action === "headspin" ? 0.4 : 0)) * size * ((s.u * 14) / 32);
  setStyleOf(shadow, "transform", shadowText, Math.round(s.ax + s.ox), Math.round(s.ay), scale);

  // 13. The anchors of the icon and the bubble.
  if (els.emoteAt || els.sayAt) {
    const top = fig.headTop(topAt);
    setStyleOf(els.emoteAt, "transform", translateText, Math.round(top.x), Math.round(top.y));
    const sayAt = els.sayAt;
    if (sayAt) {
      const bubble = sayAt.firstElementChild;
      const fills = bubble ? (bubbleFills.get(bubble) ?? 0) : 0;
      if (bubble !== fig.sayEl || fills !== fig.sayFills) {
        fig.sayEl = bubble;
        fig.sayFills = fills;
        fig.sayW = bubble ? (bubble as HTMLElement).offsetWidth : 0;
      }
      const w = fig.sayW;
      const bx = clamp(top.x, w / 2 + 4 * P, s.W - w / 2 - 4 * P);
      setStyleOf(sayAt, "transform", translateText, Math.round(bx), Math.round(top.y - 4 * P));
    }
  }
}
