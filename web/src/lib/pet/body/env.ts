// The page as the pet's body sees it in the webview: its frames (from a timer), the monotonic
// clock, the window and document, the away state and the shell window's moved event.
import { onBack } from "../../design/away";
import { cancelFrame, nextFrame } from "../../design/frames";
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
    // Frames from a timer: the body asks for one 60 times a second for as long as it lives.
    raf: (cb) => nextFrame(cb),
    caf: (id) => cancelFrame(id),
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
