// The number ticker of the status line: a change between two "online/max" texts slides the
// characters in, from below when the online count grew or held, from above when it fell; any other
// change fades the new text in. Both move in hard steps, like the rest of the pixel page.
import { reduce } from "../design/motion";

export type TickPlan = { how: "none" } | { how: "fade" } | { how: "slide"; from: "below" | "above" };

const NUMBERS = /^(\d+)\/(\d+)$/;

/** How the text `next` replaces `prev`. */
export function tickPlan(prev: string, next: string, reduced: boolean): TickPlan {
  if (reduced || prev === next) return { how: "none" };
  const a = NUMBERS.exec(prev);
  const b = NUMBERS.exec(next);
  if (!a || !b) return { how: "fade" };
  return { how: "slide", from: Number(b[1]) >= Number(a[1]) ? "below" : "above" };
}

/**
 * The moves are the style sheet's animations, started by a class (see "tk-" in design.css). WebKit
 * keeps something of every animation the page ever ran, a few hundred bytes each, whether made
 * from script or by the style sheet; the ticker changes every few seconds on every card, so it
 * runs as few as it can. The characters of a slide all move together by their common height, so
 * the whole text moves as one: one animation a change instead of one a character.
 */
function draw(node: HTMLElement, text: string, plan: TickPlan): void {
  node.replaceChildren();
  if (plan.how !== "slide") {
    node.textContent = text;
    if (plan.how === "fade") {
      // Two names for the same fade: switching between them starts it again.
      const again = node.classList.contains("tk-fa");
      node.classList.remove("tk-fa", "tk-fb");
      node.classList.add(again ? "tk-fb" : "tk-fa");
    }
    return;
  }
  const span = document.createElement("span");
  span.className = plan.from === "below" ? "tk tk-up" : "tk tk-down";
  span.textContent = text;
  node.append(span);
}

/** A Svelte action showing `text` in the node, moving between successive texts. */
export function ticker(node: HTMLElement, text: string) {
  let shown = text;
  node.textContent = text;
  return {
    update(next: string) {
      if (next === shown) return;
      const plan = tickPlan(shown, next, reduce.matches);
      shown = next;
      draw(node, next, plan);
    },
  };
}
