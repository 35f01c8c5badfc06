// Dropping files on the page. The shell reports files dragged over its window with their paths;
// the page hands them to the drop zone that is open and topmost, the one registered last.
import { listenFileDrop } from "../webview";
import type { Unlisten } from "../hv";

export interface DropZone {
  /** The element marked `data-drop-over` while files hover the window. */
  el?: HTMLElement | null;
  /** Extensions taken, lower case without the dot; empty takes every file. */
  accept?: readonly string[];
  files(paths: string[]): void;
  hover?(over: boolean): void;
}

const zones: DropZone[] = [];
let hovering = false;

/** The paths a zone takes. */
export function acceptedPaths(paths: readonly string[], accept: readonly string[] = []): string[] {
  if (accept.length === 0) return [...paths];
  return paths.filter((p) => {
    const dot = p.lastIndexOf(".");
    const slash = Math.max(p.lastIndexOf("/"), p.lastIndexOf("\\"));
    return dot > slash && accept.includes(p.slice(dot + 1).toLowerCase());
  });
}

function top(): DropZone | null {
  return zones.length ? zones[zones.length - 1] : null;
}

function setHover(over: boolean) {
  const z = top();
  for (const other of zones) if (other !== z || !over) other.el?.removeAttribute("data-drop-over");
  if (over) z?.el?.setAttribute("data-drop-over", "");
  if (hovering !== over) {
    hovering = over;
    z?.hover?.(over);
  }
}

/** Handles one report of the shell (exported for the page's own tests). */
export function fileDropEvent(paths: string[], over: boolean): void {
  if (over) {
    setHover(true);
    return;
  }
  setHover(false);
  const z = top();
  if (!z || paths.length === 0) return;
  const taken = acceptedPaths(paths, z.accept);
  if (taken.length) z.files(taken);
}

/** Registers a drop zone; returns the function that removes it. */
export function dropZone(zone: DropZone): () => void {
  zones.push(zone);
  return () => {
    const i = zones.indexOf(zone);
    if (i >= 0) zones.splice(i, 1);
    zone.el?.removeAttribute("data-drop-over");
  };
}

/** Listens to the shell's file drops; resolves to the function that stops listening. */
export function fileDropStart(): Promise<Unlisten> {
  return listenFileDrop(fileDropEvent);
}
