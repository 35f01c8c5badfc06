/*
 * Carries the main window's geometry through shell.window_size: the restore stores the record as
 * applied there, resize and move events change it, and saving writes it out. Saving looks only at
 * that shared record and never asks the window, so a restore or a tracked event must have filled
 * it first. For a focus event, the update check is requested before the event goes on to tracking
 * and scale handling.
 */
#include "desktop/window_state.hpp"

#include <chrono>

#include "channel/update_check.hpp"
#include "core/channel_steps.hpp"
#include "desktop/tray.hpp"
#include "desktop/window_geometry.hpp"
#include "shell/log.hpp"

namespace hv {
namespace {

// The bound itself is still recorded: a move to x -29999 counts, one to -30000 is dropped.
constexpr int kIgnoredMoveX = -29999;

// The window's monitor, else the primary one, else none.
std::optional<MonitorInfo> monitor_lookup(App& app) {
  if (auto m = app.monitor_current(kMainWindow)) return m;
  return app.monitor_primary();
}

// A failed query counts as no, so tracking goes on when the window's state cannot be read.
bool answer_or_false(const Result<bool>& r) { return r && *r; }

}  // namespace

void window_state_restore(App& app, Shell& shell) {
  if (!app.window_exists(kMainWindow)) return;
  const bool positions = app.positions_supported();
  if (!positions) shell_log(shell, kNoPositionsLine);
  RestorePlan plan = restore_plan(monitor_lookup(app), window_size_read(shell.data_dir),
                                  positions ? app.monitors() : Result<std::vector<MonitorInfo>>(fail("no positions")));
  (void)app.window_set_min_size(kMainWindow, plan.min_width, plan.min_height);
  (void)app.window_set_size(kMainWindow, plan.width, plan.height);
  if (positions) {
    if (plan.position)
      (void)app.window_set_position(kMainWindow, plan.position->first, plan.position->second);
    else if (plan.centred_position)
      (void)app.window_set_logical_position(kMainWindow, plan.centred_position->first, plan.centred_position->second);
  }
  // Maximising comes last, after the normal size and place have been set.
  if (plan.maximize) (void)app.window_maximize(kMainWindow);
  shell.window_size.set(plan.stored);
}

void window_state_track(App& app, Shell& shell, const WindowEvent& event) {
  if (event.label != kMainWindow) return;
  if (event.kind == WindowEvent::Kind::Resized) {
    if (event.width == 0 || event.height == 0) return;
    if (answer_or_false(app.window_minimized(kMainWindow))) return;
    const bool maximized = answer_or_false(app.window_maximized(kMainWindow));
    // Without a scale, 1.0 is used and the physical size is taken as the logical one.
    auto scale = app.window_scale(kMainWindow);
    shell.window_size.with([&](std::optional<WindowSize>& record) {
      window_size_resized(record, maximized, event.width, event.height, scale ? *scale : 1.0);
    });
  } else if (event.kind == WindowEvent::Kind::Moved) {
    if (event.x < kIgnoredMoveX) return;
    // The record describes the normal state, so the corner of a maximised window must not replace
    // the saved one.
    if (answer_or_false(app.window_minimized(kMainWindow)) || answer_or_false(app.window_maximized(kMainWindow)))
      return;
    shell.window_size.with([&](std::optional<WindowSize>& record) { window_size_moved(record, event.x, event.y); });
  }
}

void window_state_save(Shell& shell) {
  auto record = shell.window_size.get();
  if (!record) return;
  (void)window_size_write(shell.data_dir, *record);
}

void window_event(App& app, const ShellRef& shell, const WindowEvent& event) {
  if (!shell) return;
  if (event.kind == WindowEvent::Kind::Focused && event.focused &&
      focus_wants_check(shell->last_check.get(), shell_now(*shell)))
    update_check_request(app, shell, true);
  window_state_track(app, *shell, event);
  on_scale_changed(app, event);
}

}  // namespace hv
