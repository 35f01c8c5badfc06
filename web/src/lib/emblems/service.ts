// The look of a server card: its colour ramp and emblem.
import { rampOf, serverLook, type CardLook } from "../design/looks";
import type { Profile } from "../protocol";

/** The card look of a profile, from its name and properties. */
export function lookOf(p: Profile): CardLook {
  const props = p.properties && typeof p.properties === "object" ? (p.properties as Record<string, unknown>) : {};
  const l = serverLook(p.name, props, -1);
  return { id: p.uuid, em: l.em, ramp: l.ramp ?? rampOf(0) };
}
