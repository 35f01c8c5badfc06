// The component gallery: every shared component in its states, for the screen tests and for
// screenshots. Built on its own (vite.gallery.config.ts), never into the shipped page.
import { mount } from "svelte";
import "../../src/styles/fonts.css";
import "../../src/styles/base.css";
import "../../src/styles/design.css";
import Gallery from "./Gallery.svelte";
import { applyLook, startDesign } from "../../src/lib/design";
import { setCoreTheme } from "../../src/lib/design/look";
import { dragStart } from "../../src/lib/ui/drag";
import { fileDropStart } from "../../src/lib/ui/filedrop";
import { keyNavStart } from "../../src/lib/ui/keynav";
import { modalityStart } from "../../src/lib/ui/modality.svelte";
import { useTexts } from "../../src/lib/ui/texts";
import { tooltipsStart } from "../../src/lib/ui/tooltips";
import { revealWindow } from "../../src/lib/reveal";
import { shellReady, uiLog, win } from "../../src/lib/shell";
import { galleryTexts } from "./texts";

const q = new URLSearchParams(location.search);
// Inside the shell the page gets no query: it then tours its sections with reduced motion.
const inShell = location.protocol === "hvapp:";
const tour = q.has("tour") ? Number(q.get("tour")) || 3000 : inShell ? 3000 : 0;
useTexts(galleryTexts);
startDesign();
if (q.has("core")) setCoreTheme(q.get("core") || null);
applyLook({ motion: q.get("motion") ?? (tour ? "reduce" : "auto"), grid: q.get("grid") ?? "640", devP: q.has("p") ? Number(q.get("p")) : undefined });
tooltipsStart();
dragStart(() => win.startDragging().catch(() => {}));
keyNavStart();
modalityStart();
void fileDropStart().catch(() => {});

mount(Gallery, { target: document.getElementById("app")!, props: { only: q.get("only"), tour } });
// The shell creates its window hidden: show it as the page does.
revealWindow({
  show: () => win.show(),
  ready: shellReady,
  log: (msg) => void uiLog(msg),
  frame: (cb) => requestAnimationFrame(() => cb()),
  after: (ms, cb) => setTimeout(cb, ms),
});
