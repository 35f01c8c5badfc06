// Cues for the desktop pet (a mood icon, e.g. "sad" after a failed sign-in). Until the pet is part
// of the page nobody listens and a cue goes nowhere.
let sink: ((icon: string) => void) | null = null;

/** The pet's slot takes the cues from here on. */
export function usePetCues(to: ((icon: string) => void) | null): void {
  sink = to;
}

export function cuePet(icon: string): void {
  sink?.(icon);
}
