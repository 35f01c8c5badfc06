// Texts from outside may be far longer than any box: what a box shows is cut to a bound before it
// reaches the page (the box's own style then cuts it to its space with an ellipsis), and so is the
// tooltip that shows more of it.

/** At most this many characters of an outside text go into a box that shows a line or a few. */
export const SHOWN_MAX = 300;
/** At most this many characters go into a tooltip. */
export const TIP_MAX = 1000;

/** The text cut to `max` characters, with "…" when it was longer; a split surrogate pair is dropped. */
export function clip(text: unknown, max: number): string {
  const s = typeof text === "string" ? text : text === null || text === undefined ? "" : String(text);
  if (s.length <= max) return s;
  let cut = s.slice(0, max);
  const last = cut.charCodeAt(cut.length - 1);
  if (last >= 0xd800 && last <= 0xdbff) cut = cut.slice(0, -1);
  return `${cut}…`;
}
