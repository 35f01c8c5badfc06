// The pet's particle layer on a page of its own, for the browser test: real canvases, the
// pictures loaded from "pet-mc/" beside the page.
import {
  blockProp, bulletProp, cartProp, chestPart, creeperProp, CRAFTS, drawChain, drawPicture, drawPortal, drawRails, FOODS,
  makeFxLayer, pet_fallback, pet_item_picture, pet_picture, pet_preload, PRELOAD,
} from "../../src/lib/pet/fx";
import type { ParticleKind } from "../../src/lib/pet/types";

const fx = makeFxLayer(document.body);
pet_preload();
const front = () => document.querySelector<HTMLCanvasElement>(".pet-fx.front")!;

Object.assign(window, {
  __fx: {
    loaded: () => PRELOAD.filter((n) => pet_picture(n)).length,
    wanted: PRELOAD.length,
    /** A still burst (no speed, no spread) drawn at once at unit u. */
    burst(kind: ParticleKind, x: number, y: number, n: number, color: string, u: number) {
      fx.burst(kind, x, y, n, { color, speed: 0, spread: 0, life: 10 });
      fx.step(0);
      fx.render(u);
    },
    step(dt: number, u: number) {
      fx.step(dt);
      fx.render(u);
    },
    pixel(x: number, y: number, back = false) {
      const c = back ? document.querySelector<HTMLCanvasElement>(".pet-fx:not(.front)")! : front();
      return [...c.getContext("2d")!.getImageData(Math.round(x * devicePixelRatio), Math.round(y * devicePixelRatio), 1, 1).data];
    },
    /** Every prop, item and particle kind at unit u, for a screenshot. */
    show(u: number, t: number) {
      const items = [...FOODS, ...CRAFTS, "wrench", "pearl", "creeper_egg", "diamond", "snowball", "crafting_table"];
      const falls = ["bread", "apple", "berries", "diamond", "bullet", "pearl", "chest", "chestOpen", "cart", "wrench", "rail"] as const;
      fx.draw = (back, front) => {
        drawPortal(back, 60, 240, u, 1, 1, t);
        drawRails(back, 140, 420, 240, u, 1);
        drawChain(back, 450, 20, 240, u);
        const props = [chestPart("closed"), chestPart("lid"), chestPart("body"), cartProp(), bulletProp(), creeperProp(), creeperProp(true), blockProp("block_crafting_table_top", "block_crafting_table_front", 10), blockProp("block_pumpkin_top", "block_carved_pumpkin")];
        props.forEach((p, i) => p && drawPicture(front, p, 160 + i * 34, 180, p.width * u * 0.8));
        items.forEach((n, i) => drawPicture(front, pet_item_picture(n), 20 + (i % 20) * 24, 280 + Math.floor(i / 20) * 24, 20));
        falls.forEach((n, i) => drawPicture(front, pet_fallback(n), 20 + i * 30, 350, pet_fallback(n).width * 2));
      };
      const kinds: ParticleKind[] = ["poof", "portal", "dust", "flame", "explosion", "spell", "glint", "heart", "angry", "note", "crumb", "drop"];
      const colours = ["#ffffff", "#B65BFF", "#B8B0D8", "#FFE39A", "#ffffff", "#8CF2F0", "#ffffff", "#ffffff", "#ffffff", "#5BD97E", "#8B5E3C", "#5BC8E8"];
      kinds.forEach((k, i) => {
        for (let j = 0; j < 4; j++) fx.add({ kind: k, x: 520 + j * 40, y: 30 + i * 30, age: j * 0.3, life: 1.2, color: colours[i], size: k === "explosion" ? 16 : 8 });
      });
      fx.step(0);
      fx.render(u);
    },
    size: () => [front().width, front().height, innerWidth, innerHeight, devicePixelRatio],
  },
});
document.documentElement.dataset.ready = "1";
