// The "hvem" path test on any request path: whatever passes names exactly one sheet file of one
// key folder, with lower-case hex, and nothing that could climb out of the cache.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "emblem/emblem_scheme.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto file = hv::emblem_scheme_file(text);
  if (!file) return 0;
  FUZZ_CHECK(file->size() >= 24 && (*file)[16] == '/');
  for (std::size_t i = 0; i < 16; ++i) {
    const char c = (*file)[i];
    FUZZ_CHECK((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
  }
  const std::string_view name = std::string_view(*file).substr(17);
  FUZZ_CHECK(name.starts_with("em") && name.ends_with(".png"));
  for (char c : name.substr(2, name.size() - 6)) FUZZ_CHECK(c >= '0' && c <= '9');
  return 0;
}
