/*
 * Decides which pages the main window may load and does the last work when the application exits.
 */
#include "shell/navigation.hpp"

#include <fmt/format.h>

#include "channel/self_update.hpp"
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
    // exchange tests and sets in one step, so two loads cannot both count as the first; the first
    // one leaves `reload_allowed` untouched.
    if (!guard.first_done.exchange(true)) return true;
    if (reload_allowed.exchange(false)) return true;
  }
  if (shell) shell_log(*shell, fmt::format("refused a navigation of the main window: {}", url));
  return false;
}

void run_event(App&, RunEvent event, Shell* shell) {
  if (event != RunEvent::Exit || !shell) return;
  window_state_save(*shell);
  self_update_at_exit();
  running_clear(shell->data_dir);
}

}  // namespace hv
