/*
 * Carries a picture's bytes through a chain of stages: decode into a sink, find one box around
 * everything visible in all frames, cut each frame to a centred square, scale it to each sheet
 * size, then draw the cells with palette colours and encode each sheet as PNG. The box is shared
 * by all frames, so they keep their positions relative to each other, and each sheet has one
 * palette for all its cells. A stage that fails ends the run with its text, and the sheet
 * dimensions are checked before any scaling is done.
 */
#include "emblem/sheet_build.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fmt/format.h>

#include "emblem/decoders.hpp"
#include "emblem/image_format.hpp"
#include "emblem/palette.hpp"
#include "emblem/resize.hpp"

namespace hv {

// Columns are the square root rounded up and rows the division rounded up, so 5 frames give 3 x 2
// with one cell left empty. Zero frames give 0 x 0 without dividing by zero.
SheetGrid sheet_grid(std::uint64_t n) {
  const auto cols = static_cast<std::uint64_t>(std::ceil(std::sqrt(static_cast<double>(n))));
  const std::uint64_t rows = cols ? (n + cols - 1) / cols : 0;
  return {static_cast<std::uint32_t>(cols), static_cast<std::uint32_t>(rows)};
}

// The conditions rely on being tested left to right. At 48 pixels a square grid fits up to 85 x 85
// cells (4080 x 4080 = 16,646,400 pixels); 86 x 86 exceeds the pixel limit.
Result<PictureSize> sheet_pixel_size(std::uint64_t cols, std::uint64_t rows, std::uint64_t size) {
  constexpr std::uint64_t kSideMax = 1'000'000;
  // Each factor is bounded first, so no product below can wrap.
  if (cols == 0 || rows == 0 || size == 0 || cols > kSideMax || rows > kSideMax || size > kSideMax ||
      cols * size > kSideMax || rows * size > kSideMax || (cols * size) * (rows * size) > kSheetPixelsMax)
    return fail(fmt::format("a sheet of {}x{} cells of {} pixels is too large", cols, rows, size));
  return PictureSize{static_cast<std::uint32_t>(cols * size), static_cast<std::uint32_t>(rows * size)};
}

Result<PictureSize> sheet_png_check(std::span<const std::uint8_t> png, PictureSize expected) {
  auto header = png_header_size(png);
  if (!header) return header;
  // A different size is returned as a success, not an error, so a caller must compare the result
  // with what it expected.
  if (header->width != expected.width || header->height != expected.height) return header;
  auto picture = png_read_rgba(png, std::max(expected.width, expected.height));
  if (!picture) return fail(picture.error());
  return PictureSize{static_cast<std::uint32_t>(picture->width), static_cast<std::uint32_t>(picture->height)};
}

namespace {

// The first x in [from, to) whose alpha is not 0, or `to`.
int first_visible(const std::uint8_t* row, int from, int to) {
  while (from < to && row[static_cast<std::size_t>(from) * 4 + 3] == 0) ++from;
  return from;
}

// The last x in [from, to) whose alpha is not 0, or from - 1.
int last_visible(const std::uint8_t* row, int from, int to) {
  while (to > from && row[static_cast<std::size_t>(to - 1) * 4 + 3] == 0) --to;
  return to - 1;
}

}  // namespace

// A row can only widen the box left of its left edge or right of its right edge, so only those
// pixels are looked at; the pixels between matter only for a row above or below the box.
std::optional<VisibleBox> visible_box(const std::vector<Frame>& frames) {
  // These values stand for an empty box: the first row is then searched over its full width from
  // both sides.
  int min_x = INT32_MAX, min_y = INT32_MAX, max_x = -1, max_y = -1;
  for (const Frame& f : frames) {
    for (int y = 0; y < f.height; ++y) {
      const std::uint8_t* row = &f.rgba[static_cast<std::size_t>(y) * f.width * 4];
      // Both are clipped to this frame's width, since the box may come from a wider frame. With a
      // box over x 4..9 and a row visible at 2 and 12, the left scan moves min_x to 2 and the
      // right scan moves max_x to 12.
      const int left_end = std::min(min_x, f.width), right_start = std::min(max_x + 1, f.width);
      bool any = false;
      if (const int x = first_visible(row, 0, left_end); x < left_end) min_x = x, any = true;
      if (const int x = last_visible(row, std::max(right_start, 0), f.width); x >= std::max(right_start, 0))
        max_x = x, any = true;
      // The middle is searched only if the sides showed nothing and the row lies outside the box's
      // height; otherwise a visible pixel there could not change the box.
      if (!any && (y < min_y || y > max_y) && left_end < right_start)
        any = first_visible(row, left_end, right_start) < right_start;
      if (any) min_y = std::min(min_y, y), max_y = std::max(max_y, y);
    }
  }
  if (max_x < 0) return std::nullopt;
  // The edges are inclusive, hence the + 1.
  return VisibleBox{min_x, min_y, max_x - min_x + 1, max_y - min_y + 1};
}

// The longer side of the box becomes the canvas side, and an odd leftover goes to the right or
// bottom: a 10 x 7 box gets one empty row above and two below.
std::vector<Frame> square_frames(const std::vector<Frame>& frames, VisibleBox box) {
  const int side = std::max(box.w, box.h);
  const int ox = (side - box.w) / 2, oy = (side - box.h) / 2;
  std::vector<Frame> out;
  out.reserve(frames.size());
  for (const Frame& f : frames) {
    Frame sq;
    sq.width = sq.height = side;
    sq.rgba.assign(static_cast<std::size_t>(side) * side * 4, 0);
    // Where a frame ends before the box does, the rest of its canvas stays transparent.
    const int x_end = std::min(box.x + box.w, f.width), y_end = std::min(box.y + box.h, f.height);
    for (int y = box.y; y < y_end; ++y) {
      const std::uint8_t* src = &f.rgba[(static_cast<std::size_t>(y) * f.width + box.x) * 4];
      std::uint8_t* dst = &sq.rgba[(static_cast<std::size_t>(y - box.y + oy) * side + ox) * 4];
      // The canvas is transparent where each pixel lands, so drawing over it is a copy of
      // every pixel that shows anything; a pixel that shows nothing leaves (0, 0, 0, 0).
      for (int x = 0; x < x_end - box.x; ++x) {
        std::uint32_t px;
        std::memcpy(&px, src + x * 4, 4);
        px = src[x * 4 + 3] != 0 ? px : 0;
        std::memcpy(dst + x * 4, &px, 4);
      }
    }
    out.push_back(std::move(sq));
  }
  return out;
}

// The target is size x size whatever the frame's shape, so a frame that is not square would come
// out distorted.
std::vector<Frame> scale_frames(const std::vector<Frame>& frames, int size) {
  std::vector<Frame> out;
  out.reserve(frames.size());
  for (const Frame& f : frames) out.push_back(resize_rgba(f, size, size));
  return out;
}

// The outer index is the sheet size and the inner one the frame, so each resized set is dealt out
// across the lists and frame order is kept in all of them.
std::array<std::vector<Frame>, SHEET_SIZES.size()> scale_frames_each(const std::vector<Frame>& frames) {
  std::array<ResizeTo, SHEET_SIZES.size()> to;
  for (std::size_t i = 0; i < to.size(); ++i) to[i] = {SHEET_SIZES[i], SHEET_SIZES[i]};
  std::array<std::vector<Frame>, SHEET_SIZES.size()> out;
  for (auto& list : out) list.reserve(frames.size());
  for (const Frame& f : frames) {
    std::vector<Frame> scaled = resize_rgba_each(f, to);
    for (std::size_t i = 0; i < out.size(); ++i) out[i].push_back(std::move(scaled[i]));
  }
  return out;
}

namespace {

// The palette colour nearest to each distinct colour of a sheet, found once per colour: an open
// hash table of 0xRRGGBB keys that doubles when half full.
class NearestMemo {
 public:
  // Starts with 4096 slots. Only a reference to the palette is kept, so the palette must outlive
  // this object.
  explicit NearestMemo(const std::vector<Rgb>& palette) : palette_(palette) { grow(12); }

  // An entry holds the colour's key in its low 24 bits and the palette colour in the 24 above.
  // Probing goes slot by slot and wraps at the end; it stops because the table always keeps empty
  // slots. Alpha plays no part in the key.
  Rgb get(const std::uint8_t* px) {
    const std::uint32_t key = (std::uint32_t{px[0]} << 16) | (std::uint32_t{px[1]} << 8) | px[2];
    for (std::size_t i = slot_of(key);; i = (i + 1) & mask_) {
      const std::uint64_t e = slots_[i];
      if (e == kEmpty) break;
      if ((e & 0xffffff) == key) return unpack(e >> 24);
    }
    const Rgb n = nearest_color(palette_, {px[0], px[1], px[2]});
    // Growing comes before inserting, so at 4096 slots the 2049th colour doubles the table. It
    // also moves entries, which is why insert searches for a slot anew instead of using the one
    // found above.
    if (2 * (used_ + 1) > slots_.size()) grow(bits_ + 1);
    insert(key | (pack(n) << 24));
    return n;
  }

 private:
  // No real entry can equal this, as entries leave their top 16 bits at 0.
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};

  static std::uint64_t pack(Rgb c) { return (std::uint64_t{c[0]} << 16) | (std::uint64_t{c[1]} << 8) | c[2]; }
  static Rgb unpack(std::uint64_t v) {
    return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  }
  // The product wraps at 32 bits and its top bits_ bits become the index, which spreads similar
  // colours over the table.
  std::size_t slot_of(std::uint32_t key) const { return (key * 2654435761u) >> (32 - bits_); }

  // Expects a key that is not in the table yet and at least one empty slot.
  void insert(std::uint64_t e) {
    std::size_t i = slot_of(static_cast<std::uint32_t>(e & 0xffffff));
    while (slots_[i] != kEmpty) i = (i + 1) & mask_;
    slots_[i] = e;
    ++used_;
  }

  // A slot depends on bits_, so every entry is placed again. The new bits_ and mask_ must be set
  // before that, and used_ restarts at 0 because insert counts each entry.
  void grow(int bits) {
    std::vector<std::uint64_t> old = std::move(slots_);
    bits_ = bits;
    slots_.assign(std::size_t{1} << bits, kEmpty);
    mask_ = slots_.size() - 1;
    used_ = 0;
    for (std::uint64_t e : old)
      if (e != kEmpty) insert(e);
  }

  const std::vector<Rgb>& palette_;
  std::vector<std::uint64_t> slots_;
  std::size_t mask_ = 0;
  std::size_t used_ = 0;
  int bits_ = 0;
};

}  // namespace

// Each frame must measure size x size. Partial transparency is not kept: a pixel with alpha 0
// leaves its place clear, and every other one is written fully opaque.
Picture sheet_draw(std::vector<Frame>& scaled, int size, SheetGrid grid) {
  const std::vector<Rgb> palette = sheet_palette(scaled, size);
  Picture sheet;
  sheet.width = static_cast<int>(grid.cols) * size;
  sheet.height = static_cast<int>(grid.rows) * size;
  sheet.rgba.assign(static_cast<std::size_t>(sheet.width) * sheet.height * 4, 0);
  NearestMemo nearest(palette);
  for (std::size_t i = 0; i < scaled.size(); ++i) {
    // Cells fill left to right, then down: with 3 columns and size 16, frame 4 starts at (16, 16).
    const int cx = static_cast<int>(i % grid.cols) * size, cy = static_cast<int>(i / grid.cols) * size;
    const Frame& f = scaled[i];
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        const std::uint8_t* px = &f.rgba[(static_cast<std::size_t>(y) * size + x) * 4];
        if (px[3] == 0) continue;
        const Rgb c = nearest.get(px);
        std::uint8_t* out = &sheet.rgba[(static_cast<std::size_t>(cy + y) * sheet.width + cx + x) * 4];
        out[0] = c[0], out[1] = c[1], out[2] = c[2], out[3] = 255;
      }
    }
  }
  return sheet;
}

Result<EmblemSheets> emblem_sheets_make(std::span<const std::uint8_t> bytes, DecodeBudget budget) {
  const ImageFormat format = image_format(bytes);
  if (format == ImageFormat::unknown) return fail("not a picture");
  if (!image_format_accepted(format))
    return fail(fmt::format("{} is not supported (PNG, JPEG, BMP, WebP, GIF, APNG)", image_format_name(format)));

  FrameSink sink(budget);
  // The initial error is what remains if no case of the switch assigns a result.
  Result<PictureSize> size = fail("not a picture");
  switch (format) {
    case ImageFormat::png: size = decode_png(bytes, sink); break;
    case ImageFormat::jpeg: size = decode_jpeg(bytes, sink); break;
    case ImageFormat::gif: size = decode_gif(bytes, sink); break;
    case ImageFormat::webp: size = decode_webp(bytes, sink); break;
    case ImageFormat::bmp: size = decode_bmp(bytes, sink); break;
    default: break;
  }
  if (!size) return fail(size.error());

  FrameList& list = sink.list();
  if (list.frames.empty()) return fail("no frames");
  const auto box = visible_box(list.frames);
  if (!box) return fail("the picture is fully transparent");
  const std::vector<Frame> squares = square_frames(list.frames, *box);
  // Later stages use the square copies, so the full-size frames are released before scaling needs
  // memory. The delays in the same list are still read below.
  list.frames.clear();

  EmblemSheets out;
  out.source = *size;
  out.frames = static_cast<std::uint32_t>(squares.size());
  out.grid = sheet_grid(squares.size());
  out.delays = list.delays;
  out.stop = sink.stop();
  out.decoded_frames = sink.decoded_frames();
  // Every size is checked before the first resize, so a grid too large for the 48-pixel sheet
  // costs no scaling work.
  for (const int s : SHEET_SIZES)
    if (auto ok = sheet_pixel_size(out.grid.cols, out.grid.rows, s); !ok) return fail(ok.error());
  auto scaled = scale_frames_each(squares);
  for (std::size_t i = 0; i < SHEET_SIZES.size(); ++i) {
    auto png = png_write_rgba(sheet_draw(scaled[i], SHEET_SIZES[i], out.grid));
    if (!png) return fail(png.error());
    out.sheets[i] = std::move(*png);
    // This size is finished, so its frames are freed before the next sheet is drawn.
    scaled[i] = {};
  }
  // The accent comes from the unscaled squares, not from colours already reduced to a sheet's
  // palette.
  out.color = accent_color(squares);
  return out;
}

}  // namespace hv
