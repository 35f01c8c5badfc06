#pragma once
// The picture decoders of the emblem builder. Each one checks the picture's width and height
// before decoding any pixel, feeds its frames (fully composed, at the picture's size, in display
// order) to a FrameSink until the sink or the picture ends, and answers the picture's size.
// Failures answer the decoder's error text; failures while walking an animation's frames are
// prefixed with "frame: ".
#include <cstdint>
#include <span>

#include "common/result.hpp"
#include "emblem/frames.hpp"
#include "emblem/png_io.hpp"

namespace hv {

using Bytes = std::span<const std::uint8_t>;

Result<PictureSize> decode_png(Bytes bytes, FrameSink& sink);  // PNG and APNG
Result<PictureSize> decode_jpeg(Bytes bytes, FrameSink& sink);
Result<PictureSize> decode_gif(Bytes bytes, FrameSink& sink);
Result<PictureSize> decode_webp(Bytes bytes, FrameSink& sink);
Result<PictureSize> decode_bmp(Bytes bytes, FrameSink& sink);

// Draws src over dst in straight alpha (both 8-bit RGBA).
void blend_over(std::uint8_t* dst, const std::uint8_t* src);

}  // namespace hv
