// What the page remembers about its pets between one pet and the next (never saved): when each
// kind last entered, the first-entry greeting, the last welcome, the account-screen brag and the
// mascot's place.
import type { Point } from "../types";

export interface PetMemory {
  lastEntry: { mascot: number; player: number };
  greeted: boolean;
  welcomed: boolean;
  welcomedName: string | null;
  bragged: boolean;
  mascotPlace: Point | null;
}

export function freshMemory(): PetMemory {
  return {
    lastEntry: { mascot: 0, player: 0 },
    greeted: false,
    welcomed: false,
    welcomedName: null,
    bragged: false,
    mascotPlace: null,
  };
}

/** The page's one memory. */
export const memory: PetMemory = freshMemory();
