// How much longer than on an idle machine the screen tests may wait: HV_TEST_SLOWDOWN when it is
// set (a number of at least 1), otherwise the 1-minute load average per processor this run may use,
// at least 1 and at most 8. The configuration takes it once at the start of a run and hands it to
// every test file, so that a test's own waits and its time-out stretch alike.
import { availableParallelism, loadavg } from "node:os";

export function slowdown(): number {
  const set = Number(process.env.HV_TEST_SLOWDOWN);
  if (set >= 1) return set;
  return Math.min(8, Math.max(1, loadavg()[0] / availableParallelism()));
}

/** A wait's budget on this machine: `ms`, the time it needs on an idle one, stretched. A state
 * that never comes still fails, later. */
export const slow = (ms: number): number => Math.round(ms * slowdown());
