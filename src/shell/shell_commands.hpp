#pragma once
// The shell frame's own command bodies: the page's log line, what the shell reports about
// itself (version, data folder, a pending shell update), the page's ready signal, the cancel of
// a game-window search, quitting and restarting.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "shell/commands.hpp"
#include "shell/shell.hpp"
#include "shell/startup.hpp"

namespace hv {

// shell_info's answer: {dataDir, os, ui, updatedFrom, version}, keys in ascending order.
json shell_info(const Shell& shell, const EnvLookup& env);
// shell_pending's answer: the newer shell build the held manifest offers, or none.
std::optional<std::string> shell_pending(Shell& shell, const EnvLookup& env);

inline constexpr std::string_view kRestartLine = "restart asked by the window (launcher update)";
inline constexpr std::string_view kQuitLine = "quit asked by the window";

// What `app_restart` starts the executable with: the arguments of restart_args without any
// deep link (the start's link was handled once already), and the environment without the
// self-update's variables (the restarted process is a plain start, which may install a pending
// build). A self-update's own hand-over passes its variables itself.
std::vector<std::string> app_restart_args(const std::vector<std::string>& argv);
std::vector<std::string> app_restart_env_remove();

// Registers ui_log, shell_info, shell_ready, shell_pending, app_quit, app_restart and
// game_window_cancel.
void register_frame_commands(CommandRegistry& registry);

}  // namespace hv
