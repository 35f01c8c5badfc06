// BMP, read here: uncompressed pictures of 1, 4, 8, 16, 24 and 32 bits per pixel, with or
// without bit-field masks, bottom-up or top-down, and run-length encoded pictures of 4 and 8 bits
// per pixel. Every size and offset is checked against the data before a pixel is read.
#include <bit>
#include <cstring>
#include <fmt/format.h>

#include "emblem/decoders.hpp"

namespace hv {
namespace {

// Each byte is widened to unsigned 32 bits before its shift; as a plain int, a top byte of 0x80 or
// more would be shifted into the sign bit.
std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

enum : std::uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kAlphaBitfields = 6 };

// One colour channel cut out of a pixel value and scaled to 0 to 255. Mask 0x03e0 gives shift 5
// and max 31, so a field value of 16 becomes 16 * 255 / 31 = 131.
struct Mask {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;
  explicit Mask(std::uint32_t m = 0) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    // Capped at 31 because shifting a 32-bit one by 32 places is undefined.
    const int bits = std::min(std::popcount(m >> shift), 31);
    max = (std::uint32_t{1} << bits) - 1;
  }
  // none is the answer for a channel without a mask: the caller passes 0 for colours and 255 for
  // alpha, which makes such pixels opaque.
  std::uint8_t get(std::uint32_t v, std::uint8_t none) const {
    if (!mask) return none;
    // The final & max bounds x even when the mask has gaps, so the scaled value fits a byte; 64
    // bits keep x * 255 from overflowing.
    const std::uint64_t x = ((v & mask) >> shift) & max;
    return static_cast<std::uint8_t>(max ? x * 255 / max : 0);
  }
};

// Run-length encoded pixels of 8 or 4 bits (rows bottom-up) into frame, which starts fully
// transparent: pixels the data skips (by a delta, or by ending a row or the picture early) stay
// so. A run or a delta that leaves its row or the picture is refused.
Status decode_rle(Bytes data, std::uint32_t bpp, const std::vector<std::uint8_t>& palette, Frame& frame) {
  const std::int64_t w = frame.width, h = frame.height;
  std::int64_t x = 0, y = 0;  // y counts rows from the bottom
  std::size_t at = 0;
  const auto truncated = [] { return fail("BMP: the pixel data is truncated"); };
  // Must pass before put is called, since put writes unchecked. y may equal h after the last row
  // has ended; only drawing there is refused.
  const auto room = [&](std::int64_t n) -> Status {
    if (y >= h) return fail("BMP: a run passes the end of the picture");
    if (x + n > w) return fail("BMP: a run passes the end of a row");
    return {};
  };
  // Turns the bottom-based y into a top-down row. The index needs no check, as the palette has an
  // entry for each value that bpp bits can hold.
  const auto put = [&](unsigned index) {
    std::uint8_t* out = &frame.rgba[static_cast<std::size_t>(((h - 1 - y) * w + x) * 4)];
    std::memcpy(out, &palette[index * 3], 3);
    out[3] = 255;
    ++x;
  };
  // The high half comes first: a run of 3 with byte 0x12 draws indexes 1, 2, 1.
  const auto nibble = [](unsigned byte, unsigned i) { return i % 2 == 0 ? byte >> 4 : byte & 0x0f; };
  for (;;) {
    // at never passes the end of the data, so the subtraction cannot wrap. Each round uses at
    // least two bytes, so data without an end code runs into this error and the loop ends.
    if (data.size() - at < 2) return truncated();
    const unsigned n = data[at], v = data[at + 1];
    at += 2;
    if (n > 0) {  // n pixels of one index (two alternating ones at 4 bits)
      if (auto ok = room(n); !ok) return ok;
      for (unsigned i = 0; i < n; ++i) put(bpp == 8 ? v : nibble(v, i));
    } else if (v == 0) {  // end of the row
      x = 0;
      ++y;
    } else if (v == 1) {  // end of the picture
      return {};
    } else if (v == 2) {  // move right and up
      if (data.size() - at < 2) return truncated();
      x += data[at];
      y += data[at + 1];
      at += 2;
      // Landing exactly on the right or top edge is allowed, because an end code may follow; a
      // pixel drawn there is refused by room.
      if (x > w || y > h) return fail("BMP: a delta leaves the picture");
    } else {  // v pixels given one by one, padded to a whole number of 16-bit words
      // At 4 bits, 5 pixels take 3 bytes and one of padding, so 4 are consumed. The padding must
      // be present too.
      const std::size_t bytes = bpp == 8 ? v : (v + 1) / 2;
      if (data.size() - at < bytes + bytes % 2) return truncated();
      if (auto ok = room(v); !ok) return ok;
      for (unsigned i = 0; i < v; ++i) put(bpp == 8 ? data[at + i] : nibble(data[at + i / 2], i));
      at += bytes + bytes % 2;
    }
  }
}

}  // namespace

// Reads the header, masks and colour table, then asks the sink before the pixel buffer is
// allocated. If the sink declines, the size is still returned, as a success without a frame.
Result<PictureSize> decode_bmp(Bytes b, FrameSink& sink) {
  if (b.size() < 26) return fail("BMP: the header is truncated");
  const std::uint32_t data_offset = le32(&b[10]);
  const std::uint32_t header = le32(&b[14]);
  if (header != 12 && header < 40) return fail(fmt::format("BMP: unknown header of {} bytes", header));
  // Added in 64 bits so that a huge header length cannot wrap. From here on the fields of the
  // chosen header form lie inside the data.
  if (std::uint64_t{14} + header > b.size()) return fail("BMP: the header is truncated");
  std::int64_t w = 0, h = 0;
  std::uint32_t bpp = 0, compression = kRgb, colours_used = 0;
  if (header == 12) {
    w = le16(&b[18]);
    h = le16(&b[20]);
    bpp = le16(&b[24]);
  } else {
    // The longer headers hold signed 32-bit sizes. Kept in 64 bits, even the lowest height can be
    // negated below.
    w = static_cast<std::int32_t>(le32(&b[18]));
    h = static_cast<std::int32_t>(le32(&b[22]));
    bpp = le16(&b[28]);
    compression = le32(&b[30]);
    colours_used = le32(&b[46]);
  }
  const bool top_down = h < 0;
  if (h < 0) h = -h;
  if (auto ok = check_picture_size(static_cast<std::uint64_t>(std::max<std::int64_t>(w, 0)), static_cast<std::uint64_t>(h)); !ok)
    return fail(ok.error());
  const bool rle = compression == kRle8 || compression == kRle4;
  if (compression != kRgb && !rle && compression != kBitfields && compression != kAlphaBitfields)
    return fail(fmt::format("BMP: compression {} is not supported", compression));
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    return fail(fmt::format("BMP: {} bits per pixel is not supported", bpp));
  if (rle && bpp != (compression == kRle8 ? 8u : 4u))
    return fail(fmt::format("BMP: compression {} needs {} bits per pixel", compression, compression == kRle8 ? 8 : 4));
  if (rle && top_down) return fail("BMP: a top-down picture cannot be run-length encoded");
  if (compression != kRgb && !rle && bpp != 16 && bpp != 32)
    return fail("BMP: bit fields need 16 or 32 bits per pixel");

  // Defaults for pictures without bit fields: five bits per channel at 16 bits, eight at 32. The
  // alpha mask stays empty, so these pixels come out opaque.
  Mask r, g, bl, a;
  if (bpp == 16) {
    r = Mask(0x7c00), g = Mask(0x03e0), bl = Mask(0x001f);
  } else if (bpp == 32) {
    r = Mask(0x00ff0000), g = Mask(0x0000ff00), bl = Mask(0x000000ff);
  }
  if (compression == kBitfields || compression == kAlphaBitfields) {
    // Masks follow a 40-byte header, or sit inside a longer one at the same place.
    const std::size_t need = compression == kAlphaBitfields ? 16 : 12;
    if (54 + need > b.size()) return fail("BMP: the header is truncated");
    r = Mask(le32(&b[54])), g = Mask(le32(&b[58])), bl = Mask(le32(&b[62]));
    // The fourth mask ends at byte 70, which is covered either by the check above with need at 16
    // or by a header of at least 56 bytes.
    if (compression == kAlphaBitfields || header >= 56) a = Mask(le32(&b[66]));
  }

  std::vector<std::uint8_t> palette;  // RGB triples
  if (bpp <= 8) {
    const std::uint32_t max_colours = 1u << bpp;
    const std::uint32_t count = colours_used == 0 ? max_colours : colours_used;
    if (count > max_colours) return fail("BMP: the colour table is too long");
    const std::size_t entry = header == 12 ? 3 : 4;
    const std::uint64_t start = 14 + std::uint64_t{header} + (compression == kBitfields && header == 40 ? 12 : 0);
    if (start + count * entry > b.size()) return fail("BMP: the colour table is truncated");
    // Filled to the full index range with black, so an index beyond the file's colours reads black
    // and not past the end: with 10 colours at 4 bits, index 12 is black.
    palette.assign(std::size_t{max_colours} * 3, 0);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint8_t* e = &b[start + i * entry];
      // The file stores blue first; the palette is turned to red first.
      palette[i * 3 + 0] = e[2];
      palette[i * 3 + 1] = e[1];
      palette[i * 3 + 2] = e[0];
    }
  }

  // Rows are padded to whole 32-bit words: 5 pixels at 24 bits are 120 bits, which gives 16 bytes.
  const std::uint64_t stride = (static_cast<std::uint64_t>(w) * bpp + 31) / 32 * 4;
  // The offset is tested first so that the subtraction cannot wrap. Run-length data has no length
  // known in advance, so decode_rle checks it as it reads.
  if (data_offset > b.size() || (!rle && stride * static_cast<std::uint64_t>(h) > b.size() - data_offset))
    return fail("BMP: the pixel data is truncated");

  if (!sink.may_decode(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h)))
    return PictureSize{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
  Frame frame;
  frame.width = static_cast<int>(w);
  frame.height = static_cast<int>(h);
  // resize fills with zeros, which is the transparent start that decode_rle relies on.
  frame.rgba.resize(static_cast<std::size_t>(w * h * 4));
  if (rle) {
    if (Status ok = decode_rle(b.subspan(data_offset), bpp, palette, frame); !ok) return fail(ok.error());
    sink.add(std::move(frame), 100);
    return PictureSize{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
  }
  for (std::int64_t y = 0; y < h; ++y) {
    // A bottom-up picture of 3 rows takes output row 0 from stored row 2.
    const std::uint8_t* row = &b[data_offset + stride * static_cast<std::uint64_t>(top_down ? y : h - 1 - y)];
    std::uint8_t* out = &frame.rgba[static_cast<std::size_t>(y * w * 4)];
    for (std::int64_t x = 0; x < w; ++x, out += 4) {
      if (bpp <= 8) {
        const std::uint64_t bit = static_cast<std::uint64_t>(x) * bpp;
        // The leftmost pixel sits in the highest bits: at 4 bits, x = 1 starts at bit 4, so the
        // shift is 0 and the low half is taken.
        const unsigned index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        std::memcpy(out, &palette[index * 3], 3);
        out[3] = 255;
      } else if (bpp == 24) {
        const std::uint8_t* p = row + x * 3;
        out[0] = p[2], out[1] = p[1], out[2] = p[0], out[3] = 255;
      } else {
        const std::uint32_t v = bpp == 16 ? le16(row + x * 2) : le32(row + x * 4);
        out[0] = r.get(v, 0), out[1] = g.get(v, 0), out[2] = bl.get(v, 0), out[3] = a.get(v, 255);
      }
    }
  }
  sink.add(std::move(frame), 100);
  return PictureSize{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
}

}  // namespace hv
