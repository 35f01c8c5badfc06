#pragma once
// Update checks: one at a time on a thread of their own, asked for by a 600-second timer, the
// boot, a window focus and the core. A check gets the manifest, lets the interface package
// logic install or withdraw a package, and tells the page what changed ("ui-update",
// "shell-update").
#include <chrono>

#include "platform/app.hpp"
#include "shell/shell.hpp"

namespace hv {

inline constexpr std::chrono::seconds kUpdateTimerPeriod{600};

// The Shell's clock: its test clock when set, else the steady clock.
std::chrono::steady_clock::time_point shell_now(const Shell& shell);

// Starts one check unless one runs (the request is then dropped, not queued). `refresh` fetches
// the manifest anew; without it the held one is used and fetched only when none is held.
void update_check_start(App& app, const ShellRef& shell, bool refresh);

// The check itself, on the calling thread; clears check_running at its end.
void update_check_thread(App& app, const ShellRef& shell, bool refresh);

// Forever: wait 600 s (the Shell's timer_sleep), then ask for a check with a fresh manifest.
void update_timer_thread(App& app, const ShellRef& shell);
// Starts update_timer_thread on a thread of its own.
void update_timer_start(App& app, const ShellRef& shell);

}  // namespace hv
