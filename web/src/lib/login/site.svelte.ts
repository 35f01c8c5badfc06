// The site sign-in: the player approves a short code on the site while the page asks the core.
// This module holds only its entry points until the flow itself is part of the page.

/** Starts the site sign-in of the current method (`open`: open the site in the browser at once). */
export function siteStart(_open: boolean): void {}

/** Stops a running site sign-in and forgets its code. */
export function siteReset(): void {}
