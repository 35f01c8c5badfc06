#pragma once
// The "halvoren:" registration: a hidden desktop entry that names the running executable as
// the handler of x-scheme-handler/halvoren, made the default handler in mimeapps.list.
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "shell/log.hpp"
#include "shell/startup.hpp"

namespace hv {

inline constexpr std::string_view kDesktopId = "net.halvoren.shell";
inline constexpr std::string_view kDesktopFile = "net.halvoren.shell.desktop";
inline constexpr std::string_view kSchemeMime = "x-scheme-handler/halvoren";

// The path as one quoted argument of an Exec key, written as the key's value in the file:
// quoted, with '"', '`', '$' and '\' taking a backslash inside the quotes and '%' doubled as
// the field-code escape, then every backslash doubled as the key's string escape. A path that is not UTF-8
// or holds a control character (a line feed would start a new key) is refused.
Result<std::string> exec_quote(std::string_view path);

// The whole desktop entry for the executable.
Result<std::string> scheme_desktop_entry(const std::filesystem::path& exe);

// mimeapps.list with the default handler of the scheme set in [Default Applications]; every
// other line stays as it was.
std::string mimeapps_with_default(std::string_view text);

// mimeapps.list without the shell's entry in the scheme's values, in every group; a value left
// empty drops its line. Every other line stays as it was.
std::string mimeapps_without_handler(std::string_view text);

// Writes the desktop entry and the default; a failure is logged as
// "links: scheme not registered: {}".
void scheme_register(const std::filesystem::path& exe, const EnvLookup& env, const LogFn& log);
// Runs scheme_register on a thread of its own for the running executable; silent when the
// executable's path is unknown.
void scheme_register_thread(ShellRef shell);

}  // namespace hv
