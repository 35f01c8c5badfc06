#include "shell/navigation.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "desktop/window_state.hpp"
#include "shell/log.hpp"
#include "shell/run_marker.hpp"

namespace hv {

bool is_app_origin(std::string_view url) {
  if (!url.starts_with(kAppOrigin)) return false;
  std::string_view rest = url.substr(kAppOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

bool nav_guard(NavGuard& guard, std::string_view label, std::string_view url, Shell* shell) {
  if (label != kMainWindow) return true;
  if (url == "about:blank") return true;
  if (is_app_origin(url)) {
    if (!guard.first_done.exchange(true)) return true;
    if (reload_allowed.exchange(false)) return true;
  }
  if (shell) shell_log(*shell, fmt::format("refused a navigation of the main window: {}", url));
  return false;
}

void run_event(App&, RunEvent event, Shell* shell) {
  if (event != RunEvent::Exit || !shell) return;
  window_state_save(*shell);
  running_clear(shell->data_dir);
}

namespace {
// App::exit runs the exit path and ends the process; the page may never see an answer.
[[noreturn]] Result<json> cmd_app_quit(const CommandCall& c) {
  c.app().exit(0);
  std::abort();  // exit never returns; this keeps the compiler sure of it
}
// Starts the executable again; the exit event does not run, so the geometry is saved and the
// marker turned into the hand-over form here. Answers only when the new start failed.
Result<json> cmd_app_restart(const CommandCall& c) {
  window_state_save(c.shell());
  shell_log(c.shell(), kRestartLine);
  running_handover(c.shell().data_dir);
  if (auto ok = c.app().restart(); !ok) return fail(ok.error());
  return json(nullptr);
}
}  // namespace

void register_exit_commands(CommandRegistry& registry) {
  registry.add("app_quit", cmd_app_quit);
  registry.add("app_restart", cmd_app_restart);
}

}  // namespace hv
