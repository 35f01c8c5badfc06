// A language switch in the real shell (WebKitGTK under Xvfb and openbox) with the demo core,
// driven by a player's keys and pointer through xdotool: Russian at the start, English chosen in
// the settings, back home, signed out with Escape. The login screen that follows names every
// sign-in method in English without a restart, the names the core gives among them: the core is
// asked for them again once the choice is saved, and the window shows them. The screen is read
// from the window's pixels; the screenshots are copied to $HV_SHOTS when it is set.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>
#include <vector>

#include "common/json.hpp"
#include "harness.hpp"
#include "standin_window.hpp"

using namespace hvtest;
using namespace std::chrono_literals;
using hv::json;

namespace {

// The default window (1280 x 750): the top bar's navigation tab of the home screen, and the login
// panel's method buttons, one below the other, each with its name in light capitals in the middle.
constexpr int kWinW = 1280, kWinH = 750;
constexpr int kHomeTabX = 78, kHomeTabY = 23;
// The first card's bright main action on the home screen, which the sign-out question's veil darkens.
constexpr int kActionL = 40, kActionR = 290, kActionT = 462, kActionB = 486;
// The buttons stand 42 pixels apart from y 387 (their middles), from x 470 to 810: "login and
// password" (the page's own name), then the core's "password and app code" and "code in the
// browser". Each name's width is measured against the first: 21 and 19 letters to its 18 in
// English, 26 and 14 in Russian.
constexpr int kMethodL = 470, kMethodR = 810, kFirstMethodY = 387, kMethodStep = 42;

// The width in pixels of the light text across the band of rows around y between l and r (0 when
// there is none).
int text_width(const Rgb& img, int l, int r, int y) {
  int first = -1, last = -1;
  for (int x = std::max(0, l); x < std::min(img.w, r); ++x)
    for (int row = std::max(0, y - 6); row <= std::min(img.h - 1, y + 6); ++row) {
      const auto* p = img.at(x, row);
      if (std::min({p[0], p[1], p[2]}) > 200) {
        if (first < 0) first = x;
        last = x;
        break;
      }
    }
  return first < 0 ? 0 : last - first + 1;
}

// The mean brightness of a box.
double brightness(const Rgb& img, int l, int t, int r, int b) {
  double sum = 0;
  int n = 0;
  for (int y = std::max(0, t); y < std::min(img.h, b); ++y)
    for (int x = std::max(0, l); x < std::min(img.w, r); ++x, ++n) {
      const auto* p = img.at(x, y);
      sum += (p[0] + p[1] + p[2]) / 3.0;
    }
  return n ? sum / n : 0;
}

class LanguageSwitch : public StandinWindowTest {
 protected:
  void SetUp() override {
    window_setup({"java", "xdotool", "import", "openbox"});
    if (!set_up()) return;
    std::ofstream(data_ / "settings.json") << json{{"storageSet", true}, {"drift", false}, {"pet", false}, {"season", false}}.dump();
    shell_.emplace(HV_SHELL_EXE, std::vector<std::string>{}, standin_shell_env(tmp_.path(), record_, "normal"));
  }

  std::string locale() {
    json s = json::parse(read_file(data_ / "settings.json"), nullptr, false);
    return s.is_object() && s.contains("locale") && s["locale"].is_string() ? s["locale"].get<std::string>() : std::string{};
  }
  // How many lines of the core's record hold the text.
  size_t recorded(const std::string& text) {
    size_t n = 0;
    for (const auto& l : lines_of(read_file(record_)))
      if (l.find(text) != std::string::npos) ++n;
    return n;
  }
};

}  // namespace

TEST_F(LanguageSwitch, TheSignInMethodsAreNamedInTheNewLanguageWithoutARestart) {
  ASSERT_TRUE(eventually([&] { return logged("[ui] screen home"); }, 120s)) << log();
  ASSERT_TRUE(eventually([&] { return logged("[ui] intro from "); }, 30s)) << log();
  ASSERT_TRUE(activate_window()) << log();
  const WinGeometry g = window_geometry(id_);
  ASSERT_EQ(g.width, kWinW) << "the clicks below are placed for the default window";
  ASSERT_EQ(g.height, kWinH);
  ASSERT_EQ(recorded(R"("m":"init")"), 1u) << read_file(record_);
  std::this_thread::sleep_for(1s);
  shot("home-ru");

  // Help, then the account button; from the account screen's navigation the next tab (E) is the
  // settings, whose language choice is seven stops on; the arrow picks English.
  keys({"Tab", "Tab", "Return"});
  ASSERT_TRUE(eventually([&] { return logged("[ui] screen account"); }, 20s)) << log();
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(eventually(
      [&] {
        keys({"e"});
        return eventually([&] { return logged("[ui] screen settings"); }, 2s);
      },
      30s))
      << log();
  std::this_thread::sleep_for(1s);
  keys({"Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Right"});
  ASSERT_TRUE(eventually([&] { return locale() == "en"; }, 20s)) << read_file(data_ / "settings.json") << log();
  std::this_thread::sleep_for(1s);
  shot("settings-en");

  // Home by the pointer, then Escape asks to sign out and yes (after cancel) answers it.
  click_at(kHomeTabX, kHomeTabY);
  ASSERT_TRUE(eventually([&] { return std::ranges::count(log_messages(data_), "[ui] screen home") >= 2; }, 20s)) << log();
  double lit = 0;
  ASSERT_TRUE(eventually([&] { return (lit = brightness(pixels(), kActionL, kActionT, kActionR, kActionB)) > 100; }, 20s))
      << "the first card's main action is not where the test looks for it (brightness " << lit << ")";
  // An Escape that lands while home is still settling is not taken: it is pressed again until
  // the question darkens the screen.
  ASSERT_TRUE(eventually(
      [&] {
        keys({"Escape"});
        return eventually([&] { return brightness(pixels(), kActionL, kActionT, kActionR, kActionB) < lit / 2; }, 4s);
      },
      30s))
      << "Escape on home did not ask to sign out\n" << log();
  std::this_thread::sleep_for(500ms);
  keys({"Tab", "Return"});
  ASSERT_TRUE(eventually([&] { return logged("[ui] screen login"); }, 20s)) << log();
  // The names once the panel has come to rest: the same widths twice in a row.
  std::vector<int> widths, before;
  ASSERT_TRUE(eventually([&] {
    before = widths;
    const Rgb img = pixels();
    widths.clear();
    for (int i = 0; i < 3; ++i) widths.push_back(text_width(img, kMethodL, kMethodR, kFirstMethodY + i * kMethodStep));
    return widths == before && widths[0] > 100;
  }, 20s)) << "the login panel's method buttons are not where the test looks for them";
  shot("login-en");
  const double guard = double(widths[1]) / widths[0], device = double(widths[2]) / widths[0];
  EXPECT_LT(guard, 1.3) << "the second method's name is as long as the Russian one (" << widths[1] << " to " << widths[0] << ")";
  EXPECT_GT(device, 0.92) << "the third method's name is as short as the Russian one (" << widths[2] << " to " << widths[0] << ")";
  // The core was asked for the names once more, after the choice was saved, and gave them in English.
  EXPECT_EQ(recorded(R"("m":"init")"), 2u) << read_file(record_);
  EXPECT_EQ(recorded("Password and app code"), 1u) << read_file(record_);
}
