#pragma once
// The system opener: the desktop's default application for a web address or a local path.
#include <filesystem>
#include <string>

#include "common/result.hpp"

namespace hv {

// Both run on the main thread and hand the address to GIO, which starts the default handler
// with it as one argument (or asks the desktop portal); no shell is involved.
Status system_open_uri(const std::string& uri);
Status system_open_path(const std::filesystem::path& path);

}  // namespace hv
