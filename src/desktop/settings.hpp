#pragma once
// The page's settings: one JSON object in "settings.json" in the data folder. The shell stores
// it whole and never reads a key of it.
#include <filesystem>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"

namespace hv {

inline constexpr std::string_view kSettingsFile = "settings.json";
inline constexpr std::string_view kSettingsTempFile = "settings.json.tmp";
inline constexpr std::string_view kSettingsNotObject = "settings must be an object";

// The object a file's text holds, or {} when it is not JSON (nesting deeper than
// kJsonDepthMax counts as not JSON) or not an object.
json settings_parse(std::string_view text);

// The stored object, or {} when the file is missing, unreadable, not JSON or not an object.
json settings_load(const std::filesystem::path& data_dir);

// Writes the object pretty-printed (two-space indent, keys ascending, no final line feed) to
// "settings.json.tmp" (mode 0600), flushes it to disk and renames it over "settings.json", once.
// A value that is not an object answers kSettingsNotObject and writes nothing; a file error
// answers its text and leaves "settings.json" as it was.
Status settings_save(const std::filesystem::path& data_dir, const json& value);

}  // namespace hv
