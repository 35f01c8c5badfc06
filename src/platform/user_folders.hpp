#pragma once
// The user's folders, decided once for every caller: the start-up that hands them to the webview
// and writes the data folder, and the uninstall that deletes them. Every folder answered here is
// absolute and normalised (no ".", "..", empty parts or trailing "/"), so two callers that ask
// for the same folder get the same text.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace hv {

using EnvLookup = std::function<std::optional<std::string>(const char*)>;

inline constexpr std::string_view kHomeUnknown = "the home folder is unknown";

// `path` made absolute against the current folder (the empty path is the current folder) and
// normalised. A ".." is resolved through the real folders, as the system would resolve it, so
// that "a/link/../b" names where the system goes; other parts are kept as written.
std::filesystem::path folder_normal(const std::filesystem::path& path);

// $HOME when it is absolute, else the home folder of the user's passwd entry.
Result<std::filesystem::path> home_dir(const EnvLookup& env);

// An XDG base folder: the variable when it holds an absolute path (relative values are
// ignored, as the XDG rules say), else its default below the home folder.
Result<std::filesystem::path> xdg_base(const EnvLookup& env, const char* name, const char* below_home);

// The webview's own storage and cache folders: `identifier` below $XDG_STATE_HOME and below
// $XDG_CACHE_HOME (by xdg_base's rule).
struct WebviewFolders {
  std::filesystem::path state;
  std::filesystem::path cache;
};
Result<WebviewFolders> webview_folders(const EnvLookup& env, std::string_view identifier);

}  // namespace hv
