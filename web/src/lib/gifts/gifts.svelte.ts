// The player's gifts from the personal cabinet.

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

export const gifts = $state({
  list: [] as Gift[],
  skew: 0,
  busy: {} as Record<string, boolean>,
  images: {} as Record<string, string>,
  now: Date.now(),
});

/** The gifts meant for one place ("launcher_reminder", "launcher_toast", "launcher_account"). */
export function giftsIn(place: string): Gift[] {
  return gifts.list.filter((g) => Array.isArray(g.where) && g.where.includes(place));
}
