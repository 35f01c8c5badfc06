// The winter theme's snowfall in the real shell (WebKitGTK under Xvfb and openbox) with the
// stand-in core: on the sign-in screen and on home it falls behind the content and is seen
// between its parts. Read from the window's pixels over a few seconds: a flake is a bright dot
// that moves, so where snow shows some pixels change between readings by far more than the
// page's own still parts do, and where the content lies over it none do. Screenshots of both
// screens are kept in the test's folder and copied to $HV_SHOTS when it is set.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "harness.hpp"
#include "standin_window.hpp"

using namespace hvtest;
using namespace std::chrono_literals;

namespace {

// The shell's first window is 1280 x 750 with a design pixel of 2.
constexpr int kWinW = 1280, kWinH = 750;

struct Rect {
  int left, top, right, bottom;
};

// Where the snow must show and where the content must hide it, in window pixels.
struct Layers {
  std::vector<Rect> open;
  std::vector<Rect> content;
};

// The sign-in screen: its empty left side between the friezes; its panel of sign-in methods.
const Layers kSignIn{{{40, 120, 400, 680}}, {{460, 330, 820, 615}}};
// Home: the stage between the top bar and the cards, and the gap under the cards; the empty
// lower bodies of the first two cards (the ribbon holds still, the pointer rests on the stage).
const Layers kHome{{{20, 52, 1260, 104}, {20, 508, 1260, 570}}, {{30, 300, 345, 445}, {380, 300, 695, 445}}};

// A pixel whose brightness moved by more than this between readings has seen a flake come or go
// (a flake is at least 0.45 of a near-white over the page's dark ground).
constexpr int kFlake = 60;
// How many pixels of the content may pass it all the same (see check).
constexpr int kStray = 8;

class SnowLayers : public StandinWindowTest {
 protected:
  void start(bool signed_in) {
    window_setup({"java", "xdotool", "import", "openbox"});
    if (!set_up()) return;
    if (!signed_in) fs::remove(data_ / "standin-signin.json");
    // The pet stays away and the ribbon holds still: nothing but the snow moves on its own.
    std::ofstream(data_ / "settings.json") << R"({"storageSet":true,"drift":false,"pet":false,"devTheme":"winter"})";
    shell_.emplace(HV_SHELL_EXE, std::vector<std::string>{}, standin_shell_env(tmp_.path(), record_, signed_in ? "signed-in" : "normal"));
  }

  // The window shown and active, the pointer on an empty place at its top.
  void show() {
    ASSERT_TRUE(activate_window()) << log();
    const WinGeometry g = window_geometry(id_);
    ASSERT_EQ(g.width, kWinW) << "the regions are placed for the first window";
    ASSERT_EQ(g.height, kWinH);
    move_to(500, 70);
  }

  // The brightness of every pixel of the window, row by row; empty when it could not be read.
  std::vector<int> frame() {
    const fs::path raw = tmp_.path() / "window.rgb";
    auto r = run_on_path("import", {"-window", id_, "-depth", "8", "rgb:" + raw.string()});
    const std::string bytes = r.code == 0 ? read_file(raw) : std::string{};
    std::vector<int> out;
    if (bytes.size() != static_cast<size_t>(kWinW) * kWinH * 3) return out;
    out.reserve(static_cast<size_t>(kWinW) * kWinH);
    for (size_t i = 0; i < bytes.size(); i += 3)
      out.push_back((static_cast<unsigned char>(bytes[i]) + static_cast<unsigned char>(bytes[i + 1]) + static_cast<unsigned char>(bytes[i + 2])) / 3);
    return out;
  }

  // How many pixels of the rectangles moved by more than a flake's change across the readings.
  static int moved(const std::vector<std::vector<int>>& frames, const std::vector<Rect>& rects) {
    int n = 0;
    for (const Rect& r : rects)
      for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
          const size_t at = static_cast<size_t>(y) * kWinW + x;
          int lo = 255, hi = 0;
          for (const auto& f : frames) {
            lo = std::min(lo, f[at]);
            hi = std::max(hi, f[at]);
          }
          if (hi - lo > kFlake) ++n;
        }
    return n;
  }

  // Waits until the content stands still (an entrance has played out; snow falling over it never
  // lets it), then reads the window until the snow has shown in the open places over at least
  // twelve readings, and counts what moved where the content lies.
  void check(const Layers& layers, const std::string& name) {
    std::vector<int> last = frame();
    ASSERT_FALSE(last.empty()) << "the window's pixels could not be read";
    eventually([&] {
      std::vector<int> now = frame();
      const bool still = !now.empty() && moved({last, now}, layers.content) == 0;
      last = std::move(now);
      return still;
    }, 5s);
    std::vector<std::vector<int>> frames{last};
    int open = 0;
    eventually([&] {
      auto f = frame();
      if (!f.empty()) frames.push_back(std::move(f));
      open = moved(frames, layers.open);
      return frames.size() >= 12 && open > 0;
    }, 20s);
    shot("snow-" + name);
    EXPECT_GT(open, 0) << "no snow was seen around the content of the " << name << " screen in " << frames.size() << " readings";
    // A flake that falls over the content changes hundreds of its pixels across the readings; a
    // bright flake behind a card's glassy edge may tip a stray pixel or two past the threshold.
    EXPECT_LE(moved(frames, layers.content), kStray) << "snow fell over the content of the " << name << " screen";
  }
};

}  // namespace

TEST_F(SnowLayers, FallsBehindTheSignInPanelAndShowsAroundIt) {
  start(false);
  if (!set_up()) return;
  ASSERT_TRUE(eventually([&] { return logged("[ui] screen login"); }, 120s)) << log();
  show();
  if (HasFatalFailure()) return;
  check(kSignIn, "sign-in");
}

TEST_F(SnowLayers, FallsBehindTheCardsAndShowsAroundThem) {
  start(true);
  if (!set_up()) return;
  ASSERT_TRUE(eventually([&] { return logged("[ui] intro from "); }, 120s)) << log();
  ASSERT_TRUE(eventually([&] { return read_file(record_).find(R"("m":"profiles")") != std::string::npos; }, 30s)) << log();
  show();
  if (HasFatalFailure()) return;
  check(kHome, "home");
}
