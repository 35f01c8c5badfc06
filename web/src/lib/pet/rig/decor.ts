// What the pet wears and holds: the winter hat of noisy red and white boxes, the halloween
// pumpkin, the broom, and the sprite of a held item.
import {
  BoxGeometry,
  CanvasTexture,
  DataTexture,
  Group,
  Mesh,
  MeshStandardMaterial,
  NearestFilter,
  RepeatWrapping,
  SRGBColorSpace,
  Sprite,
  SpriteMaterial,
  type Texture,
} from "three";

/** A picture by name (the particle layer's pictures), or null while it has none. */
export type PictureGetter = (name: string) => CanvasImageSource | null | undefined;

/** The 8 x 8 noise of three colours the hat's cloth is made of. */
export function noisePixels(colours: readonly [string, string, string], seed: number): Uint8Array<ArrayBuffer> {
  const rgb = colours.map((c) => {
    const n = parseInt(c.slice(1), 16);
    return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
  });
  const out = new Uint8Array(8 * 8 * 4);
  let r = seed;
  for (let i = 0; i < 64; i++) {
    // r := (r * 1103515245 + 12345) mod 2^31; only the low bits of the product matter.
    r = ((Math.imul(r, 1103515245) + 12345) >>> 0) & 0x7fffffff;
    const v = r / 2147483647;
    const c = rgb[v < 0.55 ? 0 : v < 0.85 ? 1 : 2];
    out.set([c[0], c[1], c[2], 255], i * 4);
  }
  return out;
}

export const HAT_CLOTH = {
  red: [["#C81E2C", "#B0172A", "#DE3040"], 7],
  darkRed: [["#A3121F", "#8E0F1B", "#B81B2A"], 11],
  brightRed: [["#D9283A", "#C81E2C", "#EE4556"], 13],
  white: [["#F4F4EE", "#E4E4DC", "#FFFFFF"], 17],
  greyWhite: [["#E2E2DA", "#D2D2CA", "#F0F0EA"], 19],
} as const;
type Cloth = keyof typeof HAT_CLOTH;

/** Boxes (width, height, depth) at (x, y, z), cloth and roll. */
const HAT: ReadonlyArray<[number, number, number, number, number, number, Cloth, number?]> = [
  [11, 2, 1.1, 0, 7.1, 5.05, "white"],
  [11, 2, 1.1, 0, 7.1, -5.05, "greyWhite"],
  [1.1, 2, 9, -5.05, 7.1, 0, "greyWhite"],
  [1.1, 2, 9, 5.05, 7.1, 0, "white"],
  [9.6, 2.4, 9.6, 0, 9.3, 0, "darkRed"],
  [8.4, 2, 8.4, 0.2, 11.4, -0.4, "red"],
  [6.8, 2, 6.8, 0.6, 13.2, -1.2, "red"],
  [5.2, 1.8, 5.2, 1.4, 14.7, -2, "brightRed", -0.2],
  [3.8, 1.8, 3.8, 2.9, 15.6, -2.6, "brightRed", -0.55],
  [3, 2.2, 3, 4.6, 15.2, -3, "red", -1.05],
  [2.4, 2.4, 2.4, 5.6, 13.6, -3.2, "darkRed", -1.35],
  [3, 3, 3, 6.2, 11.6, -3.3, "white"],
  [1.6, 1.6, 1.6, 7.3, 11.2, -2.4, "greyWhite"],
  [1.6, 1.6, 1.6, 5.4, 10.6, -2.6, "white"],
  [1.4, 1.4, 1.4, 6.6, 12.9, -4.3, "greyWhite"],
  [1.2, 1.2, 1.2, 7.4, 12.2, -3.9, "white"],
];

/** A box whose texture repeats every 8 model pixels on every face. */
function repeatingBox(w: number, h: number, d: number): BoxGeometry {
  const g = new BoxGeometry(w, h, d);
  const uv = g.getAttribute("uv");
  // Faces in order +x, -x, +y, -y, +z, -z; four corners each.
  const sizes = [[d, h], [d, h], [w, d], [w, d], [w, h], [w, h]];
  for (let f = 0; f < 6; f++)
    for (let k = 0; k < 4; k++) {
      const i = f * 4 + k;
      uv.setXY(i, (uv.getX(i) * sizes[f][0]) / 8, (uv.getY(i) * sizes[f][1]) / 8);
    }
  uv.needsUpdate = true;
  return g;
}

/** The winter hat, on the head (its local space). */
export function makeHat(): Group {
  const hat = new Group();
  hat.name = "hat";
  hat.rotation.set(-0.06, 0, -0.08);
  const mats = new Map<Cloth, MeshStandardMaterial>();
  for (const [w, h, d, x, y, z, cloth, roll] of HAT) {
    let mat = mats.get(cloth);
    if (!mat) {
      const [colours, seed] = HAT_CLOTH[cloth];
      const tex = new DataTexture(noisePixels(colours, seed), 8, 8);
      tex.magFilter = tex.minFilter = NearestFilter;
      tex.wrapS = tex.wrapT = RepeatWrapping;
      tex.generateMipmaps = false;
      tex.colorSpace = SRGBColorSpace;
      tex.needsUpdate = true;
      mat = new MeshStandardMaterial({ map: tex });
      mats.set(cloth, mat);
    }
    const box = new Mesh(repeatingBox(w, h, d), mat);
    box.position.set(x, y, z);
    if (roll) box.rotation.z = roll;
    hat.add(box);
  }
  return hat;
}

/** A texture of a picture with nearest filtering; a picture still loading fills it when it arrives. */
export function pictureTexture(img: CanvasImageSource): Texture {
  const tex = new CanvasTexture(img as HTMLCanvasElement);
  tex.magFilter = tex.minFilter = NearestFilter;
  tex.generateMipmaps = false;
  tex.colorSpace = SRGBColorSpace;
  const el = img as HTMLImageElement;
  if (typeof HTMLImageElement !== "undefined" && img instanceof HTMLImageElement && !el.complete) {
    tex.needsUpdate = false;
    el.addEventListener("load", () => (tex.needsUpdate = true), { once: true });
  }
  return tex;
}

export const PUMPKIN_PICTURES = { side: "block_pumpkin_side", top: "block_pumpkin_top", front: "block_carved_pumpkin" } as const;

/** The halloween pumpkin over the head; a face stays empty until its picture has arrived. */
export function makePumpkin(picture: PictureGetter): Mesh {
  const { side, top, front } = PUMPKIN_PICTURES;
  const face = (name: string) => {
    const m = new MeshStandardMaterial({ visible: false, transparent: true, alphaTest: 0.1 });
    m.name = name;
    return m;
  };
  // Faces in order +x, -x, +y, -y, +z (the front), -z.
  const mesh = new Mesh(new BoxGeometry(9.4, 9.4, 9.4), [face(side), face(side), face(top), face(top), face(front), face(side)]);
  mesh.name = "pumpkin";
  mesh.position.set(0, 4, 0);
  fillPumpkin(mesh, picture);
  return mesh;
}

/** Gives the pumpkin's empty faces their pictures once they are there (one texture a picture). */
export function fillPumpkin(mesh: Mesh, picture: PictureGetter): void {
  const mats = mesh.material as MeshStandardMaterial[];
  if (mats.every((m) => m.map)) return;
  const made = new Map<string, Texture>();
  for (const m of mats) if (m.map) made.set(m.name, m.map);
  for (const m of mats) {
    if (m.map) continue;
    let tex = made.get(m.name);
    if (!tex) {
      const img = picture(m.name);
      if (!img) continue;
      made.set(m.name, (tex = pictureTexture(img)));
    }
    m.map = tex;
    m.visible = true;
    m.needsUpdate = true;
  }
}

/** Broom boxes: (width, height, depth) at (x, y, z) and colour. */
const BROOM: ReadonlyArray<[number, number, number, number, number, number, string]> = [
  [1, 1, 23, 0, 0, 4.5, "#8B5A2B"],
  ...[-2, 3, 8, 13].map((z) => [1.15, 1.15, 0.8, 0, 0, z, "#6B4423"] as [number, number, number, number, number, number, string]),
  [1.5, 1.5, 1.2, 0, 0, 16.4, "#6B4423"],
  [2, 2, 1.3, 0, 0, -7.4, "#9B4DFF"],
  [2.2, 0.6, 0.6, 0, 1.1, -7.4, "#6A2BC2"],
  [2.8, 2.6, 2, 0, -0.1, -9, "#C9A45C"],
  [3.6, 3.2, 2.2, 0, -0.3, -11, "#E0C27A"],
  [4.4, 3.6, 2.4, 0, -0.5, -13.2, "#B08B45"],
  [4.8, 3.6, 1.8, 0, -0.6, -15.2, "#C9A45C"],
  [0.6, 0.6, 7, -1.3, 0.9, -12.4, "#F0D58C"],
  [0.6, 0.6, 6, 1.6, -1.6, -13, "#F0D58C"],
];

/** The broom, on the player model. */
export function makeBroom(): Group {
  const broom = new Group();
  broom.name = "broom";
  broom.position.set(0, -7.4, 1);
  broom.rotation.x = -0.12;
  const mats = new Map<string, MeshStandardMaterial>();
  for (const [w, h, d, x, y, z, colour] of BROOM) {
    let mat = mats.get(colour);
    if (!mat) mats.set(colour, (mat = new MeshStandardMaterial({ color: colour })));
    const box = new Mesh(new BoxGeometry(w, h, d), mat);
    box.position.set(x, y, z);
    broom.add(box);
  }
  return broom;
}

/** The held item's sprite (its picture set per item). */
export function makeItemSprite(): Sprite {
  const s = new Sprite(new SpriteMaterial({ transparent: true, alphaTest: 0.4 }));
  s.name = "item";
  s.visible = false;
  return s;
}

/** Disposes every geometry, material and texture below `root`. */
export function disposeTree(root: { traverse(cb: (o: unknown) => void): void }): void {
  const seen = new Set<unknown>();
  root.traverse((o) => {
    const m = o as Mesh;
    if (m.geometry && !seen.has(m.geometry)) {
      seen.add(m.geometry);
      m.geometry.dispose();
    }
    const mats = Array.isArray(m.material) ? m.material : m.material ? [m.material] : [];
    for (const mat of mats) {
      if (seen.has(mat)) continue;
      seen.add(mat);
      const map = (mat as MeshStandardMaterial).map;
      if (map && !seen.has(map)) {
        seen.add(map);
        map.dispose();
      }
      mat.dispose();
    }
  });
}
