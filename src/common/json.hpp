#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/file_read.hpp"

namespace hv {
// Generic values (event payloads, answers, spool lines): keys in ascending order.
using json = nlohmann::json;
// Records written from fixed structures keep their field order.
using ordered_json = nlohmann::ordered_json;

// Copying, comparing and writing a value recurse once per level of nesting, so a value read
// from outside that nests deeper than this could exhaust a thread's stack. Real documents stay
// far below it.
inline constexpr int kJsonDepthMax = 1000;

// A parser callback that stops keeping values once arrays and objects nest deeper than
// kJsonDepthMax levels, and then sets `too_deep`.
inline json::parser_callback_t json_depth_guard(bool& too_deep) {
  return [&too_deep](int depth, json::parse_event_t event, json&) {
    if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
        depth >= kJsonDepthMax)
      too_deep = true;
    return !too_deep;
  };
}

// Reads a JSON text like json::parse(text, nullptr, false), but a text that nests deeper than
// kJsonDepthMax levels is refused as well: the answer is then discarded.
inline json json_parse_bounded(std::string_view text) {
  bool too_deep = false;
  json value = json::parse(text, json_depth_guard(too_deep), false);
  return too_deep ? json(json::value_t::discarded) : value;
}
// The file as JSON (depth-bounded), or nothing when it cannot be read or is not valid JSON.
inline std::optional<json> json_file_read(const std::filesystem::path& path) {
  auto bytes = file_read(path);
  if (!bytes) return std::nullopt;
  json value = json_parse_bounded(*bytes);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace hv
