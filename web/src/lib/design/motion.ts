// Whether the page may move: the system's reduced-motion preference, the `motion` setting
// (written to `data-motion`), a hidden page and the away state.

let query: MediaQueryList | null = null;

function systemReduces(): boolean {
  if (typeof window === "undefined" || !window.matchMedia) return false;
  if (!query) query = window.matchMedia("(prefers-reduced-motion: reduce)");
  return query.matches;
}

/** `reduce.matches`: true when the system prefers reduced motion or `data-motion` is "reduce". */
export const reduce = {
  get matches(): boolean {
    if (typeof document !== "undefined" && document.documentElement.dataset.motion === "reduce") return true;
    return systemReduces();
  },
};

export const pageHidden = () => typeof document !== "undefined" && document.visibilityState === "hidden";
export const pageAway = () => typeof document !== "undefined" && document.documentElement.hasAttribute("data-away");

/**
 * The query whose change events are listened to. It is never asked for `matches`: the engine
 * compares a query's answer with the one it last gave, so a query that the frame loops read
 * (`reduce`) has often told its new answer before the change is dispatched, and then no change
 * is dispatched at all.
 */
let changes: MediaQueryList | null = null;

/** Calls back whenever the answer of `reduce` may have changed (preference or setting). */
export function onMotionChange(cb: () => void): () => void {
  if (typeof window === "undefined") return () => {};
  if (!changes && window.matchMedia) changes = window.matchMedia("(prefers-reduced-motion: reduce)");
  const list = changes;
  list?.addEventListener("change", cb);
  const mo = new MutationObserver(cb);
  mo.observe(document.documentElement, { attributes: true, attributeFilter: ["data-motion"] });
  return () => {
    list?.removeEventListener("change", cb);
    mo.disconnect();
  };
}
