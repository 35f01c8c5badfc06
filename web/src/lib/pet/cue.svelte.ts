// The page's cue to the desktop pet: a mood icon with the moment it was given (the install flow
// cues "note" when a client is ready, the sign-in form "sad" when a sign-in failed). The pet only
// reads it, and only while the cue is fresh.

export interface PetCue {
  /** The page's monotonic milliseconds when the cue was given. */
  at: number;
  icon: string;
}

/** The page's pet store: the latest cue, or null. */
export const pet: { cue: PetCue | null } = $state({ cue: null });

const monotonic = (): number => (typeof performance !== "undefined" ? performance.now() : Date.now());

/** Cues the pet with an icon at the current moment. */
export function cuePet(icon = "note", now: () => number = monotonic): void {
  pet.cue = { at: now(), icon };
}
