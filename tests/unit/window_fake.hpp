/*
 * Setters store their arguments in public fields, and queries answer from fields that the test
 * fills in beforehand. The two sides are not linked: window_maximize sets maximize_called but
 * leaves `maximized` alone, so a test that wants the new state must set it itself. The tray is the
 * exception, since tray_create stores the spec that tray_exists and tray_set_menu then work on,
 * and so has to come first.
 */
#pragma once
// A fake application with one main window, monitors, a tray and a launcher entry, recording
// what the shell asks of them.
#include <string>
#include <vector>

#include "fake_app.hpp"

namespace hv {

class WindowFakeApp : public FakeApp {
 public:
  bool has_window = true;
  std::optional<MonitorInfo> current, primary;
  // Succeeds with an empty list by default. A test can assign a failure to act out a monitor query
  // that breaks.
  Result<std::vector<MonitorInfo>> all = std::vector<MonitorInfo>{};
  bool minimized = false, maximized = false, focused = false;
  Result<double> scale = 1.0;
  bool tray_host = true;

  // Recorded calls.
  std::optional<std::pair<double, double>> min_size, size, logical_position;
  std::optional<std::pair<int, int>> position;
  // These are only ever raised. Showing a window does not clear `hidden`, which therefore means
  // "was hidden at some point".
  bool maximize_called = false, hidden = false, attention = false;
  std::vector<std::string> calls;  // show / unminimize / focus, in order
  std::optional<TraySpec> tray;
  std::vector<Picture> tray_icons;
  std::vector<std::uint32_t> counts;
  // Counts and progress calls share this list in call order, so its length is the two other lists'
  // lengths added together.
  std::vector<std::string> entries;  // the desktop entry each count and progress named
  std::vector<std::pair<ProgressState, std::optional<std::uint64_t>>> progress;

  // Only the main label can exist here. The other window methods ignore their label, so they would
  // also accept a window that this one denies.
  bool window_exists(std::string_view label) override { return has_window && label == kMainWindow; }
  Status window_show(std::string_view, bool focus) override {
    // One word per call: showing with focus records "focus" alone, without a "show" before it.
    calls.push_back(focus ? "focus" : "show");
    return {};
  }
  std::optional<MonitorInfo> monitor_current(std::string_view) override { return current; }
  std::optional<MonitorInfo> monitor_primary() override { return primary; }
  Result<std::vector<MonitorInfo>> monitors() override { return all; }
  Status window_set_min_size(std::string_view, double w, double h) override {
    min_size = {w, h};
    return {};
  }
  Status window_set_size(std::string_view, double w, double h) override {
    size = {w, h};
    return {};
  }
  Status window_set_position(std::string_view, int x, int y) override {
    position = {x, y};
    return {};
  }
  Status window_set_logical_position(std::string_view, double x, double y) override {
    logical_position = {x, y};
    return {};
  }
  Status window_maximize(std::string_view) override {
    maximize_called = true;
    return {};
  }
  Status window_unminimize(std::string_view) override {
    calls.push_back("unminimize");
    return {};
  }
  Status window_hide(std::string_view) override {
    hidden = true;
    return {};
  }
  Result<bool> window_minimized(std::string_view) override { return minimized; }
  Result<bool> window_maximized(std::string_view) override { return maximized; }
  Result<bool> window_focused(std::string_view) override { return focused; }
  Result<double> window_scale(std::string_view) override { return scale; }
  Status window_request_attention(std::string_view) override {
    attention = true;
    return {};
  }
  Status tray_create(TraySpec spec) override {
    // Fails before anything is stored, so tray_exists stays false, as on a desktop without a tray.
    if (!tray_host) return fail("no StatusNotifierWatcher on the session bus");
    tray = std::move(spec);
    return {};
  }
  bool tray_exists(std::string_view id) override { return tray && tray->id == id; }
  Status tray_set_menu(std::string_view, std::vector<TrayMenuItem> items) override {
    // The new items replace the whole menu. Changing the icon, in contrast, works without a tray
    // and is just appended to the list.
    if (!tray) return fail("no tray");
    tray->items = std::move(items);
    return {};
  }
  Status tray_set_icon(std::string_view, const Picture& p) override {
    tray_icons.push_back(p);
    return {};
  }
  Status taskbar_count(std::string_view entry, std::uint32_t n) override {
    entries.emplace_back(entry);
    counts.push_back(n);
    return {};
  }
  Status taskbar_progress(std::string_view entry, ProgressState s, std::optional<std::uint64_t> v) override {
    entries.emplace_back(entry);
    progress.emplace_back(s, v);
    return {};
  }
};

}  // namespace hv
