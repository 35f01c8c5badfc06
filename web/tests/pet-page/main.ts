// The real pet component (its controller, frame loop, figure and particle layer, as the page
// mounts it) over the mocked shell, for the screen tests that check what the figure draws.
// `__pet.start(name)` starts an action as the controller would; `__pet.shot()` gives the figure's
// pixels as posed by the page's last frame. With "?player" in the address the pet is a player's
// (its place is saved in the launcher settings), else the mascot.
import { mount } from "svelte";
// The root's and the boot's operations, which the flows find in the registry (the player pet
// saves its place through the settings); the shipped page loads them with its first screen.
import "../../src/lib/root/page";
import "../../src/styles/fonts.css";
import "../../src/styles/base.css";
import "../../src/styles/design.css";
import { app } from "../../src/lib/app.svelte";
import { startDesign } from "../../src/lib/design";
import { translate } from "../../src/lib/i18n/messages";
import Pet from "../../src/lib/pet/Pet.svelte";
import type { PetProbe } from "../../src/lib/pet/probe";
import type { ActionParams } from "../../src/lib/pet/types";
import { useTexts } from "../../src/lib/ui/texts";
import { pixels } from "../pet-rig/pixels";

startDesign();
useTexts(translate);
let probe: PetProbe | null = null;
const mascot = !new URLSearchParams(location.search).has("player");
mount(Pet, { target: document.getElementById("app")!, props: { mascot, probe: (p: PetProbe) => (probe = p) } });

Object.defineProperty(window, "__pet", {
  value: {
    ready: () => probe !== null && probe.figure() !== null && probe.entered(),
    act: () => probe?.act() ?? null,
    start: (name: string, params?: ActionParams) => probe?.start(name, params) ?? false,
    /** The anchor, the drawn offset, the window and the unit as the last frame left them. */
    body: () => {
      const s = probe!.state;
      return { ax: s.ax, ay: s.ay, ox: s.ox, oy: s.oy, W: s.W, H: s.H, u: s.u, center: s.center() };
    },
    /** The player pet's saved place. */
    place: () => app.launcher.petAt ?? null,
    item: () => {
      const f = probe?.figure();
      const map = f && (f.item.material as { map?: { image?: { width?: number } } | null }).map;
      return { visible: !!f?.item.visible, width: map?.image?.width ?? 0 };
    },
    pumpkin: () => {
      const p = probe?.figure()?.pumpkin;
      const faces = (p?.material ?? []) as unknown as Array<{ visible: boolean; map: unknown }>;
      return { worn: !!p?.visible, faces: faces.filter((m) => m.visible && m.map).length };
    },
    /** The particle canvases' sizes and the window's, in device pixels. */
    fx: () => ({
      canvases: [...document.querySelectorAll<HTMLCanvasElement>("canvas.pet-fx")].map((c) => [c.width, c.height]),
      window: [Math.round(innerWidth * devicePixelRatio), Math.round(innerHeight * devicePixelRatio)],
    }),
    /** After the page's next frame: the figure drawn as that frame posed it, and where. */
    shot: () =>
      new Promise((resolve) =>
        requestAnimationFrame(() => {
          const f = probe!.figure()!;
          f.viewer.render();
          const c = f.viewer.canvas;
          const scale = c.width / (c.getBoundingClientRect().width || c.width);
          resolve({ w: c.width, h: c.height, data: pixels(c), left: Math.round(f.left), top: Math.round(f.top), scale });
        }),
      ),
  },
});
document.documentElement.dataset.ready = "1";
