// The player's gifts from the personal cabinet: the list of the last answer, the cabinet's clock
// offset, the claims under way, the loaded pictures and the time of the last countdown tick. The
// flow that keeps it current lives in flow.ts, bound to the page in page.ts.

export interface Gift {
  id: string;
  title?: string;
  text?: string;
  gives?: string;
  image?: string;
  button?: string;
  where?: string[];
  state?: string;
  why?: string;
  message?: string;
  nextAt?: string;
  kind?: string;
}

/** The gifts' store. */
export interface GiftState {
  list: Gift[];
  /** The cabinet's time minus the local time, in ms. */
  skew: number;
  /** Gift id -> true while its claim runs. */
  busy: Record<string, boolean>;
  /** Picture address -> "data:" URL; "" while loading or after a failure. */
  images: Record<string, string>;
  /** The local time of the last countdown tick. */
  now: number;
}

/** A store in its initial state (the page has one; tests make their own). */
export function createGiftState(now = Date.now()): GiftState {
  const store = $state<GiftState>({ list: [], skew: 0, busy: {}, images: {}, now });
  return store;
}

export const gifts: GiftState = createGiftState();

/**
 * What the gift button does when pressed, lent by the gift flow when the page loads it (page.ts),
 * so that the button carries no core client or sign-in with it.
 */
export const giftActions: { claim(id: string | number): void } = { claim: () => {} };

/** The places a gift may be meant for, in the one text the cabinet is asked with. */
export const PLACES = "launcher_reminder,launcher_toast,launcher_account";

/** Whether a gift is meant for a place. */
export const meantFor = (g: Gift, place: string): boolean => Array.isArray(g.where) && g.where.includes(place);

/** The gifts meant for one place ("launcher_reminder", "launcher_toast", "launcher_account"). */
export function giftsIn(place: string): Gift[] {
  return gifts.list.filter((g) => meantFor(g, place));
}
