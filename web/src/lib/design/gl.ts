// WebGL contexts are a scarce thing: past a handful of live ones the engine drops the oldest (the
// pet's, the account figure's) without asking. So the page gives each context back itself, at once,
// when its canvas goes, instead of waiting for a collector, and a context that is lost while its
// canvas is still in use is written to the shell log.
import { uiLog } from "../shell";

/** What a 3D viewer over a canvas offers for giving its context back (skinview3d's viewer). */
export interface GlViewer {
  canvas: HTMLCanvasElement;
  renderer: { forceContextLoss(): void };
  dispose(): void;
}

const given = new WeakSet<HTMLCanvasElement>();

/** Logs "webgl context lost: {what}" when the engine takes the canvas's context away while the page still uses it. */
export function watchContext(canvas: HTMLCanvasElement, what: string): void {
  canvas.addEventListener("webglcontextlost", () => {
    if (!given.has(canvas)) void uiLog(`webgl context lost: ${what}`);
  });
}

/** Frees the viewer's resources and loses its context on purpose, so that the engine has it back now. */
export function giveBack(v: GlViewer): void {
  given.add(v.canvas);
  try {
    v.dispose();
  } finally {
    try {
      v.renderer.forceContextLoss();
    } catch {
      // A renderer that never had a working context has nothing to give back.
    }
  }
}

/** True when the viewer's context was lost (by the engine or given back) and it cannot draw any more. */
export function contextGone(v: { renderer: { getContext(): { isContextLost(): boolean } } }): boolean {
  try {
    return v.renderer.getContext().isContextLost();
  } catch {
    return true;
  }
}
