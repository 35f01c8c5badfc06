// The speech bubble's contents: the text cut at each "💜" with a heart icon between the pieces.
// Every piece goes in as a text node, so a name from a server or a player is shown as it is
// written and never read as markup.

export const HEART = "💜";

export function speechParts(text: string): string[] {
  return text.split(HEART);
}

/** The few document calls the bubble needs (the page's document fits). */
export interface BubbleDoc {
  createTextNode(text: string): Node;
  createElement(tag: string): HTMLElement;
}

/**
 * Fills the bubble: text pieces and, between them, a span holding the heart icon (`heartIcon`
 * makes the icon's own element; it never sees the text).
 */
export function fillBubble(el: HTMLElement, text: string, doc: BubbleDoc, heartIcon: () => Node): void {
  el.replaceChildren();
  speechParts(text).forEach((piece, i) => {
    if (i > 0) {
      const h = doc.createElement("span");
      h.className = "pet-heart";
      h.appendChild(heartIcon());
      el.appendChild(h);
    }
    if (piece) el.appendChild(doc.createTextNode(piece));
  });
}

/** The icon shown for an emote name and the class that colours it. */
export function emoteIcon(name: string): { icon: string; cls: string } {
  if (name === "sick") return { icon: "spiral", cls: "e-sick" };
  return { icon: name, cls: `e-${name}` };
}
