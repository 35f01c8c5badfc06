#include "shell/setup.hpp"

#include <chrono>
#include <cstdio>
#include <thread>

#include <fmt/format.h>

#include "channel/shell_config.hpp"
#include "channel/update_check.hpp"
#include "core/link.hpp"
#include "core/link_token.hpp"
#include "desktop/link_inbox.hpp"
#include "desktop/scheme_register.hpp"
#include "desktop/tray.hpp"
#include "desktop/window_state.hpp"
#include "platform/socket.hpp"
#include "platform/thread.hpp"
#include "shell/log.hpp"
#include "shell/startup.hpp"
#include "shell/ui_switch.hpp"
#include "shell/version.hpp"

namespace hv {

namespace {

LogFile open_log(const std::filesystem::path& data_dir) {
  return LogFile(std::fopen(shell_log_path(data_dir).c_str(), "ae"));
}

}  // namespace

void window_reveal_thread(App& app) {
  std::this_thread::sleep_for(std::chrono::seconds(4));
  app.post([&app] {
    if (!app.window_exists(kMainWindow)) return;
    auto visible = app.window_visible(kMainWindow);
    if (visible && !*visible) (void)app.window_show(kMainWindow, false);
  });
}

Status app_setup(App& app, const SetupCaptures& caps, ShellSlot& slot) {
  // 1. The log folder.
  if (auto ec = data_subdir_create(caps.data_dir, "logs"); ec) return fail(ec.message());
  // 2. The core-link listener on loopback.
  auto listener = TcpListener::bind_loopback();
  if (!listener) return fail(listener.error());
  // 3. The shell log; a log that cannot be opened leaves this run silent.
  LogFile log = open_log(caps.data_dir);
  // 4. The listener's port.
  auto port = listener->local_port();
  if (!port) return fail(port.error());
  // 5-6. The token and the Shell.
  auto shell = std::make_shared<Shell>();
  shell->link_token = link_token_new();
  shell->data_dir = caps.data_dir;
  shell->exe_dir = caps.exe_dir;
  shell->ui_override = caps.ui_override;
  shell->channel_url = channel_url(caps.exe_dir);
  shell->channel_key = caps.channel_key.value_or(std::string(channel_key()));
  shell->log_file.with([&](LogFile& f) { f = std::move(log); });
  shell->ui_version.set(caps.ui_version);
  if (caps.first_link) shell->pending_links.set({*caps.first_link});
  shell->link_port = *port;
  // 7.
  shell_log(*shell, fmt::format("shell {} started", shell_version()));
  // 8. Toast registration: arrives with notifications.
  // 9. The interface watchdog of a package served from the start.
  ui_watchdog_at_setup(app, shell);
  // 10. The update timer.
  update_timer_start(app, shell);
  // 11. Managed state.
  slot.set(shell);
  // 12. The deep-link inbox, with a token of its own.
  link_inbox_start(app, shell, caps.data_dir, link_token_new());
  // 13. The "halvoren:" handler registration.
  scheme_register_thread(shell);
  // 14. Window geometry.
  window_state_restore(app, *shell);
  // 15. The window icon.
  window_icon_apply(app);
  // 16.
  app.browser_keys_off();
  // 17. The tray; the shell goes on without one.
  if (auto tray = tray_create(app); !tray) shell_log(*shell, fmt::format(fmt::runtime(kTrayUnavailable), tray.error()));
  // 18. The core-link accept thread; it owns the listener from here on.
  link_accept_start(app, shell, std::move(*listener));
  // 19.
  spawn_detached("hv-reveal", [&app] { window_reveal_thread(app); });
  return {};
}

}  // namespace hv
