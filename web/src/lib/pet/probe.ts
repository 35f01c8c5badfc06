// What a test page may reach of a mounted pet (`Pet`'s `probe`); the launcher's page passes none.
import type { Figure } from "./rig";
import type { ActionParams, PetState } from "./types";

export interface PetProbe {
  state: PetState;
  figure(): Figure | null;
  /** The running action's id, or null. */
  act(): string | null;
  entered(): boolean;
  /** Starts an action by name as the controller does; false when it does not resolve. */
  start(name: string, params?: ActionParams): boolean;
}
