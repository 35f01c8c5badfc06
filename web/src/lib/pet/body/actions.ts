// The body's actions by name: the three holds, the fall, the flight, the hop home and the plop.
import type { ActionFactory } from "../types";
import { makeDrop, makeFlight } from "./fall";
import { makeHold } from "./hold";
import { makeHop, makePlop } from "./home";

export const BODY: Record<string, ActionFactory> = {
  held: (_w, p) => makeHold("held", p),
  hang: (_w, p) => makeHold("hang", p),
  cling: (_w, p) => makeHold("cling", p),
  fly: (w, p) => makeFlight(w, null, {}, p),
  drop: (w, p) => makeDrop(w, p),
  hop: () => makeHop(),
  plop: () => makePlop(),
};
