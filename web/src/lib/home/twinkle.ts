// The runes' twinkle: now and then two marks of idle cards flicker. The card draws a mark's
// `data-twinkle` over its own state, so the twinkle only sets that attribute and never touches
// what the card decides.

export const TWINKLE_MS = 420;
export const HOT_MS = 900;
/** "" is the plain mark; "on" comes up twice as often as the others. */
export const TWINKLE_STATES = ["on", "on", "", "off", "hot"] as const;

export interface Mark {
  getAttribute(name: string): string | null;
  setAttribute(name: string, value: string): void;
}

export interface TwinkleDeps {
  /** The marks that may twinkle now (cards without a game). */
  marks(): Mark[];
  /** Whether the page may move: visible, not away, no reduced motion. */
  allowed(): boolean;
  random(): number;
  every(ms: number, cb: () => void): () => void;
  after(ms: number, cb: () => void): () => void;
}

/** Starts the twinkle; answers the function that stops it. */
export function startTwinkle(d: TwinkleDeps): () => void {
  const pending = new Set<() => void>();
  const pick = <T>(list: readonly T[]): T => list[Math.min(list.length - 1, Math.floor(d.random() * list.length))];

  function flick(mark: Mark) {
    const state = pick(TWINKLE_STATES);
    mark.setAttribute("data-twinkle", state);
    if (state !== "hot") return;
    const cancel = d.after(HOT_MS, () => {
      pending.delete(cancel);
      if (mark.getAttribute("data-twinkle") === "hot") mark.setAttribute("data-twinkle", "on");
    });
    pending.add(cancel);
  }

  const stopEvery = d.every(TWINKLE_MS, () => {
    if (!d.allowed()) return;
    const marks = d.marks();
    if (marks.length === 0) return;
    flick(pick(marks));
    flick(pick(marks));
  });

  return () => {
    stopEvery();
    for (const cancel of pending) cancel();
    pending.clear();
  };
}
