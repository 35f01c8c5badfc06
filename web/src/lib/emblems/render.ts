// Drawing an emblem answer: a still picture, or a sprite animation stepping through the sheet's
// cells. The keyframes of each sheet revision are written once into one style element.
import { esc } from "../design/format";
import { emblemRequest, emblems, type Emblem } from "./state.svelte";

/** The page address of one sheet of an emblem, served by the shell from its cache. */
export function sheetUrl(info: Pick<Emblem, "key" | "rev">, s: number): string {
  return `hvem://localhost/${info.key}/em${s}.png?v=${info.rev}`;
}

/** Tests and the gallery point the sheets at a server of their own. */
export const sheetBase: { url: ((info: Pick<Emblem, "key" | "rev">, s: number) => string) | null } = { url: null };

const pageUrl = (info: Emblem, s: number) => (sheetBase.url ?? sheetUrl)(info, s);

const written = new Set<string>();
let sheet: HTMLStyleElement | null = null;

const cell = (i: number, n: number) => (n <= 1 ? 0 : (i / (n - 1)) * 100);

/** Where frame n's cell lies, as a background position. */
export function cellPosition(info: Pick<Emblem, "cols" | "rows">, n: number): string {
  return `${cell(n % info.cols, info.cols)}% ${cell(Math.floor(n / info.cols), info.rows)}%`;
}

/** The text of the keyframes rule of an animation. */
export function keyframesRule(name: string, info: Emblem, ms: number): string {
  const steps: string[] = [];
  let t = 0;
  for (let o = 0; o < info.frames; o++) {
    steps.push(`${((t / ms) * 100).toFixed(3)}%{background-position:${cellPosition(info, o)}}`);
    t += info.delays[o] ?? 0;
  }
  steps.push(`100%{background-position:${cellPosition(info, info.frames - 1)}}`);
  return `@keyframes ${name}{${steps.join("")}}\n`;
}

/** The animation's name and length of an emblem, its keyframes written the first time. */
export function emblemKeyframes(info: Emblem): { name: string; ms: number } {
  const name = "em-" + `${info.key}-${info.rev}`.replace(/[^a-zA-Z0-9-]/g, "-");
  const sum = info.delays.reduce((a, b) => a + b, 0);
  const ms = sum === 0 ? 1 : sum;
  if (!written.has(name) && typeof document !== "undefined") {
    written.add(name);
    if (!sheet || !sheet.isConnected) {
      sheet = document.createElement("style");
      sheet.dataset.emblems = "";
      document.head.appendChild(sheet);
    }
    sheet.appendChild(document.createTextNode(keyframesRule(name, info, ms)));
  }
  return { name, ms };
}

/** The emblem of a picture address as HTML, or null while it has no answer or when it failed. */
export function emblemHtml(address: string, size: number): string | null {
  if (!(address in emblems)) {
    emblemRequest(address);
    return null;
  }
  const info = emblems[address];
  if (!info) return null;
  const s = info.sizes.find((n) => n >= size) ?? info.sizes[info.sizes.length - 1];
  const url = esc(pageUrl(info, s));
  const box = `--w:${size};--h:${size}`;
  if (info.frames <= 1) return `<img class="px em" style="${box}" src="${url}" alt="" draggable="false">`;
  const { name, ms } = emblemKeyframes(info);
  const style =
    `${box};background-image:url(&quot;${url}&quot;);` +
    `background-size:${info.cols * 100}% ${info.rows * 100}%;--emn:${esc(name)};--emd:${ms}ms`;
  return `<span class="px em anim" style="${style}" aria-hidden="true"></span>`;
}

/** Forgets the written keyframe names (a fresh page load, for tests). */
export function keyframesReset(): void {
  written.clear();
  sheet?.remove();
  sheet = null;
}
