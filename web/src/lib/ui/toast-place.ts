// Where the toasts stand: at the top right, unless that would cover an open window, a banner, the
// crash view's log, a scroll bar or a card's buttons (the elements marked `data-toast-avoid`; a
// scroll area marked with the value "bar" is kept clear of only its scroll bar); then below it when
// all of them fit there, else beside it on the side with more room (narrower when the room is
// short); where neither holds them all, they stand over it, each one whole inside the viewport.

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface StackPlace {
  /** Distance of the stack's right edge from the viewport's right edge. */
  right: number;
  top: number;
  width: number;
}

export interface PlaceInput {
  /** The viewport's size. */
  w: number;
  h: number;
  /** The stack's place when nothing is in the way. */
  home: StackPlace;
  /** The stack's height now, and the width it has now. */
  stackH: number;
  stackW: number;
  /** The narrowest the stack may become beside a window. */
  minW: number;
  /** The room kept between the stack and what it avoids, and to the viewport's edges. */
  gap: number;
  avoid: readonly Box[];
}

/** The sizes of a scroll area that tell where its vertical scroll bar is (an element has them all). */
export interface ScrollSizes {
  offsetWidth: number;
  clientWidth: number;
  clientLeft: number;
  scrollHeight: number;
  clientHeight: number;
}

/**
 * The vertical scroll bar of a scroll area whose box is `r`, or null while it has none: between
 * its padding box and its right border (the borders taken as equal on both sides), and at least
 * `least` wide, since a scroll bar drawn over the content (overlay scroll bars) takes no room.
 */
export function scrollBarBox(r: Box, m: ScrollSizes, least: number): Box | null {
  if (m.scrollHeight <= m.clientHeight) return null;
  const bar = Math.max(least, m.offsetWidth - m.clientWidth - 2 * m.clientLeft);
  const right = r.right - m.clientLeft;
  return { left: right - bar, right, top: r.top, bottom: r.bottom };
}

const overlaps = (a: Box, b: Box) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

function column(w: number, p: StackPlace, height: number): Box {
  return { left: w - p.right - p.width, right: w - p.right, top: p.top, bottom: p.top + height };
}

export function toastPlace(i: PlaceInput): StackPlace {
  const boxes = i.avoid.filter((b) => b.right > b.left && b.bottom > b.top);
  const hit = (p: StackPlace, height: number) => boxes.filter((b) => overlaps(column(i.w, p, height), b));
  // The stack's height at a width: narrower, its texts take more lines; counted as growing with
  // the narrowing in full, which no stack outgrows, so a place that fits by it fits in truth.
  const tall = (width: number) => (width < i.stackW ? (i.stackH * i.stackW) / width : i.stackH);
  const fits = (p: StackPlace) => {
    const height = tall(p.width);
    return p.top + height <= i.h - i.gap && hit(p, height).length === 0;
  };
  if (hit(i.home, i.stackH).length === 0) return i.home;

  // Below what is in the way: the first place going down where the whole stack is clear.
  const tops = [...new Set(boxes.map((b) => b.bottom + i.gap).filter((t) => t > i.home.top))].sort((a, b) => a - b);
  for (const top of tops) {
    const below = { ...i.home, top };
    if (fits(below)) return below;
  }

  // Beside it: the side with more room between the boxes in the stack's way and the viewport's edge.
  const inWay = hit(i.home, i.stackH);
  const leftMost = Math.min(...inWay.map((b) => b.left));
  const rightMost = Math.max(...inWay.map((b) => b.right));
  const roomRight = i.w - rightMost - 2 * i.gap;
  const roomLeft = leftMost - 2 * i.gap;
  if (Math.max(roomRight, roomLeft) >= i.minW) {
    const width = Math.min(i.home.width, Math.max(roomRight, roomLeft));
    const right = roomRight >= roomLeft ? i.gap : i.w - leftMost + i.gap;
    const beside = { right, top: i.home.top, width };
    if (fits(beside)) return beside;
  }

  // Nowhere clear holds it all: over what is in the way, as low as it goes with every toast inside
  // the viewport, where each can still be read and closed.
  return { ...i.home, top: Math.max(i.home.top, i.h - i.gap - i.stackH) };
}
