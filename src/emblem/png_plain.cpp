/*
 * Inflates a frame's whole stream into one buffer, where each row is a filter byte followed by its
 * pixel bytes, then undoes the rows in place from top to bottom and copies each one out as RGBA. A
 * row's filter may read the row above in its undone form, so the rows cannot be taken in another
 * order. The pixel size is a template argument, 3 or 4 bytes, and the SSE2 and scalar row routines
 * give the same bytes. A refusal at any stage drops whatever was already produced.
 */
#include "emblem/png_plain.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace hv {
namespace {

// At 4096 x 4096 RGBA the inflated buffer is (16384 + 1) * 4096 = 67,112,960 bytes, so the size
// products and the casts to int below stay in range.
constexpr std::uint32_t kSideMax = 4096;

enum : std::uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

// Inflates the whole stream into `out`; true only when the stream ends exactly where both the
// data and the room in `out` end (zlib checks the stream's Adler-32 on the way).
bool inflate_exact(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
  // Zeroed fields make zlib use its own allocator. When inflateInit fails there is nothing to
  // release, hence the return without inflateEnd.
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  bool ok = false;
  std::size_t in_left = data.size(), out_left = out.size();
  // Both pointers are set once because inflate advances them itself; only the avail counts are
  // refilled on each turn.
  z.next_in = const_cast<Bytef*>(data.data());
  z.next_out = out.data();
  // zlib counts in 32-bit units; frames are far below that, but feed it in pieces all the same.
  constexpr std::size_t kStep = 1u << 30;
  for (;;) {
    const std::size_t in_now = std::min(in_left, kStep), out_now = std::min(out_left, kStep);
    z.avail_in = static_cast<uInt>(in_now);
    z.avail_out = static_cast<uInt>(out_now);
    const int rc = inflate(&z, Z_NO_FLUSH);
    in_left -= in_now - z.avail_in;
    out_left -= out_now - z.avail_out;
    if (rc == Z_STREAM_END) {
      // A 2 x 1 RGB frame has room for 7 bytes: a stream that yields 6 leaves out_left at 1 and is
      // refused, as is one followed by spare input.
      ok = in_left == 0 && out_left == 0;
      break;
    }
    if (rc != Z_OK) break;
    if (in_now == z.avail_in && out_now == z.avail_out) break;  // no progress
  }
  inflateEnd(&z);
  return ok;
}

// Undoes one row's filter in place. `row` holds n bytes of bpp-byte pixels; `prev` the row above,
// already undone (zeros for the first row).
#if defined(__SSE2__)
template <int bpp>
__m128i load_px(const std::uint8_t* p) {
  // Copying exactly bpp bytes keeps the last 3-byte pixel from reading past the row; the fourth
  // lane is then 0. Widening to 16 bits leaves room for sums and negative differences.
  std::uint32_t v = 0;
  std::memcpy(&v, p, bpp);
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), _mm_setzero_si128());
}

template <int bpp>
void store_px(std::uint8_t* p, __m128i v16) {
  // The lanes already lie in 0..255, so the saturating pack alters nothing. Writing only bpp bytes
  // spares the next pixel, which is still filtered.
  const std::uint32_t v = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v16, v16)));
  std::memcpy(p, &v, bpp);
}

// SSE2 has no 16-bit absolute value, so the larger of v and -v is taken.
__m128i abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

// Here a is the pixel to the left, b the one above and c the one above left; a and c start at 0
// for the row's first pixel. The masks settle ties in the order a, b, c, which the format
// requires. With a=10, b=20, c=12 the distances are 8, 2 and 6, so b is the prediction.
template <int bpp>
void paeth_row(std::uint8_t* row, const std::uint8_t* prev, std::size_t n) {
  const __m128i bytes = _mm_set1_epi16(0xff);
  __m128i a = _mm_setzero_si128(), c = _mm_setzero_si128();
  for (std::size_t i = 0; i < n; i += static_cast<std::size_t>(bpp)) {
    const __m128i b = load_px<bpp>(prev + i);
    const __m128i x = load_px<bpp>(row + i);
    const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
    const __m128i pa = abs16(bc), pb = abs16(ac), pc = abs16(_mm_add_epi16(bc, ac));
    const __m128i least = _mm_min_epi16(_mm_min_epi16(pa, pb), pc);
    const __m128i take_a = _mm_cmpeq_epi16(pa, least);
    const __m128i take_b = _mm_andnot_si128(take_a, _mm_cmpeq_epi16(pb, least));
    const __m128i take_c = _mm_andnot_si128(_mm_or_si128(take_a, take_b), _mm_set1_epi16(-1));
    const __m128i pred = _mm_or_si128(_mm_or_si128(_mm_and_si128(take_a, a), _mm_and_si128(take_b, b)),
                                      _mm_and_si128(take_c, c));
    // The mask gives the filter's modulo 256 sum: 200 + 100 becomes 44. The undone pixel stays in
    // a as the next one's left neighbour.
    a = _mm_and_si128(_mm_add_epi16(x, pred), bytes);
    store_px<bpp>(row + i, a);
    c = b;
  }
}

// The sum is halved in 16 bits because the average must round down, 3 and 4 giving 3, while SSE2's
// byte average rounds up.
template <int bpp>
void average_row(std::uint8_t* row, const std::uint8_t* prev, std::size_t n) {
  const __m128i bytes = _mm_set1_epi16(0xff);
  __m128i a = _mm_setzero_si128();
  for (std::size_t i = 0; i < n; i += static_cast<std::size_t>(bpp)) {
    const __m128i b = load_px<bpp>(prev + i);
    const __m128i x = load_px<bpp>(row + i);
    a = _mm_and_si128(_mm_add_epi16(x, _mm_srli_epi16(_mm_add_epi16(a, b), 1)), bytes);
    store_px<bpp>(row + i, a);
  }
}
#else
int paeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Going left to right matters: row[i - bpp] must already be undone when it is read.
template <int bpp>
void paeth_row(std::uint8_t* row, const std::uint8_t* prev, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const int a = i >= static_cast<std::size_t>(bpp) ? row[i - bpp] : 0;
    const int c = i >= static_cast<std::size_t>(bpp) ? prev[i - bpp] : 0;
    row[i] = static_cast<std::uint8_t>(row[i] + paeth(a, prev[i], c));
  }
}

template <int bpp>
void average_row(std::uint8_t* row, const std::uint8_t* prev, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const int a = i >= static_cast<std::size_t>(bpp) ? row[i - bpp] : 0;
    row[i] = static_cast<std::uint8_t>(row[i] + ((a + prev[i]) >> 1));
  }
}
#endif

template <int bpp>
bool unfilter_row(std::uint8_t type, std::uint8_t* row, const std::uint8_t* prev, std::size_t n) {
  switch (type) {
    case kNone: return true;
    case kSub:
      // The first pixel has no left neighbour and stays as stored. Later ones form a running sum
      // per channel: 10, 5, 5 becomes 10, 15, 20.
      for (std::size_t i = bpp; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - bpp]);
      return true;
    case kUp:
      for (std::size_t i = 0; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + prev[i]);
      return true;
    case kAverage: average_row<bpp>(row, prev, n); return true;
    case kPaeth: paeth_row<bpp>(row, prev, n); return true;
    default: return false;  // libpng refuses it with its own text
  }
}

}  // namespace

std::optional<Picture> png_read_plain(const PngFrameHeader& h, std::span<const std::uint8_t> data) {
  if (h.depth != 8 || (h.colour != 2 && h.colour != 6) || h.compression != 0 || h.filter != 0 || h.interlace != 0)
    return std::nullopt;
  if (h.width < 1 || h.width > kSideMax || h.height < 1 || h.height > kSideMax) return std::nullopt;
  const int bpp = h.colour == 6 ? 4 : 3;
  const std::size_t n = std::size_t{h.width} * static_cast<std::size_t>(bpp);
  // One extra byte per row holds the filter type, so a 2 x 2 RGB frame needs (6 + 1) * 2 = 14
  // bytes.
  std::vector<std::uint8_t> raw((n + 1) * h.height);
  if (!inflate_exact(data, raw)) return std::nullopt;

  Picture out;
  out.width = static_cast<int>(h.width);
  out.height = static_cast<int>(h.height);
  out.rgba.resize(std::size_t{h.width} * h.height * 4);
  const std::vector<std::uint8_t> zeros(n, 0);
  const std::uint8_t* prev = zeros.data();
  for (std::uint32_t y = 0; y < h.height; ++y) {
    std::uint8_t* line = &raw[(n + 1) * y];
    std::uint8_t* row = line + 1;
    if (!(bpp == 4 ? unfilter_row<4>(line[0], row, prev, n) : unfilter_row<3>(line[0], row, prev, n))) return std::nullopt;
    // This points into raw, which is never resized after inflating, so it stays valid for the next
    // row.
    prev = row;
    std::uint8_t* px = &out.rgba[std::size_t{y} * h.width * 4];
    if (bpp == 4) {
      std::memcpy(px, row, n);
    } else {
      for (std::uint32_t x = 0; x < h.width; ++x) {
        px[x * 4] = row[x * 3];
        px[x * 4 + 1] = row[x * 3 + 1];
        px[x * 4 + 2] = row[x * 3 + 2];
        px[x * 4 + 3] = 255;
      }
    }
  }
  return out;
}

}  // namespace hv
