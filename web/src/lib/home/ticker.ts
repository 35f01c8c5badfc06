// The number ticker of the status line: a change between two "online/max" texts slides every
// character in, from below when the online count grew or held, from above when it fell; any other
// change fades the new text in. Both move in hard steps, like the rest of the pixel page.
import { reduce } from "../design/motion";

export type TickPlan = { how: "none" } | { how: "fade" } | { how: "slide"; from: "below" | "above" };

const NUMBERS = /^(\d+)\/(\d+)$/;

export const SLIDE_MS = 240;
export const SLIDE_STEPS = 4;
export const FADE_MS = 200;
export const FADE_STEPS = 5;

/** How the text `next` replaces `prev`. */
export function tickPlan(prev: string, next: string, reduced: boolean): TickPlan {
  if (reduced || prev === next) return { how: "none" };
  const a = NUMBERS.exec(prev);
  const b = NUMBERS.exec(next);
  if (!a || !b) return { how: "fade" };
  return { how: "slide", from: Number(b[1]) >= Number(a[1]) ? "below" : "above" };
}

function draw(node: HTMLElement, text: string, plan: TickPlan): void {
  node.replaceChildren();
  if (plan.how !== "slide") {
    node.textContent = text;
    if (plan.how === "fade" && node.animate) {
      node.animate([{ opacity: 0 }, { opacity: 1 }], { duration: FADE_MS, easing: `steps(${FADE_STEPS}, end)` });
    }
    return;
  }
  const shift = plan.from === "below" ? "100%" : "-100%";
  for (const ch of text) {
    const span = document.createElement("span");
    span.className = "tk";
    span.textContent = ch;
    node.append(span);
    span.animate?.([{ transform: `translateY(${shift})` }, { transform: "translateY(0)" }], {
      duration: SLIDE_MS,
      easing: `steps(${SLIDE_STEPS}, end)`,
    });
  }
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
