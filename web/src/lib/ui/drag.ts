// Drag scrolling inside scroll areas, with a fling on release, and window dragging from empty
// places of the page. Mouse, primary button only.
import { reduce } from "../design/motion";

/** Vertical movement before a press becomes a drag-scroll. */
export const DRAG_SLOP_PX = 5;
export const FLING_SAMPLES = 12;
export const FLING_WINDOW_MS = 80;
export const FLING_DECAY_MS = 325;
export const FLING_STOP = 0.02;
export const FLING_MAX_FRAME_MS = 48;

/**
 * Where a drag counts its movement from once a move at `at` has crossed the slop from the press at
 * `start`: only the first pixels are dead, so a drag whose moves came in one event (a busy page)
 * is not lost.
 */
export function pastSlop(start: number, at: number): number {
  return start + Math.sign(at - start) * DRAG_SLOP_PX;
}

export interface Sample {
  t: number;
  y: number;
}

/**
 * The moves a pointer event stands for, each with its own time and place: a page too busy to
 * handle moves as they come gets several merged into one event, and a throw's speed is the
 * pointer's, not the page's.
 */
export function mergedMoves(e: PointerEvent): readonly PointerEvent[] {
  const merged = typeof e.getCoalescedEvents === "function" ? e.getCoalescedEvents() : [];
  return merged.length > 0 ? merged : [e];
}

/** Keeps a pointer move's place on `axis` for the throw, the last `FLING_SAMPLES` of them. */
export function sample(samples: Sample[], e: PointerEvent, axis: "x" | "y"): void {
  for (const m of mergedMoves(e)) samples.push({ t: m.timeStamp, y: axis === "x" ? m.clientX : m.clientY });
  if (samples.length > FLING_SAMPLES) samples.splice(0, samples.length - FLING_SAMPLES);
}

/** The speed in px per ms over the samples of the last 80 ms (0 without two of them). */
export function flingSpeed(samples: readonly Sample[]): number {
  if (samples.length < 2) return 0;
  const last = samples[samples.length - 1];
  const recent = samples.filter((s) => last.t - s.t <= FLING_WINDOW_MS);
  if (recent.length < 2) return 0;
  const first = recent[0];
  const dt = last.t - first.t;
  return dt > 0 ? (last.y - first.y) / dt : 0;
}

/** One frame of a fling: the distance to scroll and the speed after it. */
export function flingStep(speed: number, dtMs: number): { by: number; speed: number } {
  const dt = Math.min(FLING_MAX_FRAME_MS, Math.max(0, dtMs));
  return { by: speed * dt, speed: speed * Math.exp(-dt / FLING_DECAY_MS) };
}

const LEFT_ALONE = '[data-drag], .logp, [data-select], input, textarea, select, [contenteditable=""], [contenteditable="true"], [data-no-drag]';
// "[data-click]" marks an element that answers clicks of its own without being a control (a
// server card chooses its server on a click and opens its client on a double click): the window
// manager would take the release of a window drag started there, and the click with it.
const INTERACTIVE =
  'button, a, input, textarea, select, label, summary, [contenteditable=""], [contenteditable="true"], ' +
  '[role=button], [role=tab], [role=slider], [role=switch], [role=radio], [role=checkbox], [role=option], [role=menuitem], [tabindex], [data-click]';

function scroller(el: Element | null): HTMLElement | null {
  for (let e = el; e && e !== document.documentElement; e = e.parentElement) {
    const s = getComputedStyle(e);
    if ((s.overflowY === "auto" || s.overflowY === "scroll") && e.scrollHeight > e.clientHeight) return e as HTMLElement;
  }
  return null;
}

/** Whether the press lies on the element's own scroll bar. */
function onScrollBar(el: HTMLElement, e: PointerEvent): boolean {
  const r = el.getBoundingClientRect();
  const bar = el.offsetWidth - el.clientWidth;
  return bar > 0 && e.clientX >= r.right - bar;
}

/** Starts drag scrolling and window dragging; returns the function that stops them. */
export function dragStart(startWindowDrag: () => unknown, blocked: () => boolean = () => false): () => void {
  let fling = 0;
  const stopFling = () => {
    if (fling) cancelAnimationFrame(fling);
    fling = 0;
  };

  const down = (e: PointerEvent) => {
    stopFling();
    if (e.pointerType !== "mouse" || e.button !== 0 || blocked()) return;
    const target = e.target as Element;
    if (!(target instanceof Element) || target.closest(LEFT_ALONE)) return;
    const area = scroller(target);
    if (area) {
      if (onScrollBar(area, e)) return;
      scrollDrag(area, e);
      return;
    }
    if (target.closest(INTERACTIVE) || target.closest("dialog, [role=dialog], [data-drag-region]")) return;
    void startWindowDrag();
  };

  function scrollDrag(area: HTMLElement, start: PointerEvent) {
    let dragging = false;
    let lastY = start.clientY;
    const samples: Sample[] = [];
    const id = start.pointerId;
    const move = (e: PointerEvent) => {
      if (e.pointerId !== id) return;
      if (!dragging) {
        if (Math.abs(e.clientY - start.clientY) < DRAG_SLOP_PX) return;
        dragging = true;
        lastY = pastSlop(start.clientY, e.clientY);
        try {
          area.setPointerCapture(id);
        } catch {
          // The pointer may already be gone.
        }
        document.documentElement.classList.add("grabbing");
      }
      area.scrollTop -= e.clientY - lastY;
      lastY = e.clientY;
      sample(samples, e, "y");
    };
    const up = (e: PointerEvent) => {
      if (e.pointerId !== id) return;
      window.removeEventListener("pointermove", move, true);
      window.removeEventListener("pointerup", up, true);
      window.removeEventListener("pointercancel", up, true);
      if (!dragging) return;
      document.documentElement.classList.remove("grabbing");
      const swallow = (c: MouseEvent) => {
        c.stopPropagation();
        c.preventDefault();
      };
      window.addEventListener("click", swallow, { capture: true, once: true });
      setTimeout(() => window.removeEventListener("click", swallow, true), 0);
      let speed = -flingSpeed(samples);
      if (reduce.matches || Math.abs(speed) < FLING_STOP) return;
      let last = performance.now();
      const step = (now: number) => {
        const s = flingStep(speed, now - last);
        last = now;
        const before = area.scrollTop;
        area.scrollTop += s.by;
        speed = s.speed;
        if (Math.abs(speed) < FLING_STOP || area.scrollTop === before) {
          fling = 0;
          return;
        }
        fling = requestAnimationFrame(step);
      };
      fling = requestAnimationFrame(step);
    };
    window.addEventListener("pointermove", move, true);
    window.addEventListener("pointerup", up, true);
    window.addEventListener("pointercancel", up, true);
  }

  window.addEventListener("pointerdown", down);
  window.addEventListener("wheel", stopFling, { passive: true });
  return () => {
    stopFling();
    window.removeEventListener("pointerdown", down);
    window.removeEventListener("wheel", stopFling);
  };
}
