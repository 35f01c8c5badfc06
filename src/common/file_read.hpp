#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace hv {
// The whole content of a file, or none when it cannot be opened or read.
std::optional<std::string> file_read(const std::filesystem::path& path);
}  // namespace hv
