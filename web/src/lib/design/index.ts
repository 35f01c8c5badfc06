// The design library: one object that owns the logical pixel, the colour roles, the icons, the
// drawing primitives, a little local storage and the seasonal theme. Screens and components
// import `design` (or the named functions) from here.
import { onBack } from "./away";
import { bayer, grain, mix, rng } from "./dither";
import { figure, head } from "./figures";
import { clock, esc, gb } from "./format";
import { cellForWidth } from "./grid";
import { brandCyan, brandRamp, friezeTile, glints, glowTex, nicheGlow } from "./glow";
import { ANIM, ICONS, icon } from "./icons";
import { applyLook, changeLook } from "./look";
import { backdrop, backdropLook, light, shadowsDebug, shadowsShape } from "./backdrop";
import { dissolve, maskOf, setMask } from "./mask";
import { reduce } from "./motion";
import { paint, url, urlPlain } from "./paint";
import { configure, currentP, fit, forceP, forcedP, onP } from "./pixel";
import { onTheme, role, themeGen } from "./roles";
import { runeCells, RUNES } from "./runes";
import { emblem, hooks, hueOf, rampOf, rune, serverLook, sigil } from "./looks";
import { signSnow, snow } from "./snow";
import { startDesign as start } from "./start";
import { store } from "./store";
import { repaintSurfaces, surface } from "./surface";
import { svg } from "./svg";
import { themeState, THEMES } from "./theme";

export const design = {
  get P() {
    return currentP();
  },
  fit,
  forceP,
  get forcedP() {
    return forcedP();
  },
  onP,
  cellForWidth,
  configure,
  reduce,
  get root() {
    return document.documentElement;
  },
  role,
  onTheme,
  get themeGen() {
    return themeGen();
  },
  get themeRunes() {
    return themeState.decorations.runes ?? null;
  },
  svg,
  icon,
  ICONS,
  ANIM,
  paint,
  url,
  urlPlain,
  bayer,
  mix,
  grain,
  surface,
  repaintSurfaces,
  setMask,
  maskOf,
  dissolve,
  friezeTile,
  glowTex,
  nicheGlow,
  glints,
  head,
  figure,
  gb,
  clock,
  esc,
  store,
  snow,
  signSnow,
  get BRAND() {
    return brandRamp();
  },
  get RAMP_HV() {
    return brandRamp();
  },
  get RAMP_HV_C() {
    return brandCyan();
  },
  rng,
  runeCells,
  RUNES,
  rune,
  serverLook,
  rampOf,
  hueOf,
  sigil,
  emblem,
  hooks,
  applyLook,
  changeLook,
  themeState,
  THEMES,
  onBack,
  backdrop,
  light,
  shadowsDebug,
  shadowsShape,
};

export type Design = typeof design;

/**
 * Starts the library on the page (start.ts) with the backdrop at hand, for pages that show the
 * library as a whole. Safe to call again.
 */
export function startDesign(): void {
  start(backdropLook);
}

export { applyLook, changeLook, clock, esc, gb, icon, reduce, role, setMask, dissolve, store, surface, themeState };
