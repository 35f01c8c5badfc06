// The core link's lines: the first line of the input is read as the hello, every further line as
// a relayed line, the way the connection reads them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/text.hpp"
#include "core/link_lines.hpp"
#include "core/link_scan.hpp"
#include "fuzz_check.hpp"

namespace {
constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";

// What the shell does with a relayed value: the page's event and the log lines.
void use_value(const hv::json& value) {
  (void)value.dump(-1, ' ', false, hv::json::error_handler_t::replace);
  (void)value.dump();  // the log's form; throws if the reader let bytes through that are not UTF-8
  if (value.is_object()) {
    auto ev = value.find("ev");
    if (ev != value.end() && ev->is_string()) (void)ev->get_ref<const std::string&>();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::size_t lf = rest.find('\n');
  const std::string_view hello_line = rest.substr(0, lf == std::string_view::npos ? rest.size() : lf + 1);
  if (auto hello = hv::hello_parse(hello_line, kToken)) {
    FUZZ_CHECK(hello->is_object());
    FUZZ_CHECK(!hello->contains("hello"));
    use_value(*hello);
  }
  rest.remove_prefix(hello_line.size());
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1);
    rest.remove_prefix(line.size());
    if (!hv::is_valid_utf8(line)) continue;  // the relay ends the connection here
    hv::RelayLine parsed = hv::relay_line_parse(line);
    // A line the quick scan passes as it stands is one the full reader keeps, with the same value
    // read back from the passed text and the same push name.
    const hv::RelayScan scan = hv::relay_line_scan(line);
    if (scan.kind == hv::RelayScan::Kind::Blank) FUZZ_CHECK(parsed.kind == hv::RelayLine::Kind::Blank);
    if (scan.kind == hv::RelayScan::Kind::Plain) {
      FUZZ_CHECK(parsed.kind == hv::RelayLine::Kind::Value);
      const std::string text = scan.page_text();
      const hv::json again = hv::json::parse(text);
      FUZZ_CHECK(again == parsed.value);
      FUZZ_CHECK(again.dump() == parsed.value.dump());
      const hv::json* ev = parsed.value.is_object() && parsed.value.contains("ev") ? &parsed.value["ev"] : nullptr;
      const bool named = ev && ev->is_string();
      FUZZ_CHECK(named == scan.ev.has_value());
      if (named) FUZZ_CHECK(ev->get_ref<const std::string&>() == *scan.ev);
    }
    if (parsed.kind == hv::RelayLine::Kind::Bad) FUZZ_CHECK(!parsed.error.empty());
    if (parsed.kind == hv::RelayLine::Kind::Blank) FUZZ_CHECK(hv::trim(line).empty());
    if (parsed.kind == hv::RelayLine::Kind::Value) use_value(parsed.value);
  }
  return 0;
}
