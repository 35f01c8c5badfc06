// PLACEHOLDER until the fx work is merged
export const FOODS: readonly string[] = ["bread", "apple", "berries", "glow", "cookie"];
export const CRAFTS: readonly string[] = ["iron_pickaxe", "fishing_rod", "stick", "tnt", "cake"];

export function pet_item_picture(_name: string): CanvasImageSource | null {
  return null;
}

export function drawPicture(
  _ctx: CanvasRenderingContext2D, _img: CanvasImageSource | null, _x: number, _y: number, _w: number, _h: number,
  _o?: { flip?: boolean; rot?: number; alpha?: number },
): void {}

export function creeperProp(_flash: boolean): CanvasImageSource | null {
  return null;
}

export function bulletProp(): CanvasImageSource | null {
  return null;
}
