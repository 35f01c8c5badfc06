/*
 * Parses one line at a time and keeps no state between calls; a refused hello gives the same
 * nullopt whatever the reason, while a bad relay line carries its error text back.
 */
#include "core/link_lines.hpp"

#include "common/text.hpp"

namespace hv {
namespace {

std::string_view trim_end(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n' ||
                        s.back() == '\v' || s.back() == '\f'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<json> hello_parse(std::string_view line, std::string_view token) {
  if (!is_valid_utf8(line)) return std::nullopt;
  json hello = json_parse_bounded(trim(line));
  if (hello.is_discarded() || !hello.is_object()) return std::nullopt;
  auto it = hello.find("hello");
  if (it == hello.end() || !it->is_string()) return std::nullopt;
  const std::string& given = it->get_ref<const std::string&>();
  if (given.size() != token.size() || !constant_time_equal(given, token)) return std::nullopt;
  // `given` refers into this member, so the erase has to follow the comparison.
  hello.erase(it);
  return hello;
}

RelayLine relay_line_parse(std::string_view line) {
  // Leading white space stays, so positions in the JSON reader's error text count from the line's
  // real start.
  std::string_view trimmed = trim_end(line);
  if (trimmed.empty()) return {};
  try {
    bool too_deep = false;
    json value = json::parse(trimmed, json_depth_guard(too_deep));
    // Excess depth is reported through the flag rather than an exception, so it is checked before
    // `value` is used.
    if (too_deep) return RelayLine{RelayLine::Kind::Bad, nullptr, std::string(kLineTooDeep)};
    return RelayLine{RelayLine::Kind::Value, std::move(value), {}};
  } catch (const json::exception& e) {
    return RelayLine{RelayLine::Kind::Bad, nullptr, e.what()};
  }
}

}  // namespace hv
