#pragma once
// PNG reading and writing through libpng, always as 8-bit RGBA in memory. libpng's errors come
// back as error texts, never as a crash or an exception through C code.
#include <cstdint>
#include <span>
#include <vector>

#include "common/picture.hpp"
#include "common/result.hpp"

namespace hv {

struct PictureSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Width and height from the IHDR chunk, without decoding anything else.
Result<PictureSize> png_header_size(std::span<const std::uint8_t> bytes);
// Decodes a whole (still) PNG to straight 8-bit RGBA. Sides above max_side are refused by
// libpng before any pixel data is read.
Result<Picture> png_read_rgba(std::span<const std::uint8_t> bytes, std::uint32_t max_side);
// Encodes straight 8-bit RGBA as a PNG.
Result<std::vector<std::uint8_t>> png_write_rgba(const Picture& picture);

}  // namespace hv
