// Zimmelo, the launcher's mascot: a cheerful kid in a night-violet hoodie with the launcher's
// magenta-and-cyan mark, violet hair, cyan eyes and gold sneakers, in the older 64 x 32 skin
// layout. The face keeps a plain skin tone below the eyes and clear eyes apart from the middle
// columns, so the pet can find where to paint eyelids.
import { Pic } from "./art.mjs";

const C = {
  skin: "#F0C8A0", skinD: "#DDB08A", blush: "#F4B0A0", mouth: "#B8606A",
  hair: "#574A9E", hairD: "#3A3170", hairL: "#7B6FD0",
  white: "#FFFFFF", eye: "#1A6E86",
  hood: "#2A2350", hoodD: "#1D1838", hoodL: "#3A3170", trim: "#D8329E", trimD: "#8E1F78", mark: "#8CF2F0",
  pants: "#1D1838", pantsL: "#2A2350", shoe: "#FFC94D", shoeD: "#A06F12", sole: "#F3EFFF",
};

export function mascot() {
  const p = new Pic(64, 32);

  // Head: top, bottom, right, front, left, back.
  p.noise(8, 0, 8, 8, [C.hair, C.hairD, C.hairL], 901, [5, 2, 1]);
  p.rect(16, 0, 8, 8, C.skin);
  p.rect(16, 0, 8, 2, C.hair);
  for (const x0 of [0, 16]) {
    p.rect(x0, 8, 8, 8, C.skin);
    p.rect(x0, 8, 8, 3, C.hair);
    // The back half of each side is hair; the ear sits in front of it.
    const back = x0 === 0 ? 0 : 4;
    p.rect(x0 + back, 11, 4, 3, C.hair);
    p.set(x0 + (x0 === 0 ? 4 : 3), 12, C.skinD);
    p.set(x0 + (x0 === 0 ? 4 : 3), 13, C.skinD);
  }
  p.noise(24, 8, 8, 7, [C.hair, C.hairD, C.hairL], 911, [5, 2, 1]);
  p.rect(24, 15, 8, 1, C.skin);
  // The face.
  p.rect(8, 8, 8, 8, C.skin);
  p.grid(8, 8, [
    "hhhhhhhh",
    "hhhhhhhh",
    "h..hh..h",
    ".wE..Ew.",
    ".wE..Ew.",
    ".b....b.",
    "...mm...",
    "........",
  ], { h: C.hair, w: C.white, E: C.eye, b: C.blush, m: C.mouth });
  // Hood on the hat layer: top, sides and back; the front stays open over the face.
  p.rect(40, 0, 8, 8, C.hood);
  p.rect(40, 0, 8, 1, C.hoodL);
  for (const x0 of [32, 48]) {
    p.rect(x0, 8, 8, 3, C.hood);
    p.rect(x0 + (x0 === 32 ? 0 : 4), 11, 4, 5, C.hood);
    p.set(x0 + (x0 === 32 ? 7 : 0), 8, C.trim);
    p.set(x0 + (x0 === 32 ? 7 : 0), 9, C.trim);
    p.set(x0 + (x0 === 32 ? 7 : 0), 10, C.trim);
  }
  p.rect(56, 8, 8, 8, C.hood);
  p.rect(56, 15, 8, 1, C.hoodD);
  p.rect(59, 10, 2, 3, C.hoodL);
  p.rect(40, 8, 8, 1, C.trim);

  // Body: top, bottom, right, front, left, back.
  p.rect(20, 16, 8, 4, C.hood);
  p.rect(28, 16, 8, 4, C.hoodD);
  p.noise(16, 20, 24, 12, [C.hood, C.hoodL], 921, [6, 1]);
  p.grid(20, 20, [
    "llssssll",
    "lm.ss.ml",
    ".m....m.",
    ".m....m.",
    "...kk...",
    "..kcck..",
    "..kcck..",
    "...kk...",
    "........",
    "dddddddd",
    "d......d",
    "tttttttt",
  ], { l: C.hoodL, s: C.skin, m: C.trim, k: C.trim, c: C.mark, d: C.hoodD, t: C.trimD });
  p.rect(16, 31, 4, 1, C.trimD);
  p.rect(28, 31, 12, 1, C.trimD);
  p.rect(32, 20, 8, 1, C.hoodL);

  // Arm: top, bottom, then four sides; sleeves with a magenta cuff and bare hands.
  p.rect(44, 16, 4, 4, C.hood);
  p.rect(48, 16, 4, 4, C.skin);
  p.noise(40, 20, 16, 8, [C.hood, C.hoodL], 931, [5, 1]);
  p.rect(40, 28, 16, 1, C.trim);
  p.rect(40, 29, 16, 3, C.skin);
  p.rect(44, 31, 4, 1, C.skinD);
  p.rect(44, 20, 4, 1, C.hoodL);

  // Leg: top, bottom, then four sides; trousers and gold sneakers with pale soles.
  p.rect(4, 16, 4, 4, C.pants);
  p.rect(8, 16, 4, 4, C.sole);
  p.noise(0, 20, 16, 9, [C.pants, C.pantsL], 941, [5, 1]);
  p.rect(0, 29, 16, 2, C.shoe);
  p.rect(0, 31, 16, 1, C.sole);
  p.rect(4, 29, 4, 1, C.shoeD);
  p.set(5, 30, C.white);
  return p;
}
