// A canvas's pixels (RGBA, row by row) read through a 2D copy: a WebGL canvas is read in the same
// task that drew it.
export function pixels(c: HTMLCanvasElement): number[] {
  const copy = document.createElement("canvas");
  copy.width = c.width;
  copy.height = c.height;
  const ctx = copy.getContext("2d")!;
  ctx.drawImage(c, 0, 0);
  return [...ctx.getImageData(0, 0, c.width, c.height).data];
}
