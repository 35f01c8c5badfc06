#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace hv {
// Captures the running executable's path and the arguments once, at start, so that a later
// restart runs the same file even after it was replaced or renamed.
void process_capture(int argc, char** argv);
// The executable's path as captured at start, or none when it could not be read.
std::optional<std::filesystem::path> current_exe();
// The file this process runs from, whatever it is named now (a lock or an identity taken through
// it reaches the running image itself).
inline constexpr const char* kRunningImage = "/proc/self/exe";
const std::vector<std::string>& process_args();
// Makes `exe` the running executable's path from now on: after this build has moved its own file
// elsewhere, its lock, restart, self-update and uninstall must follow the file.
void process_exe_set(const std::filesystem::path& exe);
// What a restart or a new build is started with: the arguments without the program name, with
// every "--adopt" and the argument after it and every "--test-webview2" removed, in order.
std::vector<std::string> restart_args(const std::vector<std::string>& argv);
// Ignores SIGPIPE: a peer that closes a socket must not end the shell.
void ignore_sigpipe();
// Replaces this process's image with `program`, started with `argv` (its first item the program's
// name) and the same environment; answers only when that failed.
std::string process_exec(const std::filesystem::path& program, const std::vector<std::string>& argv);
int current_pid();
// The id of the process that started this one.
int parent_pid();
}  // namespace hv
