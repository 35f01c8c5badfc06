// "settings.json" as read at start: whatever the file holds, the shell gets an object, and what
// it saves from that object reads back as the same object.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "desktop/settings.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  hv::json value = hv::settings_parse(text);
  FUZZ_CHECK(value.is_object());
  // The form settings_save writes.
  const std::string saved = value.dump(2, ' ', false, hv::json::error_handler_t::replace);
  FUZZ_CHECK(hv::settings_parse(saved) == value);
  return 0;
}
