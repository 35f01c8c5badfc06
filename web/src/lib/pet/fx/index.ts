// PLACEHOLDER until the fx work is merged
import type { FxLayer } from "../types";

export type PetImage = CanvasImageSource & { readonly width: number; readonly height: number };

export const FOODS: readonly string[] = [];

export function pet_picture(_name: string): PetImage | null {
  return null;
}

export function pet_item_picture(_name: string): PetImage {
  const c = document.createElement("canvas");
  c.width = c.height = 16;
  return c;
}

export function pet_preload(): void {}

export function makeFxLayer(_parent: HTMLElement, _o: Record<string, unknown> = {}): FxLayer {
  return { add() {}, burst() {}, step() {}, render() {}, resize() {}, busy: false, draw: null, dispose() {} };
}
