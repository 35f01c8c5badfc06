// PLACEHOLDER until the rig work is merged
import type { PetState, Point } from "../types";

export interface FigureOptions {
  /** Skin source and model are read every frame by the drawing. */
  mascot: boolean;
}

/** The 3D figure on the pet's canvas with its screen-point queries and hit test. */
export interface Figure {
  headTop(): Point;
  mouth(): Point;
  hand(side: "l" | "r"): Point;
  shoulder(side: "l" | "r"): Point;
  center(): Point;
  eye(side: -1 | 1): Point;
  butt(): Point;
  /** The part name under a window point, or null. */
  figurePart(x: number, y: number): string | null;
  dispose(): void;
}

/** Makes the figure; null when it cannot be made (no WebGL). */
export function makeFigure(_canvas: HTMLCanvasElement, _s: PetState, _o: FigureOptions): Figure | null {
  return null;
}

/** One frame of drawing: pose smoothing, rig, canvas placement, shadow, item, anchors. */
export function pet_draw(_frame: { figure: Figure | null; s: PetState; dt: number; el: PetElements }): void {}

/** The pet's page elements the drawing places. */
export interface PetElements {
  shadow: HTMLElement;
  figure: HTMLElement;
  emoteAt: HTMLElement;
  sayAt: HTMLElement;
  gift: HTMLElement | null;
}

/** The season's pet decoration now: "winter", "halloween" or null. */
export function season_now(): "winter" | "halloween" | null {
  return null;
}
