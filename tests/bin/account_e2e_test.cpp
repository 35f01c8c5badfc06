// The account screen in the real shell (WebKitGTK under Xvfb and openbox) with the stand-in core
// and a catalogue of 80 skins: many visits to the screen and the whole catalogue drawn, and then
// the pet and the account figure still draw. Every figure's WebGL context is given back when its
// canvas goes; one taken away by the engine would leave a blank canvas and a "webgl context lost"
// line in the shell log. The drawing is read back from the window's pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

#include "harness.hpp"
#include "standin_window.hpp"

using namespace hvtest;
using namespace std::chrono_literals;

namespace {

// The shell's default window and its design pixel of 2: the account screen's "change skin"
// button, the upload window's catalogue tab and the "close" button at its foot (window pixels).
constexpr int kWinW = 1280, kWinH = 750;
constexpr int kChangeX = 173, kChangeY = 490;
constexpr int kCatalogueX = 545, kCatalogueY = 172;
constexpr int kCloseX = 908, kCloseY = 622;
// The account figure's box on the screen.
constexpr int kFigL = 40, kFigT = 70, kFigR = 310, kFigB = 440;

// Pixels of the player's skin as the figures draw it: its shirt and the pet's hat are red, which
// nothing else on the account screen is.
int reddish(const Rgb& img, int l, int t, int r, int b) {
  int n = 0;
  for (int y = std::max(0, t); y < std::min(img.h, b); ++y)
    for (int x = std::max(0, l); x < std::min(img.w, r); ++x) {
      const auto* p = img.at(x, y);
      if (p[0] >= 60 && p[0] > 1.7 * p[1] && p[0] > 1.7 * p[2]) ++n;
    }
  return n;
}

class AccountEndToEnd : public StandinWindowTest {
 protected:
  void SetUp() override {
    window_setup({"java", "xdotool", "import", "openbox"});
    if (!set_up()) return;
    std::ofstream(data_ / "settings.json") << R"({"storageSet":true,"drift":false})";
    env_ = standin_shell_env(tmp_.path(), record_, "signed-in");
    env_["HV_STANDIN_CATALOGUE"] = "80";
    shell_.emplace(HV_SHELL_EXE, std::vector<std::string>{}, env_);
  }

  size_t count(const std::string& msg) {
    auto all = log_messages(data_);
    return static_cast<size_t>(std::count(all.begin(), all.end(), msg));
  }
  std::vector<std::string> lines_starting(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& m : log_messages(data_))
      if (m.starts_with(prefix)) out.push_back(m);
    return out;
  }

  // Hands a link to the running shell, as a second start does, and waits for the screen it names.
  void visit(const std::string& screen) {
    const size_t before = count("[ui] screen " + screen);
    ShellProcess second(HV_SHELL_EXE, {"halvoren://" + screen}, env_);
    ASSERT_EQ(second.ended(30s), 0);
    ASSERT_TRUE(eventually([&] { return count("[ui] screen " + screen) > before; }, 20s)) << screen << "\n" << log();
  }

  std::map<std::string, std::string> env_;
};

}  // namespace

TEST_F(AccountEndToEnd, ThirtyVisitsAndAnEightyItemCatalogueLeaveThePetAndTheFigureDrawing) {
  ASSERT_TRUE(eventually([&] { return count("[ui] screen home") > 0; }, 120s)) << log();
  ASSERT_TRUE(activate_window()) << log();
  const WinGeometry g = window_geometry(id_);
  ASSERT_EQ(g.width, kWinW) << "the clicks below are placed for the default window";
  ASSERT_EQ(g.height, kWinH);
  // The pet is out on the home screen.
  ASSERT_TRUE(eventually([&] { return !lines_starting("[ui] pet: ").empty(); }, 30s)) << log();

  for (int i = 0; i < 30; ++i) {
    visit("account");
    visit("home");
  }
  visit("account");
  std::this_thread::sleep_for(2s);

  // The upload window on its catalogue: every item's texture fetched and drawn as a thumbnail.
  click_at(kChangeX, kChangeY);
  ASSERT_TRUE(eventually([&] { return count("[ui] window upload") > 0; }, 20s)) << log();
  std::this_thread::sleep_for(1s);
  click_at(kCatalogueX, kCatalogueY);
  ASSERT_TRUE(eventually([&] {
    const std::string rec = read_file(record_);
    size_t n = 0;
    for (size_t at = rec.find(R"("m":"lk.texture")"); at != std::string::npos; at = rec.find(R"("m":"lk.texture")", at + 1)) ++n;
    return n >= 80;
  }, 60s)) << "the catalogue's textures were not all asked for";
  // Twenty batches of four thumbnails, one frame each.
  std::this_thread::sleep_for(10s);
  shot("catalogue");
  click_at(kCloseX, kCloseY);
  std::this_thread::sleep_for(2s);

  // Both figures draw: the account figure in its box, the pet where it last stood.
  static const std::regex pet_line(R"(^\[ui\] pet: \S+ at (-?\d+),(-?\d+) u ([0-9.]+)$)");
  int figure = 0, pet = 0;
  eventually([&] {
    auto before = lines_starting("[ui] pet: ");
    Rgb img = pixels();
    if (before != lines_starting("[ui] pet: ") || before.empty()) return false;  // it moved meanwhile
    std::smatch m;
    if (!std::regex_match(before.back(), m, pet_line)) return false;
    const double x = std::stod(m[1]), y = std::stod(m[2]), u = std::stod(m[3]);
    figure = reddish(img, kFigL, kFigT, kFigR, kFigB);
    pet = reddish(img, static_cast<int>(x - 12 * u), static_cast<int>(y - 34 * u), static_cast<int>(x + 12 * u), static_cast<int>(y + 2 * u));
    return figure > 500 && pet > 300;
  }, 30s);
  shot("account-after");
  EXPECT_GT(figure, 500) << "the account figure's canvas draws nothing";
  EXPECT_GT(pet, 300) << "the pet's canvas draws nothing";
  EXPECT_EQ(lines_starting("[ui] webgl context lost"), std::vector<std::string>{}) << log();
}
