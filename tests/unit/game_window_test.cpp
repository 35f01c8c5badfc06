// The game-window search over a scripted window list and a clock that only moves when the
// search sleeps.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "desktop/game_window.hpp"
#include "shell/shell.hpp"

using namespace hv;
using namespace std::chrono_literals;

TEST(GameWindow, Matching) {
  struct Case {
    TopWindow w;
    bool found;
  } cases[] = {
      {{42u, true, 800, 600}, true},
      {{42u, true, 200, 150}, true},
      {{42u, true, 190, 600}, false},  // a splash picture
      {{42u, true, 800, 149}, false},
      {{42u, false, 800, 600}, false},  // hidden
      {{43u, true, 800, 600}, false},
      {{std::nullopt, true, 800, 600}, false},
  };
  for (const auto& c : cases) {
    TopWindow list[] = {{7u, true, 1000, 1000}, c.w};
    EXPECT_EQ(game_window_probe(list, 42), c.found) << c.w.width << "x" << c.w.height << " " << c.w.visible;
  }
  EXPECT_FALSE(game_window_probe({}, 42));
}

namespace {

// Windows that appear at a given poll; a listing may fail.
struct ScriptedSource : WindowSource {
  int polls = 0;
  int shown_at = -1;  // the poll from which the game's window is visible; -1: never
  bool broken = false;
  Result<std::vector<TopWindow>> top_windows() override {
    int n = polls++;
    if (broken) return fail("no X11 display");
    std::vector<TopWindow> out{{42u, false, 800, 600}};
    if (shown_at >= 0 && n >= shown_at) out[0].visible = true;
    return out;
  }
};

struct FakeTime {
  std::chrono::steady_clock::time_point t{};
  std::chrono::milliseconds slept{0};
  SearchClock clock() {
    return {[this] { return t; }, [this](std::chrono::milliseconds d) {
              slept += d;
              t += d;
            }};
  }
};

std::uint64_t fresh_generation() { return game_window_generation.fetch_add(1) + 1; }

}  // namespace

TEST(GameWindow, FoundTimeoutAndFailedListings) {
  struct Case {
    int shown_at;
    bool broken;
    std::chrono::milliseconds timeout;
    std::string answer;
    int polls;
  } cases[] = {
      {0, false, 0ms, "found", 1},            // already there: one listing
      {-1, false, 0ms, "timeout", 1},         // not there: one listing
      {4, false, 10s, "found", 5},            // hidden until the fifth poll
      {-1, false, 1000ms, "timeout", 5},      // polls at 0, 250, 500, 750, 1000 ms
      {-1, true, 1000ms, "timeout", 5},       // no display: every listing fails
  };
  for (const auto& c : cases) {
    ScriptedSource src;
    src.shown_at = c.shown_at;
    src.broken = c.broken;
    FakeTime time;
    EXPECT_EQ(game_window_wait(42, c.timeout, fresh_generation(), src, time.clock()), c.answer) << c.polls;
    EXPECT_EQ(src.polls, c.polls) << c.answer;
  }
}

TEST(GameWindow, TimeoutIsCappedAtTenMinutes) {
  FakeTime time;
  auto search = game_window_start(42, 3600000, [] { return std::make_unique<ScriptedSource>(); }, time.clock());
  EXPECT_EQ(search(), "timeout");
  EXPECT_EQ(time.slept, 600s);
}

TEST(GameWindow, NewerSearchOrCancelEndsTheOlderOne) {
  // Real waiting on a source that never shows the window: each search runs until cancelled.
  auto never = [] { return std::make_unique<ScriptedSource>(); };
  auto first = std::async(std::launch::async, game_window_start(42, 60000, never));
  std::this_thread::sleep_for(100ms);
  auto second = std::async(std::launch::async, game_window_start(42, 60000, never));
  ASSERT_EQ(first.wait_for(2s), std::future_status::ready);
  EXPECT_EQ(first.get(), "cancelled");
  EXPECT_EQ(second.wait_for(400ms), std::future_status::timeout);  // still searching
  game_window_generation.fetch_add(1);                              // what game_window_cancel does
  ASSERT_EQ(second.wait_for(2s), std::future_status::ready);
  EXPECT_EQ(second.get(), "cancelled");
}

TEST(GameWindow, CancelWithNoSearchLeavesTheNextOneAlone) {
  game_window_generation.fetch_add(1);
  ScriptedSource src;
  src.shown_at = 2;
  FakeTime time;
  EXPECT_EQ(game_window_wait(42, 5s, fresh_generation(), src, time.clock()), "found");
}

TEST(GameWindow, WithoutAnX11DisplayTheSearchIsUnsupportedAtOnce) {
  // No display to reach: the source is refused, and the search answers without waiting.
  const char* old = std::getenv("DISPLAY");
  std::string kept = old ? old : "";
  ::setenv("DISPLAY", ":9737", 1);  // a display number nobody serves
  EXPECT_EQ(x11_window_source(), nullptr);
  old ? ::setenv("DISPLAY", kept.c_str(), 1) : ::unsetenv("DISPLAY");

  FakeTime time;
  auto search = game_window_start(42, 90000, [] { return std::unique_ptr<WindowSource>(); }, time.clock());
  EXPECT_EQ(search(), "unsupported");
  EXPECT_EQ(time.slept, 0s);
}
