/*
 * Runs update checks on detached threads and tells the page what they changed. The timer thread
 * asks for a check after each wait, and update_check_start lets one through at a time by claiming
 * check_running. The spawned thread runs the steps, records the time and frees that flag, so the
 * claim must come before the spawn.
 */
#include "channel/update_check.hpp"

#include <cstdlib>
#include <exception>
#include <thread>

#include "channel/shell_update.hpp"
#include "channel/ui_package.hpp"
#include "core/channel_steps.hpp"
#include "platform/thread.hpp"
#include "shell/log.hpp"

namespace hv {

std::chrono::steady_clock::time_point shell_now(const Shell& shell) {
  return shell.clock ? shell.clock() : std::chrono::steady_clock::now();
}

void update_check_start(App& app, const ShellRef& shell, bool refresh) {
  // exchange returns the old value, so test and claim are one atomic step and two callers cannot
  // both see false.
  if (shell->check_running.exchange(true)) return;
  // The thread holds app by reference, so app must outlive it; shell is captured by copy.
  spawn_detached("hv-update-check", [&app, shell, refresh] { update_check_thread(app, shell, refresh); });
}

namespace {

json version_notice(const std::optional<std::string>& version) {
  return json{{"version", version ? json(*version) : json(nullptr)}};
}

// Steps 1-5: a manifest that cannot be had ends the check without an event (manifest_cached
// logs its own failure; a failed refresh stays silent).
void check_steps(App& app, Shell& shell, bool refresh) {
  const ChannelAccess access = shell_channel_access(shell);
  auto manifest = refresh ? manifest_refresh(shell.manifest, access) : manifest_cached(shell.manifest, access);
  if (!manifest) return;
  const auto served = shell.ui_version.get();
  ui_package_apply(*manifest, shell.data_dir, served, access.log, shell.channel_sleep);
  auto current = ui_package_current(shell.data_dir);
  const std::optional<std::string> choice = current ? std::optional(current->version) : std::nullopt;
  // A withdrawn package counts as a change too: the event then carries a null version.
  if (choice != served) app.emit("ui-update", version_notice(choice));
  if (auto offered = shell_update_offered(shell, *manifest, std::getenv("HV_NO_SELF_UPDATE") != nullptr))
    app.emit("shell-update", version_notice(offered));
}

}  // namespace

void update_check_thread(App& app, const ShellRef& shell, bool refresh) {
  // An exception must not skip the last two steps: with check_running left true, later requests
  // would be dropped.
  try {
    check_steps(app, *shell, refresh);
  } catch (const std::exception& e) {
    shell_log(*shell, std::string("update check failed: ") + e.what());
  }
  shell->last_check.set(shell_now(*shell));
  shell->check_running.store(false);
}

void update_timer_thread(App& app, const ShellRef& shell) {
  for (;;) {
    if (shell->timer_sleep)
      shell->timer_sleep(std::chrono::duration_cast<std::chrono::milliseconds>(kUpdateTimerPeriod));
    else
      std::this_thread::sleep_for(kUpdateTimerPeriod);
    update_check_start(app, shell, true);
  }
}

void update_timer_start(App& app, const ShellRef& shell) {
  spawn_detached("hv-update-timer", [&app, shell] { update_timer_thread(app, shell); });
}

}  // namespace hv
