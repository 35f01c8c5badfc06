// PLACEHOLDER until the fx work is merged
import type { FxLayer, Particle, ParticleKind, SceneDraw } from "../types";

/** The pet's foods by picture name. */
export const FOODS: readonly string[] = [];

/** Starts loading the pet's pictures. */
export function pet_preload(): void {}

/** The picture of an item (a food or "diamond"), or null while it is not loaded. */
export function pet_item_picture(_name: string): CanvasImageSource | null {
  return null;
}

/** The particle layer on the back and front canvases. */
export function makeFxLayer(_back: HTMLCanvasElement, _front: HTMLCanvasElement): FxLayer {
  const list: Particle[] = [];
  return {
    add(p: Partial<Particle> & { kind: ParticleKind; x: number; y: number }) {
      void p;
    },
    burst() {},
    step() {},
    render() {},
    resize() {},
    get busy() {
      return list.length > 0;
    },
    draw: null as SceneDraw | null,
    dispose() {},
  };
}
