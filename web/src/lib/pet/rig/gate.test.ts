import { BoxGeometry, Mesh, MeshStandardMaterial, PerspectiveCamera, Scene, Sprite, SpriteMaterial, Texture } from "three";
import { describe, expect, it } from "vitest";
import { pet_draw } from "./draw";
import { DrawGate } from "./gate";
import { testFigure, testState } from "./testkit";

const W = 200;
const H = 208;

/** A box in front of a camera, as the pet's canvas sees it. */
function stage() {
  const scene = new Scene();
  const camera = new PerspectiveCamera(30, W / H, 1, 1000);
  camera.position.set(0, 0, 100);
  camera.updateProjectionMatrix();
  const mat = new MeshStandardMaterial({ map: new Texture() });
  const box = new Mesh(new BoxGeometry(8, 8, 8), mat);
  scene.add(box);
  const gate = new DrawGate(0.2);
  return { scene, camera, box, mat, gate, draw: (w = W, h = H) => gate.changed(scene, camera, w, h) };
}

describe("the figure's drawing gate", () => {
  it("draws the first frame and then only what would look different", () => {
    const { draw } = stage();
    expect(draw()).toBe(true);
    expect(draw()).toBe(false);
    expect(draw()).toBe(false);
  });

  it("holds drift against the last drawing, so slow motion still moves", () => {
    const { box, draw } = stage();
    draw();
    let drawn = 0;
    // 0.002 model px a frame projects to far less than the threshold each time.
    for (let i = 0; i < 200; i++) {
      box.position.x += 0.002;
      if (draw()) drawn++;
    }
    expect(drawn).toBeGreaterThan(0);
    expect(drawn).toBeLessThan(20);
  });

  it.each([
    ["a part hidden", (t: ReturnType<typeof stage>) => void (t.box.visible = false)],
    ["another texture (the eyelids)", (t: ReturnType<typeof stage>) => void (t.mat.map = new Texture())],
    ["the texture's pixels replaced", (t: ReturnType<typeof stage>) => void (t.mat.map!.needsUpdate = true)],
    ["a tint", (t: ReturnType<typeof stage>) => void t.mat.color.setRGB(1, 0.8, 0.8)],
    ["another material", (t: ReturnType<typeof stage>) => void (t.box.material = new MeshStandardMaterial())],
    ["a part added", (t: ReturnType<typeof stage>) => void t.box.add(new Mesh(new BoxGeometry(1, 1, 1), t.mat))],
    ["a held item shown", (t: ReturnType<typeof stage>) => void t.scene.add(new Sprite(new SpriteMaterial({ map: new Texture() })))],
    ["a turn of a few degrees", (t: ReturnType<typeof stage>) => void (t.box.rotation.y = 0.05)],
    ["the camera's field of view", (t: ReturnType<typeof stage>) => void ((t.camera.fov = 31), t.camera.updateProjectionMatrix())],
  ])("draws again after %s", (_, change) => {
    const t = stage();
    t.draw();
    change(t);
    expect(t.draw()).toBe(true);
    expect(t.draw()).toBe(false);
  });

  it("holds every frame against the last drawing, not an older one", () => {
    const t = stage();
    t.draw();
    t.box.visible = false;
    expect(t.draw()).toBe(true);
    // Back as it was two drawings ago: still a change from the hidden picture on the canvas.
    t.box.visible = true;
    expect(t.draw()).toBe(true);
    expect(t.draw()).toBe(false);
    // A part taken off and put back on, and a texture swapped there and back, the same way.
    const part = new Mesh(new BoxGeometry(1, 1, 1), t.mat);
    t.box.add(part);
    expect(t.draw()).toBe(true);
    t.box.remove(part);
    expect(t.draw()).toBe(true);
    expect(t.draw()).toBe(false);
    const own = t.mat.map;
    t.mat.map = new Texture();
    expect(t.draw()).toBe(true);
    t.mat.map = own;
    expect(t.draw()).toBe(true);
    expect(t.draw()).toBe(false);
  });

  it("draws again for a resized canvas and after a reset", () => {
    const t = stage();
    t.draw();
    expect(t.draw(W * 2, H * 2)).toBe(true);
    expect(t.draw(W * 2, H * 2)).toBe(false);
    t.gate.reset();
    expect(t.draw(W * 2, H * 2)).toBe(true);
  });

  it("lets a breathing pet draw a few times a second and a waving one every frame", () => {
    const { fig } = testFigure();
    const s = testState();
    const gate = new DrawGate();
    const frame = (i: number) => {
      pet_draw({ s, fig, dt: 1 / 30, now: i * (1000 / 30) });
      return gate.changed(fig.scene, fig.camera, 200, 208);
    };
    let idle = 0;
    for (let i = 0; i < 90; i++) if (frame(i)) idle++;
    expect(idle).toBeGreaterThan(1);
    expect(idle).toBeLessThan(30);

    s.want = { ...s.want, ra: -2.6, la: -2.6 };
    let waving = 0;
    for (let i = 90; i < 100; i++) if (frame(i)) waving++;
    expect(waving).toBe(10);
  });
});
