#pragma once
// The emblem sheet builder: the bytes of one picture in, the four sprite sheets (PNG bytes),
// the frame timing and the accent colour out. Nothing is written to disk here; the cache that
// calls it writes the sheets, "source" and the record.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/picture.hpp"
#include "common/result.hpp"
#include "emblem/frames.hpp"
#include "emblem/png_io.hpp"

namespace hv {

inline constexpr std::array<int, 4> SHEET_SIZES = {12, 16, 40, 48};
// No sheet, built here or offered by the core, may hold more pixels than this.
inline constexpr std::uint64_t kSheetPixelsMax = std::uint64_t{1} << 24;

struct SheetGrid {
  std::uint32_t cols = 0;
  std::uint32_t rows = 0;
};

struct EmblemSheets {
  PictureSize source;  // the picture's own width and height
  std::uint32_t frames = 0;
  SheetGrid grid;
  std::vector<std::uint32_t> delays;
  std::array<std::vector<std::uint8_t>, SHEET_SIZES.size()> sheets;  // PNG, in SHEET_SIZES order
  std::optional<std::string> color;
  // How decoding ended: the picture's end, the 30-second limit or the decoded-pixel budget.
  FrameStop stop = FrameStop::none;
  std::uint64_t decoded_frames = 0;
};

// The picture stage: recognise, decode, normalise, square, scale, quantise and encode. Failures
// are the texts the caller logs as "emblem <url>: <text>".
Result<EmblemSheets> emblem_sheets_make(std::span<const std::uint8_t> bytes, DecodeBudget budget = {});

// The near-square grid for n frames (n at least 1).
SheetGrid sheet_grid(std::uint64_t n);
// The pixel size of a sheet of cols x rows cells of size pixels, in 64-bit; refused past
// kSheetPixelsMax or a side of more than a million pixels.
Result<PictureSize> sheet_pixel_size(std::uint64_t cols, std::uint64_t rows, std::uint64_t size);
// A sheet PNG's width and height. Its IHDR is compared with the expected size first; only a
// sheet of that size is decoded whole (so its data is checked too). Decoder failures answer the
// decoder's text.
Result<PictureSize> sheet_png_check(std::span<const std::uint8_t> png, PictureSize expected);

// The steps between decoding and quantising, for tests and benchmarks.
struct VisibleBox {
  int x = 0, y = 0, w = 0, h = 0;
};
std::optional<VisibleBox> visible_box(const std::vector<Frame>& frames);
std::vector<Frame> square_frames(const std::vector<Frame>& frames, VisibleBox box);
std::vector<Frame> scale_frames(const std::vector<Frame>& frames, int size);
// Every frame to every size of SHEET_SIZES in one go; list i equals scale_frames to SHEET_SIZES[i].
std::array<std::vector<Frame>, SHEET_SIZES.size()> scale_frames_each(const std::vector<Frame>& frames);
Picture sheet_draw(std::vector<Frame>& scaled, int size, SheetGrid grid);

}  // namespace hv
