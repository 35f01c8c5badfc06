#pragma once
// The web process's memory helper: a small WebKit extension built with the shell and carried
// inside its executable, so that the one file the channel replaces brings its own copy.
#include <optional>
#include <string>

namespace hv {
// Writes the extension into `<cache_dir>/web-extension` unless the same bytes are there already,
// and answers that folder for WebKit to load it from; none when it could not be written (the page
// then runs without it).
std::optional<std::string> web_memory_folder(const std::string& cache_dir);
// The extension's bytes as built into the executable.
std::string_view web_memory_bytes();
}  // namespace hv
