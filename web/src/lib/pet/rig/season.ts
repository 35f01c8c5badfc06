// The pet's seasons: which headwear it wears today, and when it blinks.

export type Season = "winter" | "halloween" | null;

export interface SeasonInputs {
  /** The shown theme's decoration for the pet ("winter" in the winter theme). */
  theme?: string | null;
  /** The `season` setting: false turns the pet's own calendar off. */
  season?: boolean;
}

let current: () => SeasonInputs = () => ({});

/** Where `season_now` reads the theme and the setting when it is not given them. */
export function seasonSource(fn: () => SeasonInputs): void {
  current = fn;
}

/**
 * The pet's season on `date` (default: now): the theme's decoration first; else, unless switched
 * off, winter in December and to 14 January, halloween from 20 October to 3 November.
 */
export function season_now(date: Date = new Date(), i: SeasonInputs = current()): Season {
  if (i.theme === "winter" || i.theme === "halloween") return i.theme;
  if (i.season === false) return null;
  const m = date.getMonth();
  const d = date.getDate();
  if (m === 11 || (m === 0 && d <= 14)) return "winter";
  if ((m === 9 && d >= 20) || (m === 10 && d <= 3)) return "halloween";
  return null;
}

/** How often the season is read again, ms. */
export const SEASON_EVERY_MS = 30_000;

export const BLINK_FIRST_MS = 3000;
export const BLINK_MS = 130;
export const DOUBLE_BLINK_MS = 260;
export const DOUBLE_BLINK_CHANCE = 0.16;

/** The blink schedule from `start` (ms): `shut(now)` tells whether a blink is on at that time. */
export function blinker(start: number, random: () => number = Math.random): { shut(now: number): boolean } {
  let next = start + BLINK_FIRST_MS;
  let until = -Infinity;
  return {
    shut(now) {
      if (now >= next) {
        until = now + BLINK_MS;
        next = now + (random() < DOUBLE_BLINK_CHANCE ? DOUBLE_BLINK_MS : 2500 + random() * 3500);
      }
      return now < until;
    },
  };
}
