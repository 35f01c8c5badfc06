#pragma once
// The shell log: one line per message, "<unix seconds> <message>\n", in logs/shell.log.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace hv {

inline constexpr std::uintmax_t kLogRotateBytes = 16 * 1024 * 1024;

using LogFn = std::function<void(std::string_view)>;

std::filesystem::path shell_log_path(const std::filesystem::path& data_dir);
// The rotated name: "shell.log" -> "shell.old.log".
std::filesystem::path rotated_log_path(const std::filesystem::path& path);

// Writes one line through the Shell's open file; silent when the file is not open. A file that
// has grown past 16 MiB is rotated after the line, and the next lines go to a new file.
void shell_log(Shell& shell, std::string_view text);
// Writes one line by opening the file for it: start-up's log before the Shell exists.
void shell_log_direct(const std::filesystem::path& data_dir, std::string_view text);
// Moves a file larger than 16 MiB to its ".old.log" name, replacing an older one; true when
// it moved the file.
bool log_rotate(const std::filesystem::path& path);
// A callback for background jobs that may outlive their caller.
LogFn shell_log_closure(ShellRef shell);
// Its twin holding a plain reference, for jobs that end before their caller lets go.
LogFn shell_log_closure_ref(Shell& shell);

// The page's line: CR and LF become spaces, cut to 400 characters, prefixed "[ui] ".
std::string ui_log_line(std::string_view msg);
// The whole line as written: seconds, a space, the message, a line feed.
std::string log_line(std::string_view text);

}  // namespace hv
