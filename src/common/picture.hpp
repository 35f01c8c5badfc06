#pragma once
// A picture in memory: RGBA bytes, rows top to bottom, no padding between rows.
#include <cstdint>
#include <vector>

namespace hv {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

}  // namespace hv
