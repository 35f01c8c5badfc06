#pragma once
// The top-level windows of the X11 display, as the game-window search needs them.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "common/result.hpp"

namespace hv {

struct TopWindow {
  std::optional<std::uint32_t> pid;  // _NET_WM_PID of the client window, when it has one
  bool visible = false;              // mapped and viewable (its frame too, under a manager)
  std::uint32_t width = 0;           // the outer rectangle: a manager's frame, borders included
  std::uint32_t height = 0;
};

class WindowSource {
 public:
  virtual ~WindowSource() = default;
  // Every top-level window; an error when the display cannot be asked.
  virtual Result<std::vector<TopWindow>> top_windows() = 0;
};

// The windows of the display named by DISPLAY; none when no X11 display can be reached (a
// Wayland-only session), where a search by process is not possible at all.
std::unique_ptr<WindowSource> x11_window_source();

}  // namespace hv
