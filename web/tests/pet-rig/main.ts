// The pet's figure on a real WebGL canvas for the screen tests: `__petRig.open()` makes it with the
// built-in skin, `shot(shut)` draws one frame with the eyes open or shut and returns its pixels.
import "../../src/styles/design.css";
import { skinPNG } from "../../src/lib/design/skin-art";
import { makeFigure, pet_draw, type Figure } from "../../src/lib/pet/rig";
import { testState } from "../../src/lib/pet/rig/testkit";
import { pixels } from "./pixels";

let fig: Figure | null = null;
const s = testState({ ax: 200, ay: 260, W: 400, H: 300, snap: true });
// Held still, so that frames differ only where the eyes shut.
s.want.breathe = 0;

const api = {
  async open(): Promise<boolean> {
    const root = document.createElement("div");
    root.className = "pet";
    const canvas = document.createElement("canvas");
    root.append(canvas);
    document.body.append(root);
    // The blink schedule starts far in the future: the eyes shut only when asked.
    // A held item: a small square picture of two colours.
    const item = document.createElement("canvas");
    item.width = item.height = 16;
    const ix = item.getContext("2d")!;
    ix.fillStyle = "#d23a2a";
    ix.fillRect(2, 3, 12, 11);
    ix.fillStyle = "#4a8a2a";
    ix.fillRect(7, 0, 2, 4);
    fig = makeFigure(canvas, {
      els: { figure: root },
      now: () => performance.now() + 1e9,
      look: () => ({ mascot: false, skin: skinPNG(), slim: false, cape: null, season: false }),
      itemPicture: () => item,
    });
    const t0 = performance.now();
    while (!fig.lids && performance.now() - t0 < 10_000) await new Promise((r) => setTimeout(r, 50));
    return fig.lids !== null;
  },
  /** One frame, then the canvas's pixels, its size and the eyes' and the body's canvas pixels. */
  shot(shut: boolean) {
    const f = fig!;
    s.eyesShut = shut;
    pet_draw({ s, fig: f, dt: 0.016, now: performance.now() });
    const c = f.viewer.canvas;
    const r = c.width / c.getBoundingClientRect().width;
    const at = (p: { x: number; y: number }) => [Math.round((p.x - Math.round(f.left)) * r), Math.round((p.y - Math.round(f.top)) * r)];
    return { w: c.width, h: c.height, data: pixels(c), eyes: [at(f.eye(-1)), at(f.eye(1))], body: at(f.center()) };
  },
  /**
   * A frame with an item held and the figure turned, drawn as the pet draws it and then again
   * with the viewer's own smoothing over the whole canvas: the pixels of both.
   */
  smoothing(item: string) {
    const f = fig!;
    s.eyesShut = false;
    s.item = item;
    s.itemRot = 0.6;
    s.want.yaw = 0.7;
    pet_draw({ s, fig: f, dt: 0.016, now: performance.now() });
    const c = f.viewer.canvas;
    const drawn = pixels(c);
    const pass = f.viewer.fxaaPass;
    const own = pass.render;
    pass.render = Object.getPrototypeOf(pass).render.bind(pass);
    try {
      f.viewer.render();
    } finally {
      pass.render = own;
    }
    const whole = pixels(c);
    s.item = null;
    s.want.yaw = 0;
    return { drawn, whole, item: f.item.visible };
  },
  dispose() {
    fig?.dispose();
  },
};
(window as unknown as { __petRig: typeof api }).__petRig = api;
document.documentElement.dataset.ready = "1";
