#pragma once
#include "shell/commands.hpp"

namespace hv {
// Shortcuts, the settings file, links, folders and the file dialogs: "settings_load",
// "settings_save", "shortcuts_state", "shortcut_create", "shortcut_remove", "open_url",
// "open_folder", "pick_open", "pick_save", "pick_png", "pick_folder"; the web sign-in window:
// "web_auth", "web_auth_cancel".
void register_desktop_commands(CommandRegistry& registry);
}  // namespace hv
