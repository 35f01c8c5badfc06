// The sheet check on any bytes: a PNG is decoded only at the expected size, and what it
// answers is either that size or the header's own.
#include <cstddef>
#include <cstdint>

#include "emblem/sheet_build.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const hv::PictureSize expected{96, 48};
  auto checked = hv::sheet_png_check(std::span<const std::uint8_t>(data, size), expected);
  if (checked && checked->width == expected.width && checked->height == expected.height) {
    auto header = hv::png_header_size(std::span<const std::uint8_t>(data, size));
    FUZZ_CHECK(header && header->width == 96 && header->height == 48);
  }
  return 0;
}
