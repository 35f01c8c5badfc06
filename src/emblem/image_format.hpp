#pragma once
// Recognises a picture's format from its leading bytes.
#include <cstdint>
#include <span>
#include <string_view>

namespace hv {

enum class ImageFormat {
  unknown, png, jpeg, gif, webp, bmp,
  // recognised, not accepted
  pnm, tiff, tga, dds, ico, hdr, openexr, farbfeld, avif, qoi, pcx,
};

ImageFormat image_format(std::span<const std::uint8_t> bytes);
// The short name used in the "not supported" text ("Tiff", "Pnm", ...).
std::string_view image_format_name(ImageFormat format);
bool image_format_accepted(ImageFormat format);

}  // namespace hv
