// Placing floating things (menus, tooltips) inside the window.

/** A menu at (x, y), moved so that it keeps `margin` px from the right and bottom edges. */
export function placeMenu(x: number, y: number, w: number, h: number, winW: number, winH: number, margin = 4): { x: number; y: number } {
  return {
    x: Math.max(0, Math.min(x, winW - margin - w)),
    y: Math.max(0, Math.min(y, winH - margin - h)),
  };
}

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/**
 * A tooltip of w x h centred below the target, `gap` below it and at least `gap` from the area's
 * edges, or above the target when it would leave the bottom.
 */
export function placeTip(target: Box, w: number, h: number, area: Box, gap: number): { x: number; y: number } {
  const cx = (target.left + target.right) / 2;
  const x = Math.max(area.left + gap, Math.min(cx - w / 2, area.right - gap - w));
  let y = target.bottom + gap;
  if (y + h > area.bottom - gap) y = Math.max(area.top + gap, target.top - gap - h);
  return { x, y };
}
