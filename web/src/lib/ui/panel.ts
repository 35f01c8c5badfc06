// Panel textures: a panel given a seed wears the design library's surface texture in `--ptex`.
import { surface } from "../design/surface";

/** Paints the panel's texture into `--ptex` and keeps it current; returns the stop function. */
export function panelSurface(el: HTMLElement, seed: string): () => void {
  return surface(el, seed, { prop: "--ptex" });
}

/** The same as a Svelte action: `use:panel={seed}`. */
export function panel(el: HTMLElement, seed: string) {
  let stop = panelSurface(el, seed);
  return {
    update(next: string) {
      stop();
      stop = panelSurface(el, next);
    },
    destroy: () => stop(),
  };
}
