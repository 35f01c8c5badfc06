import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { onP } from "./pixel";
import { skinPNG } from "./skin-art";
import { NO_LIBRARY, RUN_SPEED, skin_thumbnails, use, viewer } from "./viewer";

// A stand-in for skinview3d that records what the layer asks of it; "bad:" pictures fail to load.
const made: FakeViewer[] = [];
const ever: FakeViewer[] = [];
class Anim {
  speed = 1;
}
class IdleAnimation extends Anim {}
class WalkingAnimation extends Anim {}
class RunningAnimation extends Anim {}
class FakeViewer {
  opts: Record<string, unknown>;
  skins: Array<[string, string]> = [];
  capes: Array<string | null> = [];
  sizes: Array<[number, number]> = [];
  controls = { enableZoom: true, enablePan: true, enableRotate: false };
  playerObject = { rotation: { y: 0 } };
  animation: Anim | null = null;
  autoRotate = false;
  autoRotateSpeed = 0;
  renderPaused = false;
  background: unknown = "white";
  fov = 0;
  zoom = 0;
  disposed = false;
  lost = false;
  renders = 0;
  renderer = {
    forceContextLoss: () => (this.lost = true),
    getContext: () => ({ isContextLost: () => this.lost }),
  };
  canvas: HTMLCanvasElement;
  constructor(o: Record<string, unknown>) {
    if (fail.create) throw new Error("no WebGL");
    this.opts = o;
    this.canvas = (o.canvas as HTMLCanvasElement) ?? canvas();
    this.canvas.toDataURL = () => `data:image/png;base64,${this.skins.at(-1)?.[0]}|${this.capes.at(-1)}`;
    made.push(this);
    ever.push(this);
  }
  async loadSkin(src: string, o: { model: string }) {
    // A "slow:" picture takes a while to decode, as a large one does: until the test lets it end.
    if (src.startsWith("slow:")) await decodeSlowly();
    if (src.startsWith("bad:")) throw new Error("not a picture");
    this.skins.push([src, o.model]);
  }
  async loadCape(src: string | null) {
    if (src?.startsWith("slow:")) await decodeSlowly();
    if (src?.startsWith("bad:")) throw new Error("not a picture");
    this.capes.push(src);
  }
  setSize(w: number, h: number) {
    this.sizes.push([w, h]);
  }
  render() {
    this.renders++;
  }
  dispose() {
    this.disposed = true;
  }
}
const fail = { create: false };
const canvas = () => new EventTarget() as HTMLCanvasElement;
const lib = { SkinViewer: FakeViewer, IdleAnimation, WalkingAnimation, RunningAnimation } as never;
const settle = () => new Promise((r) => setTimeout(r, 0));
const decoding: Array<() => void> = [];
const decodeSlowly = () => new Promise<void>((r) => decoding.push(r));
/** Ends every slow decode, and those the layer starts after them, until none is left. */
async function decodeAll() {
  for (let round = 0; round < 20; round++) {
    await settle();
    if (decoding.length === 0) return;
    for (const end of decoding.splice(0)) end();
  }
  throw new Error("the slow decodes never ended");
}
const roots = { away: false };

beforeAll(() => {
  const g = globalThis as Record<string, unknown>;
  g.window = new EventTarget();
  g.document = { documentElement: { hasAttribute: (n: string) => n === "data-away" && roots.away }, readyState: "complete", createElement: canvas };
  g.getComputedStyle = () => ({ getPropertyValue: () => "#336699" });
});
afterEach(() => {
  made.length = 0;
  fail.create = false;
  roots.away = false;
});

describe("viewer", () => {
  it("fails with the library's own text until one is registered", () => {
    expect(() => viewer(canvas())).toThrow(NO_LIBRARY);
  });

  it("sets one camera for every figure, picks animations by name and shows a cape only when asked", async () => {
    use({ skinview3d: lib });
    const h = viewer(canvas(), { w: 130, h: 170, cape: true, anim: "run" });
    await settle();
    const v = made[0];
    expect([v.fov, v.zoom, v.background, v.autoRotate, v.autoRotateSpeed]).toEqual([38, 0.86, null, true, 0.7]);
    expect(v.controls).toEqual({ enableZoom: false, enablePan: false, enableRotate: true });
    expect(v.opts.pixelRatio).toBe("match-device");
    expect(v.animation).toBeInstanceOf(RunningAnimation);
    expect(v.animation?.speed).toBe(RUN_SPEED);
    expect(v.capes).toHaveLength(1);
    expect(v.capes[0]).toMatch(/^data:image\/png;base64,/);
    h.set("walk");
    expect(v.animation).toBeInstanceOf(WalkingAnimation);
    h.set("dance");
    expect(v.animation).toBeInstanceOf(IdleAnimation);
    h.cape(false);
    expect(v.capes.at(-1)).toBeNull();
    viewer(canvas(), { cape: false });
    viewer(canvas());
    await settle();
    expect(made[1].capes).toEqual([]);
    expect(made[2].capes).toEqual([]);
  });

  it("shows the built-in skin in the asked model when the picture fails, and keeps the model on later changes", async () => {
    use({ skinview3d: lib });
    const h = viewer(canvas(), { skin: "bad:https://example.test/skin.png", slim: true });
    await settle();
    const v = made[0];
    expect(v.skins).toEqual([[skinPNG(), "slim"]]);
    h.skin("data:image/png;base64,AAA");
    await settle();
    expect(v.skins.at(-1)).toEqual(["data:image/png;base64,AAA", "slim"]);
    h.slim(false);
    await settle();
    expect(v.skins.at(-1)).toEqual(["data:image/png;base64,AAA", "default"]);
    h.skin("");
    await settle();
    expect(v.skins.at(-1)).toEqual([skinPNG(), "default"]);
  });

  it("shows the look asked for last when an earlier picture decodes more slowly", async () => {
    use({ skinview3d: lib });
    const h = viewer(canvas(), { skin: "data:first" });
    h.skin("slow:hovered-first");
    h.skin("data:hovered-last");
    await decodeAll();
    expect(made[0].skins.at(-1)).toEqual(["data:hovered-last", "default"]);
    h.skin("slow:a");
    h.slim(true);
    h.cape("slow:first-cape");
    h.cape("data:last-cape");
    await decodeAll();
    expect(made[0].skins.at(-1)).toEqual(["slow:a", "slim"]);
    expect(made[0].capes.at(-1)).toBe("data:last-cape");
  });

  it("resizes with the design pixel, stops drawing while away and lets go of everything on dispose", () => {
    use({ skinview3d: lib });
    roots.away = true;
    const h = viewer(canvas(), { w: 120, h: 156 });
    const v = made[0];
    expect(v.renderPaused).toBe(true);
    window.dispatchEvent(new Event("hv:back"));
    expect(v.renderPaused).toBe(false);
    window.dispatchEvent(new Event("hv:away"));
    expect(v.renderPaused).toBe(true);
    for (const cb of [...onP]) cb(3);
    expect(v.sizes.at(-1)).toEqual([360, 468]);
    h.dispose();
    // Freed and its context given back at once, not left for a collector.
    expect([v.disposed, v.lost]).toEqual([true, true]);
    const before = v.sizes.length;
    for (const cb of [...onP]) cb(4);
    window.dispatchEvent(new Event("hv:back"));
    expect(v.sizes.length).toBe(before);
    expect(v.renderPaused).toBe(true);
  });
});

describe("skin_thumbnails", () => {
  it("answers every key through one paused viewer kept for later lists, a failing skin with the built-in one", async () => {
    use({ skinview3d: lib });
    const got: Array<[string, string]> = [];
    await skin_thumbnails(
      [
        { key: "a", skin: "data:a", slim: true },
        { key: "b", skin: "bad:b", cape: "bad:c" },
        { key: "c", skin: null, cape: "data:cape" },
      ],
      (k, p) => got.push([k, p]),
    );
    expect(made).toHaveLength(1);
    const v = made[0];
    expect(v.opts).toMatchObject({ width: 192, height: 256, pixelRatio: 1, preserveDrawingBuffer: true, renderPaused: true, enableControls: false });
    expect(v.playerObject.rotation.y).toBe(0.5);
    expect(got.map(([k]) => k)).toEqual(["a", "b", "c"]);
    expect(got[1][1]).toBe(`data:image/png;base64,${skinPNG()}|null`);
    expect(got[2][1]).toBe(`data:image/png;base64,${skinPNG()}|data:cape`);
    expect(v.renders).toBe(3);
    // Lists asked for at once draw one after the other on the same viewer, which stays.
    const later: string[] = [];
    await Promise.all([skin_thumbnails([{ key: "d" }], (k) => later.push(k)), skin_thumbnails([{ key: "e" }, { key: "f" }], (k) => later.push(k))]);
    expect(later).toEqual(["d", "e", "f"]);
    expect(made).toHaveLength(1);
    expect([v.disposed, v.renders]).toEqual([false, 6]);
  });

  it("makes the viewer anew once its context is lost, answers nothing when none can be made, and nothing for an empty list", async () => {
    use({ skinview3d: lib });
    const got: string[] = [];
    await skin_thumbnails([], (k) => got.push(k));
    expect(made).toHaveLength(0);
    await skin_thumbnails([{ key: "a" }], (k) => got.push(k));
    ever.at(-1)!.lost = true;
    fail.create = true;
    await skin_thumbnails([{ key: "b" }], (k) => got.push(k));
    expect(got).toEqual(["a"]);
    fail.create = false;
    await skin_thumbnails([{ key: "c" }], (k) => got.push(k));
    expect(got).toEqual(["a", "c"]);
    expect(made.at(-1)!.lost).toBe(false);
    expect(made.at(-1)).toBe(ever.at(-1));
  });
});
