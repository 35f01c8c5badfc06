#pragma once
// Switching the running window between the built-in interface and a downloaded package, the
// watchdog that takes a package back when its page does not report ready in time, and the
// page's commands ui_apply, ui_state and ui_resume.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "channel/ui_package.hpp"
#include "common/json.hpp"
#include "platform/app.hpp"
#include "shell/commands.hpp"
#include "shell/shell.hpp"

namespace hv {

inline constexpr std::chrono::seconds kUiWatchdog{20};
inline constexpr std::string_view kBuiltInInterface = "built into the exe";

// Opens a package's folder for serving (holding its lock); nothing when it cannot be opened or
// has lost its index.html since it was chosen.
std::shared_ptr<const ServedDir> ui_serve_open(const UiPackage& package);

// Start-up: the package to serve, opened, into `ui` and `version`; unchanged when none.
void ui_serve_at_start(const std::filesystem::path& data_dir, UiOverride& ui, std::optional<std::string>& version);

// The setup step's part: when a package is served, log it and start its watchdog.
void ui_watchdog_at_setup(App& app, const ShellRef& shell);

// The watchdog body: after 20 s (the Shell's timer_sleep), a package whose page did not call
// shell_ready and that no later switch replaced is marked bad and the built-in one comes back.
void ui_fallback_thread(App& app, const ShellRef& shell, std::uint64_t generation, const std::string& version);

// "applied", "visible" or "none". Main thread.
std::string ui_apply(App& app, const ShellRef& shell, bool only_hidden, const json& resume);
json ui_state(Shell& shell);
json ui_resume(Shell& shell);

void register_ui_commands(CommandRegistry& registry);

}  // namespace hv
