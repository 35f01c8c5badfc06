// What the account face shows: the face picture (pixelated only when it maps onto whole device
// cells), or the first letter of the name.

/** Whether a face picture of `picture` pixels shown `size` logical pixels wide at `p` stays crisp. */
export function facePixelated(size: number, p: number, picture: number): boolean {
  if (!(picture > 0)) return false;
  const k = (size * p) / picture;
  return Math.abs(k - Math.round(k)) <= 0.01 && Math.round(k) >= 1;
}

/** The letter shown without a picture: the name's first letter in upper case, "?" for no name. */
export function faceLetter(name: string | null | undefined): string {
  const first = [...(name ?? "").trim()][0];
  return first ? first.toUpperCase() : "?";
}
