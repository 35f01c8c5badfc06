// The design library's start on the page, apart from the library object (index.ts): the page's
// first screen carries only what starting needs. The backdrop comes through `useBackdropLook`;
// the page hands in one that loads it when the look first asks for it, after the window is shown.
import { startAway } from "./away";
import { setFriezeImages } from "./glow";
import { useBackdropLook, type BackdropLook } from "./look";
import { afterFit, watchFit } from "./pixel";
import { onTheme, watchRoles } from "./roles";

let started = false;

/** Starts the library on the page: fitting, roles, friezes and the away state. Safe to call again. */
export function startDesign(backdrop: BackdropLook): void {
  if (started || typeof window === "undefined") return;
  started = true;
  watchRoles();
  watchFit();
  setFriezeImages();
  onTheme.push(setFriezeImages);
  afterFit.push(setFriezeImages);
  startAway();
  useBackdropLook(backdrop);
}

let backdropModule: Promise<typeof import("./backdrop")> | null = null;

/**
 * The backdrop loaded at its first use. Every call waits on the one module promise, so the calls
 * reach the backdrop in the order they were made.
 */
export const backdropLater: BackdropLook = {
  backdrop(kind) {
    void later().then((m) => m.backdropLook.backdrop(kind));
  },
  setLight(live, halo) {
    void later().then((m) => m.backdropLook.setLight(live, halo));
  },
};

function later() {
  backdropModule ??= import("./backdrop");
  return backdropModule;
}
