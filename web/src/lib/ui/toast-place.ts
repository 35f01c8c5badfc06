// Where the toasts stand: at the top right, unless that would cover an open window, a banner, the
// crash view's log or a scroll bar (the elements marked `data-toast-avoid`; a scroll area marked
// with the value "bar" is kept clear of only its scroll bar); then below it when one toast fits
// there, else beside it on the side with more room (narrower when the room is short), else below
// it all the same.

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
  /** The stack's height now and its first toast's height. */
  stackH: number;
  firstH: number;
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
  let p = i.home;
  if (hit(p, i.stackH).length === 0) return p;

  // Below what is in the way, as long as one toast still fits above the viewport's bottom.
  for (let n = 0; n < boxes.length + 1; n++) {
    const blocking = hit(p, Math.max(i.stackH, i.firstH));
    if (blocking.length === 0) break;
    p = { ...p, top: Math.max(...blocking.map((b) => b.bottom)) + i.gap };
  }
  if (p.top + i.firstH <= i.h - i.gap && hit(p, i.firstH).length === 0) return p;

  // Beside it: the side with more room between the boxes in the stack's way and the viewport's edge.
  const inWay = hit(i.home, Math.max(i.stackH, i.firstH));
  const leftMost = Math.min(...inWay.map((b) => b.left));
  const rightMost = Math.max(...inWay.map((b) => b.right));
  const roomRight = i.w - rightMost - 2 * i.gap;
  const roomLeft = leftMost - 2 * i.gap;
  if (Math.max(roomRight, roomLeft) >= i.minW) {
    const width = Math.min(i.home.width, Math.max(roomRight, roomLeft));
    const right = roomRight >= roomLeft ? i.gap : i.w - leftMost + i.gap;
    const beside = { right, top: i.home.top, width };
    if (hit(beside, i.firstH).length === 0) return beside;
  }
  return p;
}
