#pragma once
// The program's entry: probe, data folder, hand-off of a deep link, then the full shell.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/user_folders.hpp"
#include "shell/commands.hpp"

namespace hv {

inline constexpr std::string_view kProbeLine = "HALVOREN 0.5.4 ok\n";

// Additions a test shell makes to the real one (never used by the shipped executable).
struct ShellExtras {
  std::function<void(CommandRegistry&)> add_commands;
  std::optional<std::string> channel_key;  // trusted in place of the build's channel key
  // Runs at the application's exit event, before the shell's own exit path.
  std::function<void(App&)> at_exit;
};

// Runs the shell. It returns (and the process then ends with code 0) only when it answered a
// probe or handed a link to the open launcher; a full start ends the process itself when the
// application exits.
void shell_main(int argc, char** argv, const ShellExtras* extras = nullptr);

std::optional<std::string> env_var(const char* name);

// HV_DATA_DIR when set (even empty: the current folder), else APPDATA (on Linux the XDG data
// folder by xdg_base's rule, "." when no home is known) joined with "net.halvoren.shell";
// absolute and normalised (folder_normal), so that the uninstall finds the same folder.
std::filesystem::path data_dir_resolve(const EnvLookup& env);
// The folder of the executable, "." when unknown.
std::filesystem::path exe_dir_of(const std::optional<std::filesystem::path>& exe);

// Creates the data folder (mode 0700 when new) and the given subfolder below it.
std::error_code data_subdir_create(const std::filesystem::path& data_dir, const std::filesystem::path& sub);

}  // namespace hv
