// When the next e-mail code may be asked for. The core names the wait in seconds from its answer;
// the page keeps the local time at which that wait ends, so that the e-mail code shown later (the
// window opened minutes after the sign-in, or again after a resend) counts down what is left of
// it rather than the whole wait once more.
export const mailWait: { until: number } = $state({ until: 0 });

/** Starts a wait of `seconds` from now (none when not positive). */
export function waitFor(seconds: number, now = Date.now()): void {
  mailWait.until = seconds > 0 ? now + seconds * 1000 : 0;
}
