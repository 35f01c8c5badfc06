// The home screen's entrance after a sign-in and its exit before the sign-in screen returns.

/** Plays the entrance on the home screen's root; resolves when it is over. */
export async function playEntrance(_home: HTMLElement): Promise<void> {}

/** Plays the exit on the home screen's root; resolves when it is over. */
export async function playExit(_home: HTMLElement): Promise<void> {}
