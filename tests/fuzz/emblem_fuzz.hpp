#pragma once
// Shared body of the emblem decoder fuzz targets: any bytes through one decoder under a small
// pixel budget; whatever it answers, the frames it kept obey the builder's limits.
#include <cstddef>
#include <cstdint>

#include "emblem/decoders.hpp"
#include "fuzz_check.hpp"

namespace hv::fuzz {

inline constexpr std::uint64_t kFuzzPixels = std::uint64_t{1} << 20;

template <class Decoder>
void decode_and_check(Decoder decoder, const std::uint8_t* data, std::size_t size) {
  FrameSink sink(DecodeBudget{kFuzzPixels});
  auto picture = decoder(Bytes(data, size), sink);
  const FrameList& list = sink.list();
  FUZZ_CHECK(list.frames.size() == list.delays.size());
  FUZZ_CHECK(list.frames.size() <= kFrameCountMax);
  FUZZ_CHECK(list.total <= kFrameTimeMax);
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < list.frames.size(); ++i) {
    const Frame& f = list.frames[i];
    FUZZ_CHECK(f.width >= 1 && f.width <= kFrameSideMax && f.height >= 1 && f.height <= kFrameSideMax);
    FUZZ_CHECK(f.rgba.size() == static_cast<std::size_t>(f.width) * f.height * 4);
    FUZZ_CHECK(list.delays[i] >= 1);
    sum += list.delays[i];
  }
  FUZZ_CHECK(sum == list.total);
  if (picture) {
    FUZZ_CHECK(picture->width >= 1 && picture->width <= kPictureSideMax);
    FUZZ_CHECK(picture->height >= 1 && picture->height <= kPictureSideMax);
  }
}

}  // namespace hv::fuzz
