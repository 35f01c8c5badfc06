// Deep links as they come in: a program argument, one per line of the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.hpp"
#include "desktop/deeplink.hpp"
#include "fuzz_check.hpp"

// Splits the input into arguments and checks that accepted links are UTF-8 without ASCII control
// bytes, and that first_deep_link's pick is itself accepted.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args{"halvoren"};
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    args.emplace_back(rest.substr(0, end));
    // On a last line without a newline, npos + 1 would wrap to 0 and the loop would never end.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  for (const std::string& arg : args) {
    if (!hv::is_deep_link(arg)) continue;
    FUZZ_CHECK(hv::is_valid_utf8(arg));
    // Unsigned, because UTF-8 bytes above 127 can be negative as plain char and would fail c >=
    // 32.
    for (unsigned char c : arg) FUZZ_CHECK(c >= 32 && c != 127);
  }
  if (auto link = hv::first_deep_link(args)) FUZZ_CHECK(hv::is_deep_link(*link));
  return 0;
}
