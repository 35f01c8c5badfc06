#pragma once
// Removing the launcher for the current user. The shell undoes what it put on the desktop itself
// (shortcuts, the link handler's entry and its mimeapps.list line, the icons), stops the core,
// and leaves the folders and the executable to a small /bin/sh script that runs on after the
// shell has ended. The script gets every path through its environment (HV_D0, HV_D1, ...,
// HV_EXE), never in its text, and refuses to run when one of them is not a path it may delete.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "shell/log.hpp"
#include "shell/startup.hpp"

namespace hv {

class CommandRegistry;

inline constexpr std::string_view kUninstallAsked = "annihilation: asked by the player";
// The name a folder must carry to be deleted whole; any other folder loses only the shell's own
// entries.
inline constexpr std::string_view kOwnFolderName = "net.halvoren.shell";

// What the script removes: folders in order (HV_D<i>) and the executable (HV_EXE, when known).
struct UninstallPlan {
  std::vector<std::filesystem::path> folders;
  std::optional<std::filesystem::path> exe;
  // The home folder the checks keep away from (HV_HOME for the script); empty when unknown.
  std::filesystem::path home;
  // One line for the log per folder or executable that failed the checks and was left out.
  std::vector<std::string> left_out;
};

// Why the uninstall must not delete this folder, or none when it may: it must be absolute and
// plain (no ".", ".." or empty parts), not "/", not the home folder nor a folder above it (by its
// text, its real path, and its device and inode, so that a symbolic link in a parent does not
// hide the home folder), and not a symbolic link.
std::optional<std::string> folder_refusal(const std::filesystem::path& folder, const std::filesystem::path& home);

// The folders and executable to remove: the webview's state and cache folders (webview_folders,
// the rule start-up uses; each taken only when it is named exactly like the application), then
// the data folder when it is named so or HV_DATA_DIR names it. A data folder of another name
// loses only the launcher's own entries and stays while other files are in it.
UninstallPlan uninstall_plan(const EnvLookup& env, const std::filesystem::path& data_dir,
                             const std::optional<std::filesystem::path>& exe);

// The script's text for `folders` folders, with the executable's lines when `exe` is set. ASCII,
// no paths.
std::string uninstall_script(std::size_t folders, bool exe);

// The variables the script is started with.
std::vector<std::pair<std::string, std::string>> uninstall_env(const UninstallPlan& plan);

// Removes the link handler's desktop entry, its line in mimeapps.list (the user's other lines
// stay) and the icons the shell installed. Best effort: failures go to the log.
void desktop_unregister(const EnvLookup& env, const LogFn& log);

// Writes the script into a fresh private folder (mode 0700) below `temp_root` (made absolute
// against the current folder) and starts it
// detached, in its own session. The error is the failing step's text.
Status uninstall_start(const UninstallPlan& plan, const std::filesystem::path& temp_root);

// "annihilate".
void register_uninstall_command(CommandRegistry& registry);

}  // namespace hv
