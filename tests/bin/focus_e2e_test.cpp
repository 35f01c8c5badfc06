// Hover and keyboard focus in the real shell (WebKitGTK under openbox, real pointer and keys
// through xdotool), read from the screen: a card shows its details while it is under the pointer
// or holds the keyboard focus and hides them when it has neither; a card's small buttons reached
// by Tab wear the focus ring and show their tooltip beside them; a control reached by Tab in a
// dialog wears the ring also after the mouse was used there.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <utility>

#include "common/json.hpp"
#include "harness.hpp"
#include "standin_window.hpp"

using namespace hvtest;
using namespace std::chrono_literals;
using hv::json;

namespace {

const std::string kSurvival = "3f0c1a52-6a0e-4c41-9d7e-1b1f6c2d0a01";

struct Rect {
  int x, y, w, h;
};

// What a rectangle of a window shows, as red, green, blue triples.
class Pixels {
 public:
  Pixels() : c_(xcb_connect(nullptr, nullptr)) {}
  ~Pixels() { xcb_disconnect(c_); }
  Pixels(const Pixels&) = delete;
  Pixels& operator=(const Pixels&) = delete;
  bool ok() const { return !xcb_connection_has_error(c_); }

  std::vector<std::uint32_t> read(const std::string& window, Rect r) {
    const auto w = static_cast<xcb_window_t>(std::stoul(window, nullptr, 0));
    auto* image = xcb_get_image_reply(
        c_,
        xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, w, static_cast<std::int16_t>(r.x), static_cast<std::int16_t>(r.y),
                      static_cast<std::uint16_t>(r.w), static_cast<std::uint16_t>(r.h), ~0u),
        nullptr);
    std::vector<std::uint32_t> out;
    if (!image) return out;
    const auto* data = xcb_get_image_data(image);
    const int count = r.w * r.h;
    if (count > 0 && xcb_get_image_data_length(image) >= count * 4)
      for (int i = 0; i < count; ++i)
        out.push_back(std::uint32_t(data[4 * i + 2]) << 16 | std::uint32_t(data[4 * i + 1]) << 8 | data[4 * i]);
    std::free(image);
    return out;
  }

 private:
  xcb_connection_t* c_;
};

// How many pixels of two readings of the same rectangle differ clearly; -1 when one is missing.
int changed(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  if (a.empty() || a.size() != b.size()) return -1;
  int n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    int d = 0;
    for (int s : {0, 8, 16}) d += std::abs(int(a[i] >> s & 255) - int(b[i] >> s & 255));
    n += d > 60;
  }
  return n;
}

// How many pixels have the focus ring's colour (#8cf2f0).
int ring_pixels(const std::vector<std::uint32_t>& a) {
  int n = 0;
  for (auto p : a) n += std::abs(int(p >> 16 & 255) - 0x8c) + std::abs(int(p >> 8 & 255) - 0xf2) + std::abs(int(p & 255) - 0xf0) < 40;
  return n;
}

class FocusInShell : public StandinWindowTest {
 protected:
  void SetUp() override {
    window_setup({"java", "xdotool", "import", "openbox"});
    if (!set_up()) return;
    json settings{{"favourite", kSurvival}, {"storageSet", true}, {"drift", false}, {"locale", "en"}, {"pet", false}, {"season", false}};
    std::ofstream(data_ / "settings.json") << settings.dump();
    shell_.emplace(HV_SHELL_EXE, std::vector<std::string>{}, standin_shell_env(tmp_.path(), record_, "normal"));
  }

  using StandinWindowTest::keys;
  void keys(const std::string& key, int times) { keys(std::vector<std::string>(times, key)); }

  std::vector<std::uint32_t> read(Rect r) { return pixels_.read(id_, r); }
  // A rectangle's pixels once it has held still for a second: what the last input changed has
  // played out, and on a busy machine the emblems and statistics that came late are drawn.
  std::vector<std::uint32_t> settled(Rect r) {
    std::vector<std::uint32_t> now = read(r);
    for (auto until = deadline_in(20s); std::chrono::steady_clock::now() < until;) {
      std::this_thread::sleep_for(1s);
      if (changed(std::exchange(now, read(r)), now) == 0) break;
    }
    return now;
  }

  Pixels pixels_;
};

}  // namespace

// Where things are in the window of the first start (1280 x 750): the favourite (Vornhall
// Survival) stands pinned on the left up to x 308, the ribbon's first card (Oszillon Tech) from
// x 290 on under it (316 once the keyboard has brought it in). These two have the player's
// statistics among their details, which fill the middle of a card between its marks and its main
// action; y 420 is below them, on the card's body.
const Rect kTechDetails{330, 292, 260, 90};
const Rect kFavDetails{28, 292, 260, 90};
constexpr int kBodyY = 420, kTechX = 470, kFavX = 160;
constexpr int kEmptyX = 500, kEmptyY = 70;
// From a page with nothing focused, Tab reaches the top bar's buttons, the favourite's star,
// description, gear and main action, and then the ribbon's first card.
constexpr int kTabsToFirstRibbonCard = 13;
// Details drawn: their text changes hundreds of pixels; hidden, the place reads as before.
constexpr int kShown = 150, kHidden = 20;

TEST_F(FocusInShell, ACardShowsItsDetailsWhileUnderThePointerOrHoldingTheKeyboardFocus) {
  reach_home();
  move_to(kEmptyX, kEmptyY);
  ASSERT_TRUE(pixels_.ok());
  const auto tech = settled(kTechDetails), fav = settled(kFavDetails);
  ASSERT_FALSE(tech.empty()) << "the window's pixels could not be read";
  int t = 0, s = 0;
  auto seen = [&] {
    t = changed(read(kTechDetails), tech);
    s = changed(read(kFavDetails), fav);
  };
  auto tech_only = [&] { return seen(), t > kShown && s < kHidden; };
  auto fav_only = [&] { return seen(), s > kShown && t < kHidden; };
  auto neither = [&] { return seen(), t < kHidden && s < kHidden; };

  move_to(kTechX, kBodyY);
  EXPECT_TRUE(eventually(tech_only, 10s)) << "the card under the pointer did not show its details alone (changed " << t << " and " << s << ")";
  shot("card-details-on-hover");
  move_to(kFavX, kBodyY);
  EXPECT_TRUE(eventually(fav_only, 10s)) << "the details did not follow the pointer to the next card (changed " << t << " and " << s << ")";
  move_to(kEmptyX, kEmptyY);
  EXPECT_TRUE(eventually(neither, 10s)) << "the details stayed after the pointer left (changed " << t << " and " << s << ")";

  // The keyboard focus on the favourite's star, then on the next card's slot and on its star: the
  // details show where the focus is.
  keys("Tab", kTabsToFirstRibbonCard - 4);
  EXPECT_TRUE(eventually(fav_only, 10s)) << "the card whose star has the focus did not show its details (changed " << t << " and " << s << ")";
  keys("Tab", 4);
  EXPECT_TRUE(eventually(tech_only, 10s)) << "the details did not follow the focus to the next card (changed " << t << " and " << s << ")";
  keys("Tab", 1);
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(tech_only()) << "the card lost its details when its star took the focus (changed " << t << " and " << s << ")";
  shot("card-details-on-focus");
}

// Oszillon's gear, once the keyboard has brought its card in, and the places of its tooltip below
// it and of the far left where a tooltip measured on a card out of view stood.
const Rect kGearRing{606, 116, 46, 44};
const Rect kBelowGear{560, 160, 140, 28};
const Rect kFarLeft{8, 160, 200, 28};

TEST_F(FocusInShell, ACardsGearReachedByTabWearsTheRingWithItsTooltipBelowIt) {
  reach_home();
  move_to(kEmptyX, kEmptyY);
  ASSERT_TRUE(pixels_.ok());
  keys("Tab", kTabsToFirstRibbonCard + 2);  // on Oszillon's description button
  std::this_thread::sleep_for(500ms);
  const auto ring = settled(kGearRing), below = settled(kBelowGear), left = settled(kFarLeft);
  ASSERT_FALSE(ring.empty()) << "the window's pixels could not be read";

  keys("Tab", 1);
  int r = 0, b = 0, l = 0;
  EXPECT_TRUE(eventually([&] {
    r = ring_pixels(read(kGearRing)) - ring_pixels(ring);
    b = changed(read(kBelowGear), below);
    l = changed(read(kFarLeft), left);
    return r > 60 && b > kShown && l < kHidden;
  }, 10s)) << "ring pixels added " << r << ", changed below the gear " << b << ", changed at the far left " << l;
  shot("gear-focused-by-tab");
}

// The client window stands in the middle of the window; its head has an empty place right of the
// server's name.
const Rect kClientWindow{300, 44, 680, 662};
constexpr int kHeadX = 650, kHeadY = 80;

TEST_F(FocusInShell, AControlReachedByTabInADialogWearsTheRingAfterAClickThere) {
  reach_home();
  move_to(kTechX, kBodyY);
  xdo_ok({"click", "--repeat", "2", "--delay", "120", "1"});
  ASSERT_TRUE(eventually([&] { return logged("[ui] window client"); }, 10s)) << log();
  // Opened by the mouse: no ring. A click on the window's head, then each Tab draws one.
  const auto bare = settled(kClientWindow);
  ASSERT_FALSE(bare.empty()) << "the window's pixels could not be read";
  click_at(kHeadX, kHeadY);
  const int base = ring_pixels(settled(kClientWindow));
  for (int i = 1; i <= 3; ++i) {
    keys("Tab", 1);
    int added = 0;
    EXPECT_TRUE(eventually([&] { return (added = ring_pixels(read(kClientWindow)) - base) > 60; }, 10s))
        << "no ring after Tab " << i << " (ring pixels added " << added << ")";
  }
  shot("client-window-ring-after-click");
}
