// The UTF-8 check every reader of outside text relies on, against its lossy repair.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/text.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string lossy = hv::utf8_lossy(text);
  FUZZ_CHECK(hv::is_valid_utf8(lossy));
  if (hv::is_valid_utf8(text)) {
    FUZZ_CHECK(lossy == text);
    const std::string_view prefix = hv::utf8_prefix(text, size / 2);
    FUZZ_CHECK(hv::is_valid_utf8(prefix));
  }
  return 0;
}
