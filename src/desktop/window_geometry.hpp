#pragma once
// The main window's saved geometry ("window.json") and the decision of where and how large the
// window opens. Pure: no window is touched here.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "platform/app.hpp"

namespace hv {

inline constexpr std::string_view kWindowFile = "window.json";

// Width and height are logical pixels of the normal (not maximised) state; x and y the outer
// frame's top-left corner in physical pixels, absent when unknown.
struct WindowSize {
  double width = 0;
  double height = 0;
  bool maximized = false;
  std::optional<std::int32_t> x;
  std::optional<std::int32_t> y;
  bool operator==(const WindowSize&) const = default;
};

// The compact JSON text: keys width, height, maximized, x, y in that order, x and y left out
// when absent, width and height always with a fraction part.
std::string window_size_json(const WindowSize& size);
// The record of a "window.json" text, or none when it breaks the file's rules (a key given
// twice, a missing or mistyped required key, x or y not a 32-bit integer).
std::optional<WindowSize> window_size_parse(std::string_view text);

std::filesystem::path window_file_path(const std::filesystem::path& data_dir);
std::optional<WindowSize> window_size_read(const std::filesystem::path& data_dir);
// Replaces "window.json"; answers the file system's error.
Status window_size_write(const std::filesystem::path& data_dir, const WindowSize& size);

// What the restore does to the window, step by step.
struct RestorePlan {
  double min_width = 0, min_height = 0;  // logical
  double width = 0, height = 0;          // logical, clamped
  std::optional<std::pair<int, int>> position;               // physical: the saved corner
  std::optional<std::pair<double, double>> centred_position;  // logical
  bool maximize = false;
  WindowSize stored;  // the record as applied
};

// `monitor` is the lookup's answer (the window's monitor, else the primary one, else none);
// `all` the list of every monitor (an error when it could not be had).
RestorePlan restore_plan(const std::optional<MonitorInfo>& monitor, const std::optional<WindowSize>& saved,
                         const Result<std::vector<MonitorInfo>>& all);

// Tracking: the record after a Resized (physical size, window scale) or a Moved event. The
// checks for a minimised window and the like are the caller's.
void window_size_resized(std::optional<WindowSize>& record, bool maximized, unsigned width, unsigned height,
                         double scale);
void window_size_moved(std::optional<WindowSize>& record, int x, int y);

// The focus rule: a focus asks for an update check when an earlier check has ended at least
// 180 whole seconds ago.
bool focus_wants_check(const std::optional<std::chrono::steady_clock::time_point>& last_check,
                       std::chrono::steady_clock::time_point now);

}  // namespace hv
