// The page as the pet's body sees it in the webview: animation frames, the monotonic clock, the
// window and document, the away state and the shell window's moved event.
import { onBack } from "../../design/away";
import { win as shellWindow } from "../../shell";
import type { Point } from "../types";
import type { BodyEnv } from "./host";

function movedPayload(p: unknown): Point | null {
  if (typeof p !== "object" || p === null) return null;
  const { x, y } = p as { x?: unknown; y?: unknown };
  return typeof x === "number" && typeof y === "number" && Number.isFinite(x) && Number.isFinite(y) ? { x, y } : null;
}

export function browserEnv(): BodyEnv {
  return {
    raf: (cb) => requestAnimationFrame(cb),
    caf: (id) => cancelAnimationFrame(id),
    now: () => performance.now(),
    win: window,
    doc: document,
    away: () => document.documentElement.hasAttribute("data-away"),
    onBack,
    onMoved: (cb) =>
      shellWindow.onMoved((e) => {
        const p = movedPayload(e.payload);
        if (p) cb(p);
      }),
  };
}
