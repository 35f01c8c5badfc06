// Finds web addresses in plain text, so that outside text can show them as links without ever
// being read as markup: the text is cut into segments, and the page draws each segment as text or as
// a link element of its own.

export type Segment = { text: string; href?: string };

// An address runs from "http://" or "https://" over anything but blanks, angle brackets, quotes
// and guillemets; the punctuation that closes a sentence is not part of it.
// (The guillemets are written as escapes so that the built script stays ASCII.)
const ADDRESS = /https?:\/\/[^\s<>"'\u00ab\u00bb]+/gi;
const TRAILING = /[.,;:!?)]+$/;

/** The text cut into plain segments and address segments, in order; empty segments are left out. */
export function linkify(text: string): Segment[] {
  const out: Segment[] = [];
  let from = 0;
  for (const m of text.matchAll(ADDRESS)) {
    const start = m.index ?? 0;
    const href = m[0].replace(TRAILING, "");
    // "https://" alone (everything after it was punctuation) is no address.
    if (!/^https?:\/\/./i.test(href)) continue;
    if (start > from) out.push({ text: text.slice(from, start) });
    out.push({ text: href, href });
    from = start + href.length;
  }
  if (from < text.length) out.push({ text: text.slice(from) });
  return out;
}
