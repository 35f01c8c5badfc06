// The JPEG decoder of the emblem builder on any bytes.
#include "emblem_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  hv::fuzz::decode_and_check(hv::decode_jpeg, data, size);
  return 0;
}
