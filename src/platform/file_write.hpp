#pragma once
// Whole-file writes that a crash cannot tear.
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace hv {

// Replaces the file's content: the bytes go to a new temporary file beside it (mode 0600),
// which is flushed to disk and then renamed over the target. A failure at any point leaves the
// old file as it was and removes the temporary file.
std::error_code file_replace(const std::filesystem::path& path, std::string_view bytes);

// Writes the stream's buffered bytes and then flushes the file to disk, so that a rename that
// follows can never leave an empty or partial file under the new name after a power cut.
std::error_code file_sync(std::FILE* f);
// Flushes a folder's entries to disk: a rename done in it survives a power cut.
std::error_code folder_sync(const std::filesystem::path& folder);

}  // namespace hv
