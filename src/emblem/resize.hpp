#pragma once
// Lanczos3 resampling of straight 8-bit RGBA pictures, done on premultiplied colour in 32-bit
// floating point so that transparent pixels lend no colour to their neighbours.
#include "common/picture.hpp"

namespace hv {

// w and h at least 1.
Picture resize_rgba(const Picture& in, int w, int h);

}  // namespace hv
