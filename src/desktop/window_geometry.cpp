/*
 * Keeps a window's size, position and maximized state as a small JSON file and works out from it
 * how the window should open. The record is parsed strictly and any misfit makes it count as
 * absent, so restore_plan sees either a complete record or none and then falls back on the monitor
 * or fixed sizes. The resize and move functions update a record in memory; window_size_write puts
 * one on disk. Sizes are logical, while saved positions stay in the monitors' own unscaled
 * coordinates.
 */
#include "desktop/window_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include <fmt/format.h>

#include "common/file_read.hpp"
#include "common/json.hpp"
#include "platform/file_write.hpp"

namespace hv {
namespace {

constexpr double kMaxMinWidth = 1280, kMaxMinHeight = 750;
constexpr double kNoMonitorMinWidth = 1280, kNoMonitorMinHeight = 750;
constexpr double kNoMonitorWidth = 1280, kNoMonitorHeight = 800;
constexpr double kMinFactor = 0.9;
constexpr double kWidthFactor = 0.605, kHeightFactor = 0.645, kAspect = 0.6;
constexpr int kProbeRight = 120, kProbeDown = 12;
constexpr std::chrono::seconds kFocusCheckAge{180};

// The shortest text that reads back as the same double, always with a fraction part.
std::string number_text(double v) {
  std::string s = fmt::format("{}", v);
  // 1280 is printed as "1280" and becomes "1280.0". The "n" in the set leaves "nan" and "inf"
  // without a suffix.
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

// null counts as no coordinate and leaves ok alone; a fraction such as 1.0 or a value outside 32
// bits clears it. ok is not set back to true here, so one flag can serve x and y in turn.
std::optional<std::int32_t> coordinate(const json& v, bool& ok) {
  if (v.is_null()) return std::nullopt;
  if (v.is_number_integer()) {
    // Unsigned values are tested in their own type, since one above the signed 64-bit range would
    // turn negative if read as signed.
    if (v.is_number_unsigned()) {
      auto u = v.get<std::uint64_t>();
      if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        return static_cast<std::int32_t>(u);
    } else {
      auto i = v.get<std::int64_t>();
      if (i >= std::numeric_limits<std::int32_t>::min() && i <= std::numeric_limits<std::int32_t>::max())
        return static_cast<std::int32_t>(i);
    }
  }
  ok = false;
  return std::nullopt;
}

}  // namespace

std::string window_size_json(const WindowSize& s) {
  std::string out = fmt::format(R"({{"width":{},"height":{},"maximized":{})", number_text(s.width),
                                number_text(s.height), s.maximized ? "true" : "false");
  if (s.x) out += fmt::format(R"(,"x":{})", *s.x);
  if (s.y) out += fmt::format(R"(,"y":{})", *s.y);
  out += "}";
  return out;
}

std::optional<WindowSize> window_size_parse(std::string_view text) {
  // nlohmann keeps the last of two equal keys; the file's rule refuses them, so the parser's
  // callback watches every object's keys.
  std::vector<std::set<std::string>> open_objects;
  bool duplicate = false;
  json::parser_callback_t watch = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start: open_objects.emplace_back(); break;
      case json::parse_event_t::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      case json::parse_event_t::key:
        // One key set per open object, so the same name is allowed in an outer and an inner object
        // but not twice in one.
        if (!open_objects.empty() && !open_objects.back().insert(parsed.get<std::string>()).second) duplicate = true;
        break;
      default: break;
    }
    return true;
  };
  // The last argument turns exceptions off: broken text gives a discarded value, which is tested
  // next.
  json v = json::parse(text.begin(), text.end(), watch, false);
  if (duplicate || v.is_discarded() || !v.is_object()) return std::nullopt;
  auto width = v.find("width"), height = v.find("height"), maximized = v.find("maximized");
  if (width == v.end() || !width->is_number() || height == v.end() || !height->is_number() ||
      maximized == v.end() || !maximized->is_boolean())
    return std::nullopt;
  WindowSize s;
  s.width = width->get<double>();
  s.height = height->get<double>();
  s.maximized = maximized->get<bool>();
  bool ok = true;
  if (auto x = v.find("x"); x != v.end()) s.x = coordinate(*x, ok);
  if (auto y = v.find("y"); y != v.end()) s.y = coordinate(*y, ok);
  if (!ok) return std::nullopt;
  return s;
}

std::filesystem::path window_file_path(const std::filesystem::path& data_dir) { return data_dir / kWindowFile; }

std::optional<WindowSize> window_size_read(const std::filesystem::path& data_dir) {
  auto text = file_read(window_file_path(data_dir));
  if (!text) return std::nullopt;
  return window_size_parse(*text);
}

Status window_size_write(const std::filesystem::path& data_dir, const WindowSize& size) {
  if (auto ec = file_replace(window_file_path(data_dir), window_size_json(size)); ec) return fail(ec.message());
  return {};
}

RestorePlan restore_plan(const std::optional<MonitorInfo>& monitor, const std::optional<WindowSize>& saved,
                         const Result<std::vector<MonitorInfo>>& all) {
  RestorePlan plan;
  double mw = 0, mh = 0;  // the monitor's logical size
  if (monitor) {
    double s = monitor->scale > 0 ? monitor->scale : 1.0;
    mw = monitor->width / s;
    mh = monitor->height / s;
    // The minimum is nine tenths of the monitor, capped. A 1920x1080 monitor at scale 1 gives
    // 1728x972, cut to 1280x750; at 1280x720 it stays 1152x648.
    plan.min_width = std::min(std::floor(mw * kMinFactor), kMaxMinWidth);
    plan.min_height = std::min(std::floor(mh * kMinFactor), kMaxMinHeight);
  } else {
    plan.min_width = kNoMonitorMinWidth;
    plan.min_height = kNoMonitorMinHeight;
  }

  WindowSize want;
  if (saved) {
    want = *saved;
  } else if (monitor) {
    // The tighter of the two limits sets the width. For 2560x1440 at scale 1 they are 1548.8 and
    // 1548, so the window becomes 1548x929.
    want.width = std::round(std::min(mw * kWidthFactor, mh * kHeightFactor / kAspect));
    want.height = std::round(want.width * kAspect);
  } else {
    want.width = kNoMonitorWidth;
    want.height = kNoMonitorHeight;
  }

  plan.width = want.width;
  plan.height = want.height;
  if (monitor) {
    plan.width = std::min(plan.width, mw);
    plan.height = std::min(plan.height, mh);
  }
  // The minimum is applied last and wins over the saved size. With a monitor it is at most 0.9 of
  // that monitor, so raising the size cannot push it past the edge again.
  plan.width = std::max(plan.width, plan.min_width);
  plan.height = std::max(plan.height, plan.min_height);

  bool used_saved_position = false;
  if (want.x && want.y && all) {
    // A saved position is used when the point 120 right and 12 down from it lies on some monitor.
    // On one 1920 wide at 0, x = -100 probes 20 and is kept, while x = 1800 probes 1920, just
    // outside. The wider type keeps the sum from overflowing near the 32-bit limit.
    long long px = static_cast<long long>(*want.x) + kProbeRight;
    long long py = static_cast<long long>(*want.y) + kProbeDown;
    for (const auto& m : *all) {
      if (m.x <= px && px < static_cast<long long>(m.x) + m.width && m.y <= py &&
          py < static_cast<long long>(m.y) + m.height) {
        used_saved_position = true;
        break;
      }
    }
  }
  if (used_saved_position) {
    plan.position = std::pair{*want.x, *want.y};
  } else if (monitor) {
    double s = monitor->scale > 0 ? monitor->scale : 1.0;
    // Unlike the saved position, this one is logical, so the monitor's origin is divided by the
    // scale too.
    plan.centred_position = std::pair{monitor->x / s + std::max((mw - plan.width) * 0.5, 0.0),
                                      monitor->y / s + std::max(0.5 * (mh - plan.height), 0.0)};
  }

  plan.maximize = want.maximized;
  // A saved position that was not used is dropped from the record as well.
  plan.stored = WindowSize{plan.width, plan.height, want.maximized, std::nullopt, std::nullopt};
  if (used_saved_position) {
    plan.stored.x = want.x;
    plan.stored.y = want.y;
  }
  return plan;
}

void window_size_resized(std::optional<WindowSize>& record, bool maximized, unsigned width, unsigned height,
                         double scale) {
  if (width == 0 || height == 0) return;
  // The width and height are left as they were, so the record still holds the size from before
  // maximizing.
  if (maximized) {
    if (record) record->maximized = true;
    return;
  }
  // Written as a negation so that NaN falls back to 1.0 as well.
  if (!(scale > 0)) scale = 1.0;
  if (!record) record = WindowSize{};
  record->width = width / scale;
  record->height = height / scale;
  record->maximized = false;
}

void window_size_moved(std::optional<WindowSize>& record, int x, int y) {
  // A move alone creates no record, because it would have no size; the first resize that is not
  // maximized does.
  if (!record) return;
  record->x = x;
  record->y = y;
}

bool focus_wants_check(const std::optional<std::chrono::steady_clock::time_point>& last_check,
                       std::chrono::steady_clock::time_point now) {
  if (!last_check) return false;
  // The cast drops fractions, so 179.9 seconds count as 179 and are still too early.
  return std::chrono::duration_cast<std::chrono::seconds>(now - *last_check) >= kFocusCheckAge;
}

}  // namespace hv
