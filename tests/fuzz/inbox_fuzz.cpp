// "link-inbox.json", as a second start reads it before handing its link over.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/json.hpp"
#include "desktop/deeplink.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto address = hv::inbox_address_parse(text)) {
    const hv::json doc = hv::json::parse(text);  // only a JSON object can have given an address
    FUZZ_CHECK(doc.at("port").get<std::uint64_t>() == address->port);
    FUZZ_CHECK(doc.at("token").get<std::string>() == address->token);
  }
  return 0;
}
