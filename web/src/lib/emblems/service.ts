// The page's emblem service: the shell's emblem answers drawn on the cards and rows, and each
// server card's look. Loading this module installs the drawing as the design library's hook.
import { hooks } from "../design/looks";
import { emblemHtml } from "./render";
import "./emblems.css";

export { lookOf, spreadLooks, uuidHue, logoColor, lookEmblem, hueDistance, emblemsAsk } from "./looks";
export { emblemHtml, emblemKeyframes, sheetUrl, sheetBase, cellPosition } from "./render";
export { emblemRequest, emblemColor, coreEmblemAdd, emblems, CHECK_AFTER_MS } from "./state.svelte";
export type { CoreEmblem, Emblem } from "./state.svelte";

hooks.emblem = emblemHtml;
