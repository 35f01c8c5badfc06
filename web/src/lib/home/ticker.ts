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

// "label" is a button's new label: in fifths from the first, 36 ms apart (see fadeInLabel).
type MoveKind = "up" | "down" | "fade" | "label";

/** Each move's steps and their length: a slide by a quarter of the height at a time, a fade in fifths. */
const STEPS: Record<MoveKind, number> = { up: 4, down: 4, fade: 5, label: 5 };
const STEP_MS: Record<MoveKind, number> = { up: 60, down: 60, fade: 40, label: 36 };

/** A move in progress: the element, how it moves, when it started and the step it shows. */
interface Move {
  el: HTMLElement;
  kind: MoveKind;
  at: number;
  shown: number;
}

const moves = new Set<Move>();
let timer: ReturnType<typeof setTimeout> | null = null;

function pose(m: Move, step: number): void {
  const done = step >= STEPS[m.kind];
  if (m.kind === "fade") m.el.style.opacity = done ? "" : String(step / STEPS.fade);
  else if (m.kind === "label") m.el.style.opacity = done ? "" : String((step + 1) / STEPS.label);
  else m.el.style.transform = done ? "" : `translateY(${(m.kind === "up" ? 100 : -100) * (1 - step / STEPS[m.kind])}%)`;
}

/** Sets the one timer that serves every move for the soonest next step of any of them. */
function schedule(now: number): void {
  if (timer) clearTimeout(timer);
  timer = null;
  let soonest = Infinity;
  for (const m of moves) soonest = Math.min(soonest, m.at + (m.shown + 1) * STEP_MS[m.kind]);
  // Whole milliseconds, at least one, so that a timer firing a hair early cannot ask again at once.
  if (moves.size > 0) timer = setTimeout(tick, Math.max(1, Math.ceil(soonest - now)));
}

/** Shows every move's step for now: moves begun together step together, in one style pass. */
function tick(): void {
  const now = performance.now();
  for (const m of moves) {
    const step = Math.min(STEPS[m.kind], Math.floor((now - m.at) / STEP_MS[m.kind]));
    if (step !== m.shown) {
      m.shown = step;
      pose(m, step);
    }
    if (step >= STEPS[m.kind] || !m.el.isConnected) moves.delete(m);
  }
  schedule(now);
}

function begin(el: HTMLElement, kind: MoveKind): void {
  for (const m of moves) if (m.el === el) moves.delete(m);
  const now = performance.now();
  const m: Move = { el, kind, at: now, shown: 0 };
  pose(m, 0);
  moves.add(m);
  schedule(now);
}

/** Fades a button's changed label in over 180 ms in steps of a fifth, on the ticker's timer. */
export function fadeInLabel(el: HTMLElement): void {
  begin(el, "label");
}

/**
 * The moves are stepped from a timer, not run as animations: WebKit keeps something of every
 * animation the page ever ran, whether made from script or by the style sheet, with the element
 * under it, and the ticker changes every few seconds on every card. The characters of a slide all
 * move together, so the whole text moves as one line.
 *
 * The line is one span and one text node for good, and a change only rewrites the text: WebKitGTK
 * holds on to a box it took down for a good while (a couple of thousand of them before it lets
 * them go), so a new span, or new text straight in the flex line, for every change would pile up
 * boxes on an idle home screen.
 */
function draw(line: Line, text: string, plan: TickPlan): void {
  line.text.data = text;
  if (plan.how === "slide") begin(line.span, plan.from === "below" ? "up" : "down");
  else if (plan.how === "fade") begin(line.span, "fade");
}

/** The span a ticker moves and the text node inside it. */
interface Line {
  span: HTMLElement;
  text: Text;
}

/** A Svelte action showing `text` in the node, moving between successive texts. */
export function ticker(node: HTMLElement, text: string) {
  const doc = node.ownerDocument;
  const line: Line = { span: doc.createElement("span"), text: doc.createTextNode(text) };
  line.span.className = "tk";
  line.span.append(line.text);
  node.replaceChildren(line.span);
  let shown = text;
  return {
    update(next: string) {
      if (next === shown) return;
      const plan = tickPlan(shown, next, reduce.matches);
      shown = next;
      draw(line, next, plan);
    },
  };
}
