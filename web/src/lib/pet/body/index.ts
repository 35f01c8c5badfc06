// The pet's body: its frame loop, physics and input.
import type { Carry, PetState, PetWorld } from "../types";
import { makeFlight as flightFrom, type FlightOptions } from "./fall";
import { makeLoop as loopOf, type PetBody } from "./loop";
import type { BodyEnv, BodyHost } from "./host";

export { BODY } from "./actions";
export { land, makeDrop, flightStep, flightGround, DIZZY_STAGGER, DIZZY_DIZZY, DIZZY_WORST } from "./fall";
export type { FlightBody, FlightOptions } from "./fall";
export { makeHold, isHold, type HoldAction, type HoldHost, type HoldMode } from "./hold";
export { makeHop, makePlop, noAction } from "./home";
export { figureRect, hitTest, mayGrab } from "./input";
export {
  GRAVITY, trailPush, trailVelocity, makeShake, shakeStep, makeSpring, springStep, joltPose, joltActive,
  makeWindowMotion, windowStep, flail, type Spring, type Shake, type TrailSample,
} from "./physics";
export { NO_POSITION_LINE, type PetBody } from "./loop";
export type { BodyEnv, BodyHost, FigureHit, BodyData } from "./host";
export { browserEnv } from "./env";

let current: PetBody | null = null;

/** The frame loop of a pet over its controller and the page; the last mounted one is current. */
export function makeLoop(host: BodyHost, env: BodyEnv): PetBody {
  const body = loopOf(host, env);
  return {
    ...body,
    mount() {
      current = body;
      body.mount();
    },
    unmount() {
      body.unmount();
      if (current === body) current = null;
    },
  };
}

/** Resumes the paused loop of the given body, else of the mounted one. */
export function loop_wake(body: PetBody | null = current): void {
  body?.loop_wake();
}

/** A flight with the body's physics: what `PetWorld.flight` answers. */
export function makeFlight(w: PetWorld, _s: PetState, carry: Carry, o?: FlightOptions) {
  return flightFrom(w, carry, o);
}
