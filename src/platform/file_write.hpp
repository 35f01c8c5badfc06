#pragma once
// Whole-file writes that a crash cannot tear.
#include <filesystem>
#include <string_view>
#include <system_error>

namespace hv {

// Replaces the file's content: the bytes go to a new temporary file beside it (mode 0600),
// which is flushed to disk and then renamed over the target. A failure at any point leaves the
// old file as it was and removes the temporary file.
std::error_code file_replace(const std::filesystem::path& path, std::string_view bytes);

}  // namespace hv
