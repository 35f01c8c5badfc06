#pragma once
// The game-window search: polls the top-level windows of the game's process until one is
// visible and of a plausible size, until a time-out, or until the search is cancelled.
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "platform/x11_windows.hpp"

namespace hv {

inline constexpr std::chrono::milliseconds kGameWindowPoll{250};
inline constexpr std::uint64_t kGameWindowTimeoutCapMs = 600000;
inline constexpr std::uint32_t kGameWindowMinWidth = 200;
inline constexpr std::uint32_t kGameWindowMinHeight = 150;
// The answer when the windows cannot be searched by process at all (no X11 display): the page
// then watches the game's log instead of waiting out the time.
inline constexpr std::string_view kGameWindowUnsupported = "unsupported";

// True when one of the windows belongs to the process, is visible and at least 200 x 150.
bool game_window_probe(std::span<const TopWindow> windows, std::uint32_t pid);

// Time and sleeping, replaceable in tests.
struct SearchClock {
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  std::function<void(std::chrono::milliseconds)> sleep = [](std::chrono::milliseconds d) {
    std::this_thread::sleep_for(d);
  };
};

// The blocking search: "found", "timeout" or "cancelled" (when game_window_generation no
// longer equals `generation`). A listing that fails counts as no window.
std::string game_window_wait(std::uint32_t pid, std::chrono::milliseconds timeout, std::uint64_t generation,
                             WindowSource& source, const SearchClock& clock = {});

// The command's first half: a new generation (cancelling any earlier search) and the capped
// time-out; the returned job is the blocking search on the display's windows (or the given
// source, with the given clock). A maker that gives no source makes the job answer
// "unsupported" at once.
using WindowSourceMaker = std::function<std::unique_ptr<WindowSource>()>;
std::function<std::string()> game_window_start(std::uint32_t pid, std::uint64_t timeout_ms,
                                               WindowSourceMaker make_source = x11_window_source,
                                               SearchClock clock = {});

}  // namespace hv
