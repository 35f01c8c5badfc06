// Colour roles read from the document's variables as canvas colour texts, cached until the
// scheme or the theme changes.

const cache = new Map<string, string>();
let refreshAfterLoad = false;
let gen = 0;
let probe: CanvasRenderingContext2D | null = null;

/** Callbacks run after every change of the scheme or the theme. */
export const onTheme: Array<() => void> = [];
export const themeGen = () => gen;

function normalise(value: string): string {
  // Hexadecimal colours, the form the sheet writes its palette in, come out of a canvas as
  // lower-case "#rrggbb"; only other forms need a canvas to be read.
  const hex = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.exec(value);
  if (hex) return `#${hex[1].length === 3 ? [...hex[1]].map((c) => c + c).join("") : hex[1]}`.toLowerCase();
  if (!probe) probe = document.createElement("canvas").getContext("2d");
  if (!probe) return value;
  probe.fillStyle = "#000000";
  probe.fillStyle = value;
  return String(probe.fillStyle);
}

/** The colour of the role variable "--" + name, as a canonical canvas colour. */
export function role(name: string): string {
  const hit = cache.get(name);
  if (hit !== undefined) return hit;
  const raw = getComputedStyle(document.documentElement).getPropertyValue(`--${name}`).trim();
  let colour = "#000000";
  if (raw) colour = normalise(raw);
  else if (document.readyState !== "complete") refreshAfterLoad = true;
  cache.set(name, colour);
  return colour;
}

/** Forgets every cached role, counts a theme change and tells the followers. */
export function themeChanged(): void {
  cache.clear();
  gen += 1;
  for (const cb of [...onTheme]) cb();
}

let watching = false;

/** Follows the document's scheme and theme attributes. */
export function watchRoles(): void {
  if (watching || typeof document === "undefined") return;
  watching = true;
  const root = document.documentElement;
  let last = `${root.dataset.scheme}|${root.dataset.theme}`;
  new MutationObserver(() => {
    const now = `${root.dataset.scheme}|${root.dataset.theme}`;
    if (now === last) return;
    last = now;
    themeChanged();
  }).observe(root, { attributes: true, attributeFilter: ["data-scheme", "data-theme"] });
  if (document.readyState !== "complete") {
    window.addEventListener("load", () => {
      if (refreshAfterLoad) {
        refreshAfterLoad = false;
        themeChanged();
      }
    }, { once: true });
  }
}
