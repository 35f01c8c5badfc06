#pragma once
// Shortcuts to the running executable: desktop entries "HALVOREN.desktop" on the user's desktop
// folder ("desktop") and in the applications menu ("menu").
#include <filesystem>
#include <string>
#include <string_view>

#include "common/json.hpp"
#include "common/result.hpp"
#include "shell/startup.hpp"  // EnvLookup, env_var

namespace hv {

inline constexpr std::string_view kUnknownShortcut = "unknown shortcut";
inline constexpr std::string_view kShortcutFile = "HALVOREN.desktop";
// The class of the main window (WM_CLASS, the Wayland app id): the application id. Every desktop
// entry of the shell names it as StartupWMClass, so that docks tie the window to the entry.
inline constexpr std::string_view kWindowClass = "net.halvoren.shell";

// The user's desktop folder as xdg-user-dir DESKTOP finds it: XDG_DESKTOP_DIR from
// "$XDG_CONFIG_HOME/user-dirs.dirs", else from the environment, else "$HOME/Desktop".
Result<std::filesystem::path> user_desktop_dir(const EnvLookup& env);

// The user's data folder: $XDG_DATA_HOME when it is absolute, else "$HOME/.local/share".
Result<std::filesystem::path> user_data_home(const EnvLookup& env);
// $XDG_CONFIG_HOME when absolute, else ~/.config.
Result<std::filesystem::path> user_config_home(const EnvLookup& env);

// The shortcut file of a kind ("desktop" or "menu", exactly); kUnknownShortcut for any other.
Result<std::filesystem::path> shortcut_path(std::string_view kind, const EnvLookup& env);

// {desktop, menu, os}: whether each shortcut file exists.
json shortcuts_state(const EnvLookup& env);

// Writes the shortcut of the kind to the executable, creating its folder; an existing one is
// replaced. The desktop copy is executable (0755), as file managers want of launchers there.
Status shortcut_create(std::string_view kind, const EnvLookup& env, const std::filesystem::path& exe);

// Deletes the shortcut of the kind; a missing one is no error.
Status shortcut_remove(std::string_view kind, const EnvLookup& env);

// One argument of an Exec line: quoted, with the quoting and percent escapes of desktop entries,
// before the key file's own string escapes.
std::string exec_argument(std::string_view arg);
// A value of a desktop entry's string type: every backslash doubled (control characters must
// be refused before).
std::string keyfile_escape(std::string_view value);

// The whole desktop entry for the executable, or an error when its path cannot be written in
// one (not UTF-8, or control characters).
Result<std::string> desktop_entry_text(const std::filesystem::path& exe);

}  // namespace hv
