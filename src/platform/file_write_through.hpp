#pragma once
// Rewriting a file that the user may keep elsewhere: a symbolic link (as dotfile managers make)
// is followed to the file it names, which is replaced whole; the link stays a link and the
// file keeps its permission bits.
#include <filesystem>
#include <string_view>
#include <system_error>

namespace hv {

// The file the path names after following every symbolic link (at most 40), relative links
// read from their own folder; the path itself when it is no link or does not exist.
std::filesystem::path link_target_resolve(const std::filesystem::path& path, std::error_code& ec);

// Replaces the content of the file the path names (see file_replace) and gives it back the
// permission bits it had; a new file gets 0644 less the process's umask.
std::error_code file_replace_through(const std::filesystem::path& path, std::string_view bytes);

}  // namespace hv
