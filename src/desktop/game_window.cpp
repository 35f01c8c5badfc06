/*
 * Waits for a game's window by polling the top-level windows. game_window_start raises the shared
 * game_window_generation at once and returns a job that makes the window source and loops in
 * game_window_wait. A newer start changes the counter, which ends an older search at its next
 * poll.
 */
#include "desktop/game_window.hpp"

#include <algorithm>

#include "shell/shell.hpp"

namespace hv {

bool game_window_probe(std::span<const TopWindow> windows, std::uint32_t pid) {
  return std::any_of(windows.begin(), windows.end(), [pid](const TopWindow& w) {
    return w.pid == pid && w.visible && w.width >= kGameWindowMinWidth && w.height >= kGameWindowMinHeight;
  });
}

std::string game_window_wait(std::uint32_t pid, std::chrono::milliseconds timeout, std::uint64_t generation,
                             WindowSource& source, const SearchClock& clock) {
  const auto deadline = clock.now() + timeout;
  for (;;) {
    if (game_window_generation.load() != generation) return "cancelled";
    auto windows = source.top_windows();
    if (windows && game_window_probe(*windows, pid)) return "found";
    // Tested after the probe, so even a time-out of 0 looks at the windows once.
    if (clock.now() >= deadline) return "timeout";
    clock.sleep(kGameWindowPoll);
  }
}

std::function<std::string()> game_window_start(std::uint32_t pid, std::uint64_t timeout_ms,
                                               WindowSourceMaker make_source, SearchClock clock) {
  // fetch_add returns the old value, so adding 1 gives this search's own number.
  std::uint64_t generation = game_window_generation.fetch_add(1) + 1;
  auto timeout = std::chrono::milliseconds(std::min(timeout_ms, kGameWindowTimeoutCapMs));
  return [pid, timeout, generation, make_source = std::move(make_source), clock = std::move(clock)] {
    auto source = make_source();
    if (!source) return std::string(kGameWindowUnsupported);
    return game_window_wait(pid, timeout, generation, *source, clock);
  };
}

}  // namespace hv
