#pragma once
// Lanczos3 resampling of straight 8-bit RGBA pictures, done on premultiplied colour in 32-bit
// floating point so that transparent pixels lend no colour to their neighbours.
#include <span>
#include <vector>

#include "common/picture.hpp"

namespace hv {

// w and h at least 1.
Picture resize_rgba(const Picture& in, int w, int h);

struct ResizeTo {
  int w = 1;
  int h = 1;
};
// The same picture to several sizes at once (each converted row serves them all); each result
// equals resize_rgba to its size.
std::vector<Picture> resize_rgba_each(const Picture& in, std::span<const ResizeTo> sizes);

}  // namespace hv
