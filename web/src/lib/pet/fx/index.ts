// PLACEHOLDER until the fx work is merged

/** The picture of an item for the hand, a gift or crumbs. */
export function pet_item_picture(_name: string): CanvasImageSource | null {
  return null;
}

/** A part of the ender chest: "closed", "lid" or "body". */
export function chestPart(_part: "closed" | "lid" | "body"): CanvasImageSource | null {
  return null;
}

/** The minecart, 20 x 10. */
export function cartProp(): CanvasImageSource | null {
  return null;
}

export interface DrawOptions {
  mirror?: boolean;
  rot?: number;
  alpha?: number;
}

/** A picture centred at (x, y), w x h CSS px. */
export function drawPicture(
  _ctx: CanvasRenderingContext2D, _img: CanvasImageSource | null, _x: number, _y: number,
  _w: number, _h: number, _o?: DrawOptions,
): void {}

/** Rails from x0 towards x1 on the floor y, shown to the fraction f. */
export function drawRails(
  _ctx: CanvasRenderingContext2D, _x0: number, _x1: number, _y: number, _u: number, _f: number,
): void {}

/** The portal frame standing on y around x: frame progress a, inside progress o, time t. */
export function drawPortal(
  _ctx: CanvasRenderingContext2D, _x: number, _y: number, _u: number, _a: number, _o: number, _t: number,
): void {}

/** A chain hanging at x from top to bottom. */
export function drawChain(
  _ctx: CanvasRenderingContext2D, _x: number, _top: number, _bottom: number, _u: number,
): void {}
