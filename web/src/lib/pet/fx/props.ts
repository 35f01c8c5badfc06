// Props composed from the pictures (chest parts, cart, rail, shulker bullet, blocks, creeper,
// tinted particles). Each is drawn once with smoothing off and kept; while a source picture is
// missing the prop's fallback drawing stands in, and the real one is made once it arrives.
import { fxEnv, pixelContext, type PetImage } from "./env";
import { pet_fallback } from "./fallback";
import { pet_picture } from "./pictures";

const made = new Map<string, HTMLCanvasElement>();
/** Tinted particle pictures by picture name, then by colour. */
const tints = new Map<string, Map<string, HTMLCanvasElement>>();

/** The prop under `key`, drawing it from the named pictures once they are all loaded. */
function compose(key: string, names: string[], w: number, h: number, paint: (x: CanvasRenderingContext2D, pics: PetImage[]) => void): HTMLCanvasElement | null {
  const have = made.get(key);
  if (have) return have;
  const pics = names.map((n) => pet_picture(n));
  if (pics.some((p) => !p)) return null;
  const c = fxEnv().canvas(w, h);
  paint(pixelContext(c), pics as PetImage[]);
  made.set(key, c);
  return c;
}

/** A block seen from a little above: the top squeezed into 2 rows over the front, 16 x h. */
export function blockProp(top: string, front: string, h = 16): HTMLCanvasElement | null {
  return compose(`block:${top}:${front}:${h}`, [top, front], 16, 2 + h, (x, [t, f]) => {
    x.drawImage(t, 0, 0, 16, 16, 0, 0, 16, 2);
    x.drawImage(f, 0, 0, 16, 16, 0, 2, 16, h);
  });
}

export type ChestPart = "closed" | "lid" | "body";

/** A part of the ender chest: the closed chest, its raised lid, or its open body. */
export function chestPart(part: ChestPart): HTMLCanvasElement {
  const src = ["entity_chest_ender"];
  const got =
    part === "closed"
      ? compose("chest:closed", src, 14, 15, (x, [s]) => {
          x.drawImage(s, 14, 14, 14, 5, 0, 0, 14, 5);
          x.drawImage(s, 14, 33, 14, 10, 0, 5, 14, 10);
          x.drawImage(s, 1, 1, 2, 4, 6, 3, 2, 4);
        })
      : part === "lid"
        ? compose("chest:lid", src, 14, 8, (x, [s]) => {
            x.drawImage(s, 28, 0, 14, 14, 0, 0, 14, 6);
            x.fillStyle = "#1a1208";
            x.fillRect(0, 6, 14, 2);
          })
        : compose("chest:body", src, 14, 10, (x, [s]) => x.drawImage(s, 14, 33, 14, 10, 0, 0, 14, 10));
  return got ?? pet_fallback(part === "closed" ? "chest" : "chestOpen");
}

/** The minecart, 20 x 10, its side widened by its own end columns, with a dark axle bar. */
export function cartProp(): HTMLCanvasElement {
  return (
    compose("cart", ["entity_minecart"], 20, 10, (x, [s]) => {
      x.drawImage(s, 2, 2, 16, 8, 2, 0, 16, 8);
      x.drawImage(s, 2, 2, 2, 8, 0, 0, 2, 8);
      x.drawImage(s, 16, 2, 2, 8, 18, 0, 2, 8);
      x.fillStyle = "#2b2b2f";
      x.fillRect(1, 8, 18, 2);
    }) ?? pet_fallback("cart")
  );
}

const hex = (d: Uint8ClampedArray, o: number) => `rgba(${d[o]},${d[o + 1]},${d[o + 2]},${d[o + 3] / 255})`;

/** One rail seen from the side, 16 x 6, in the colours of the rail picture. */
export function railProp(): HTMLCanvasElement {
  const got = compose("rail", ["block_rail"], 16, 6, (x, [s]) => {
    const probe = fxEnv().canvas(16, 16);
    const px = pixelContext(probe);
    px.drawImage(s, 0, 0);
    const d = px.getImageData(0, 0, 16, 16).data;
    const [A, B, C, D] = [[2, 0], [3, 0], [6, 1], [6, 2]].map(([i, j]) => hex(d, (j * 16 + i) * 4));
    for (const [row, colour] of [[0, A], [3, A], [1, B], [4, B]] as const) {
      x.fillStyle = colour;
      x.fillRect(0, row, 16, 1);
    }
    for (const [row, colour] of [[2, C], [5, D]] as const) {
      x.fillStyle = colour;
      x.fillRect(1, row, 5, 1);
      x.fillRect(9, row, 5, 1);
    }
  });
  return got ?? pet_fallback("rail");
}

/** The shulker's bullet, 8 x 8. */
export function bulletProp(): HTMLCanvasElement {
  return compose("bullet", ["entity_shulker_spark"], 8, 8, (x, [s]) => x.drawImage(s, 2, 2, 8, 8, 0, 0, 8, 8)) ?? pet_fallback("bullet");
}

/** The creeper, 8 x 26: head, body and two legs; `flash` lays white at 75% over it. */
export function creeperProp(flash = false): HTMLCanvasElement {
  const plain = compose("creeper", ["entity_creeper_creeper"], 8, 26, (x, [s]) => {
    x.drawImage(s, 8, 8, 8, 8, 0, 0, 8, 8);
    x.drawImage(s, 20, 20, 8, 12, 0, 8, 8, 12);
    x.drawImage(s, 4, 20, 4, 6, 0, 20, 4, 6);
    x.drawImage(s, 4, 20, 4, 6, 4, 20, 4, 6);
  });
  if (!plain) return block8x26(flash ? "#E8FFE0" : "#3DBF3D");
  if (!flash) return plain;
  const have = made.get("creeper:flash");
  if (have) return have;
  const c = fxEnv().canvas(8, 26);
  const x = pixelContext(c);
  x.drawImage(plain, 0, 0);
  x.globalCompositeOperation = "source-atop";
  x.globalAlpha = 0.75;
  x.fillStyle = "#ffffff";
  x.fillRect(0, 0, 8, 26);
  made.set("creeper:flash", c);
  return c;
}

function block8x26(colour: string): HTMLCanvasElement {
  const key = `plain:${colour}`;
  const have = made.get(key);
  if (have) return have;
  const c = fxEnv().canvas(8, 26);
  const x = pixelContext(c);
  x.fillStyle = colour;
  x.fillRect(0, 0, 8, 26);
  made.set(key, c);
  return c;
}

/** The particle picture multiplied by a colour, kept to the picture's own shape; per colour. */
export function tintedParticle(name: string, colour: string): HTMLCanvasElement | null {
  // Looked up by name, then by colour: every particle asks for its picture every frame, and a
  // key made of both would be a new text each time.
  let byColour = tints.get(name);
  const have = byColour?.get(colour);
  if (have) return have;
  const pic = pet_picture(name);
  if (!pic) return null;
  const c = fxEnv().canvas(pic.width, pic.height);
  const x = pixelContext(c);
  x.drawImage(pic, 0, 0);
  x.globalCompositeOperation = "multiply";
  x.fillStyle = colour;
  x.fillRect(0, 0, pic.width, pic.height);
  x.globalCompositeOperation = "destination-in";
  x.drawImage(pic, 0, 0);
  x.globalCompositeOperation = "source-over";
  if (!byColour) tints.set(name, (byColour = new Map()));
  byColour.set(colour, c);
  return c;
}

/** Forgets every made prop (tests only). */
export function forgetProps(): void {
  made.clear();
  tints.clear();
}
