// PNG data addresses made in script, without a canvas. WebKit backs every 2D canvas with a
// drawing surface of its own (on the GPU when it can) and reads it back for toDataURL, which
// costs the page's start more than the few small pictures are worth. The pixels are stored in
// uncompressed deflate blocks: the pictures are small, and decoding them is then nearly free.

const CRC = (() => {
  const t = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c >>> 0;
  }
  return t;
})();

function crc32(bytes: Uint8Array, from: number, to: number): number {
  let c = 0xffffffff;
  for (let i = from; i < to; i++) c = CRC[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

/** The PNG file of w x h RGBA pixels (8 bits a channel, not premultiplied). */
export function encodePng(w: number, h: number, rgba: Uint8Array | Uint8ClampedArray): Uint8Array {
  const row = w * 4 + 1;
  const raw = row * h;
  const blocks = Math.max(1, Math.ceil(raw / 65535));
  const idat = 2 + raw + blocks * 5 + 4;
  const out = new Uint8Array(8 + 25 + 12 + idat + 12);
  const view = new DataView(out.buffer);
  out.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  let at = 8;
  const chunk = (type: string, length: number, fill: () => void) => {
    view.setUint32(at, length);
    for (let i = 0; i < 4; i++) out[at + 4 + i] = type.charCodeAt(i);
    const start = at + 4;
    at += 8;
    fill();
    view.setUint32(at, crc32(out, start, at));
    at += 4;
  };
  chunk("IHDR", 13, () => {
    view.setUint32(at, w);
    view.setUint32(at + 4, h);
    out.set([8, 6, 0, 0, 0], at + 8); // 8 bits, RGBA, deflate, no filter, no interlace
    at += 13;
  });
  chunk("IDAT", idat, () => {
    out[at++] = 0x78; // zlib: deflate, 32 KiB window
    out[at++] = 0x01;
    let a = 1;
    let b = 0;
    let left = raw;
    let y = 0;
    let x = 0; // position within the current scan line, 0 being its filter byte
    while (left > 0) {
      const n = Math.min(65535, left);
      left -= n;
      out[at++] = left === 0 ? 1 : 0;
      out[at++] = n & 0xff;
      out[at++] = n >>> 8;
      out[at++] = ~n & 0xff;
      out[at++] = (~n >>> 8) & 0xff;
      for (let i = 0; i < n; i++) {
        const v = x === 0 ? 0 : rgba[y * w * 4 + x - 1];
        out[at++] = v;
        a = (a + v) % 65521;
        b = (b + a) % 65521;
        if (++x === row) {
          x = 0;
          y++;
        }
      }
    }
    view.setUint32(at, ((b << 16) | a) >>> 0);
    at += 4;
  });
  chunk("IEND", 0, () => {});
  return out;
}

/** The bytes as a "data:image/png;base64," address. */
export function pngDataUrl(png: Uint8Array): string {
  const parts: string[] = [];
  for (let i = 0; i < png.length; i += 0x1000) parts.push(String.fromCharCode.apply(null, png.subarray(i, i + 0x1000) as unknown as number[]));
  return `data:image/png;base64,${btoa(parts.join(""))}`;
}
