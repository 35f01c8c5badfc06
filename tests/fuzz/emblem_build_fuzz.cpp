// The whole picture stage on any bytes, under a small pixel budget: a success always gives four
// sheets of the grid's size for at most 240 frames.
#include <cstddef>
#include <cstdint>

#include "emblem/sheet_build.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto built = hv::emblem_sheets_make(std::span<const std::uint8_t>(data, size), hv::DecodeBudget{std::uint64_t{1} << 18});
  if (!built) return 0;
  FUZZ_CHECK(built->frames >= 1 && built->frames <= 240);
  FUZZ_CHECK(built->delays.size() == built->frames);
  FUZZ_CHECK(std::uint64_t{built->grid.cols} * built->grid.rows >= built->frames);
  for (std::size_t i = 0; i < hv::SHEET_SIZES.size(); ++i) {
    auto expected = hv::sheet_pixel_size(built->grid.cols, built->grid.rows, hv::SHEET_SIZES[i]);
    FUZZ_CHECK(expected);
    auto header = hv::png_header_size(built->sheets[i]);
    FUZZ_CHECK(header && header->width == expected->width && header->height == expected->height);
  }
  return 0;
}
