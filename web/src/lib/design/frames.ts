// Frames for the loops that run for as long as the page lives (the backdrop's lights, the drifting
// ribbon, the snow, the pet), taken from a timer rather than from requestAnimationFrame.
//
// WebKitGTK keeps a little memory for every animation-frame callback it runs and never gives it
// back: a bare window whose script asks for a frame, and does nothing else, grows by about
// 0.18 MiB a minute at 60 frames a second. The same loop on a timer stays flat. A timer also
// keeps running in a hidden window, where frames stop, so every loop here checks for one itself.

/** One frame at 60 a second. */
export const FRAME_MS = 1000 / 60;

/** A timer's id, a number in the page as an animation frame's is. */
export type FrameId = number;

/** Calls `cb` with the time (as `performance.now()`) after `ms`, one frame by default. */
export function nextFrame(cb: (now: number) => void, ms: number = FRAME_MS): FrameId {
  return setTimeout(() => cb(performance.now()), ms) as unknown as FrameId;
}

export function cancelFrame(id: FrameId | null | undefined): void {
  if (id != null) clearTimeout(id);
}
