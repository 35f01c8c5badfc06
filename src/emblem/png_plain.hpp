#pragma once
// The common animation frame read without libpng: 8-bit RGB or RGBA, not interlaced, the pixel
// data one whole zlib stream that fills the frame's rows exactly. It inflates the data in one
// call and undoes the row filters itself, the way libpng does, but without libpng's row-by-row
// inflating. Anything else answers none, and the caller reads the frame through libpng as
// before, with libpng's own checks and error texts.
#include <cstdint>
#include <optional>
#include <span>

#include "common/picture.hpp"

namespace hv {

struct PngFrameHeader {
  std::uint32_t width = 0, height = 0;
  std::uint8_t depth = 0, colour = 0, compression = 0, filter = 0, interlace = 0;
};

// `data`: the frame's zlib stream (its IDAT or fdAT data, joined). The result is straight 8-bit
// RGBA (RGB gets alpha 255), the same bytes as png_read_rgba would give.
std::optional<Picture> png_read_plain(const PngFrameHeader& header, std::span<const std::uint8_t> data);

}  // namespace hv
