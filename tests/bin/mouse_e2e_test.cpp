// The home screen under a player's hands in the real shell, signed in to the demo core, under a
// window manager (openbox) and with real pointer and key events (xdotool): a click on a card's
// body chooses its server, a double click opens its client window, a drag moves the ribbon, and
// none of these moves the window, which still moves from the empty places of the page (and the
// page takes its clicks after such a move); after the arrow keys, Enter presses the focused
// card's main action. Screenshots of the chosen card and of the client window are saved in the
// test's folder and copied to $HV_SHOTS when it is set.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "common/json.hpp"
#include "harness.hpp"
#include "standin_window.hpp"

using namespace hvtest;
using namespace std::chrono_literals;
using hv::json;

namespace {

// The demo's servers in their order; the first is the favourite, pinned on the left, and the
// ribbon holds the others.
const std::string kSurvival = "3f0c1a52-6a0e-4c41-9d7e-1b1f6c2d0a01";
const std::string kTech = "8b7e2d10-42c5-4f8a-a8f1-5d3c9e7b6a02";
const std::string kSkyblock = "c4d9e6f3-1b2a-4e5d-9f8c-7a6b5c4d3e03";
const std::vector<std::string> kRibbon = {kTech, kSkyblock, "5a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c04",
                                          "e7f8a9b0-c1d2-4e3f-9a4b-5c6d7e8f9a05", "0d1e2f3a-4b5c-4d6e-8f7a-1b2c3d4e5f06"};
// From a page with nothing focused, Tab reaches the top bar's navigation (home, account,
// settings), its help, account, minimise, maximise and close buttons, the favourite card's star,
// description and gear buttons and its main action, and then the ribbon's first card.
constexpr int kTabsToFirstRibbonCard = 13;

class MouseOnHome : public StandinWindowTest {
 protected:
  void SetUp() override {
    window_setup({"java", "xdotool", "xprop", "import", "openbox"});
    if (!set_up()) return;

    // The favourite pinned, the clients folder settled, and a ribbon that holds still unless it is
    // moved (a drifting one would move under the clicks).
    std::ofstream(data_ / "settings.json") << json{{"favourite", kSurvival}, {"storageSet", true}, {"drift", false}}.dump();
    auto env = standin_shell_env(tmp_.path(), record_, "normal");
    shell_.emplace(HV_SHELL_EXE, std::vector<std::string>{}, env);
  }

  std::string log() { return read_file(data_ / "logs" / "shell.log"); }
  bool logged(const std::string& prefix) {
    for (const auto& m : log_messages(data_))
      if (m.starts_with(prefix)) return true;
    return false;
  }

  // A member of the settings the page keeps, or empty.
  std::string setting(const std::string& key) {
    json s = json::parse(read_file(data_ / "settings.json"), nullptr, false);
    return s.is_object() && s.contains(key) && s[key].is_string() ? s[key].get<std::string>() : std::string{};
  }

  std::string shown_window() {
    auto found = run_on_path("xdotool", {"search", "--onlyvisible", "--pid", std::to_string(shell_->pid()), "--name", "^HALVOREN$"});
    auto ids = lines_of(found.out);
    return ids.empty() ? std::string{} : ids.front();
  }

  // Signed in and on the home screen with its entrance over, the servers drawn and the window
  // active.
  void reach_home() {
    ASSERT_TRUE(eventually([&] { return logged("[ui] screen home"); }, 120s)) << log();
    ASSERT_TRUE(eventually([&] { return logged("[ui] intro from "); }, 30s)) << log();
    ASSERT_TRUE(eventually([&] { return read_file(record_).find(R"("m":"profiles")") != std::string::npos; }, 30s)) << log();
    ASSERT_TRUE(eventually([&] {
      id_ = shown_window();
      return !id_.empty() && run_on_path("xdotool", {"windowactivate", "--sync", id_}).code == 0;
    }, 30s)) << log();
    std::this_thread::sleep_for(1500ms);
    start_ = window_geometry(id_);
  }

  // Runs xdotool with the pointer commands, at window coordinates.
  void pointer(const std::vector<std::string>& args) {
    auto r = xdo(args);
    ASSERT_EQ(r.code, 0) << r.err;
  }
  void move_to(int x, int y) { pointer({"mousemove", "--window", id_, std::to_string(x), std::to_string(y)}); }
  void click_at(int x, int y, int times = 1) {
    move_to(x, y);
    pointer({"click", "--repeat", std::to_string(times), "--delay", "120", "1"});
  }
  // Presses at (x, y), moves by (dx, dy) in steps and lets go. The last moves are one pixel
  // there and back, slowly, so that the speed at the end is nought and nothing is thrown.
  // The steps are screen positions: the window may move under the pointer.
  void drag(int x, int y, int dx, int dy) {
    const WinGeometry at = window_geometry(id_);
    x += at.x;
    y += at.y;
    pointer({"mousemove", std::to_string(x), std::to_string(y)});
    pointer({"mousedown", "1"});
    constexpr int kSteps = 12;
    for (int i = 1; i <= kSteps; ++i) {
      std::this_thread::sleep_for(30ms);
      pointer({"mousemove", std::to_string(x + dx * i / kSteps), std::to_string(y + dy * i / kSteps)});
    }
    for (int nudge : {1, 0}) {
      std::this_thread::sleep_for(200ms);
      pointer({"mousemove", std::to_string(x + dx + nudge), std::to_string(y + dy)});
    }
    std::this_thread::sleep_for(200ms);
    pointer({"mouseup", "1"});
  }

  void shot(const std::string& name) {
    auto r = run_on_path("import", {"-window", id_, (shots_ / (name + ".png")).string()});
    EXPECT_EQ(r.code, 0) << r.err;
  }

  // The server the page keeps as chosen once it has been saved as `want` (what it holds
  // after a few seconds otherwise).
  std::string chosen(const std::string& want) {
    std::string now;
    eventually([&] { return (now = setting("lastProfile")) == want; }, 5s);
    return now;
  }

  std::string id_;
  WinGeometry start_;
};

}  // namespace

// Where things are in the window of the first start (1280 x 750): the cards stand from y 110 to
// 500 with their buttons at the top and the bottom, so y 380 is a card's body; the ribbon's
// cards follow each other every 352 pixels, the second one (Drumagh Skyblock) from x 642 on.
// Above the cards, the stage is empty.
constexpr int kBodyY = 380;
constexpr int kTechX = 470, kSkyblockX = 810;
constexpr int kEmptyX = 500, kEmptyY = 70;

TEST_F(MouseOnHome, ClicksChooseDoubleClicksOpenAndTheWindowStays) {
  reach_home();
  ASSERT_NE(start_.width, 0) << "no geometry for the window " << id_;

  // A click on a card's body chooses its server; the window stays where it was.
  click_at(kSkyblockX, kBodyY);
  EXPECT_EQ(chosen(kSkyblock), kSkyblock) << log();
  std::this_thread::sleep_for(700ms);
  click_at(kTechX, kBodyY);
  EXPECT_EQ(chosen(kTech), kTech) << log();
  EXPECT_EQ(window_geometry(id_), start_) << "a click on a card moved the window";
  move_to(kEmptyX, kEmptyY);  // no hover left on the card for the picture
  std::this_thread::sleep_for(1s);
  shot("home-card-chosen");

  // The window still moves from the stage's empty place, and the page takes clicks after that.
  drag(kEmptyX, kEmptyY, 80, 60);
  // On a busy machine the window manager may still be catching up with the last moves when the
  // geometry is first read: the window must arrive where the pointer left it.
  WinGeometry moved;
  EXPECT_TRUE(eventually(
      [&] {
        moved = window_geometry(id_);
        return moved.x - start_.x == 80 && moved.y - start_.y == 60;
      },
      5s))
      << "the window did not follow the drag by 80, 60: " << moved << ", was " << start_;
  // A plain click there is over before the window manager hears of it: no move may start
  // then, or the window would follow the pointer until the next click.
  std::this_thread::sleep_for(700ms);
  click_at(kEmptyX, kEmptyY);
  std::this_thread::sleep_for(500ms);
  move_to(kEmptyX + 100, kEmptyY + 60);
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(window_geometry(id_), moved) << "a click on an empty place left the window following the pointer";
  std::this_thread::sleep_for(700ms);
  click_at(kSkyblockX, kBodyY);
  EXPECT_EQ(chosen(kSkyblock), kSkyblock) << "the click after a window move was lost\n" << log();

  // A double click on a card's body opens its client window, and the window stays.
  std::this_thread::sleep_for(700ms);
  click_at(kTechX, kBodyY, 2);
  EXPECT_TRUE(eventually([&] { return logged("[ui] window client"); }, 10s)) << log();
  EXPECT_TRUE(eventually([&] { return read_file(record_).find(R"("m":"settings","p":{"uuid":")" + kTech) != std::string::npos; }, 10s))
      << "the client window did not ask for the settings of the card's server";
  EXPECT_EQ(window_geometry(id_), moved) << "a double click on a card moved the window";
  std::this_thread::sleep_for(1500ms);
  shot("client-window-by-double-click");
}

TEST_F(MouseOnHome, DraggingTheRibbonMovesItAndNotTheWindow) {
  reach_home();
  click_at(kSkyblockX, kBodyY);
  ASSERT_EQ(chosen(kSkyblock), kSkyblock) << log();

  // Dragged by more than one card to the left, and let go: the release after a drag chooses
  // nothing, and the window stays.
  std::this_thread::sleep_for(700ms);
  drag(kSkyblockX, kBodyY, -400, 0);
  std::this_thread::sleep_for(1500ms);
  shot("ribbon-dragged");
  EXPECT_EQ(window_geometry(id_), start_) << "dragging the ribbon moved the window";
  EXPECT_EQ(setting("lastProfile"), kSkyblock) << "the release of a drag chose a card";

  // The card now under the same point is the next one.
  click_at(kSkyblockX, kBodyY);
  EXPECT_EQ(chosen(kRibbon[2]), kRibbon[2]) << "the ribbon did not move by one card\n" << log();
  shot("ribbon-dragged-chosen");
  EXPECT_EQ(window_geometry(id_), start_);
}

// The ribbon draws its five cards again after the last one (every 1,760 pixels): dragged to the
// left twice by 680 pixels (the first 5 of each only start the drag), the second round's first
// card (Drumagh Technic again) stands from x 700 on, while the first round has left the view but
// for its last card.
constexpr int kRepeatX = 870;

TEST_F(MouseOnHome, ARepeatedCardChoosesOnAClickAndOpensItsClientWindowOnADoubleClick) {
  reach_home();
  click_at(kSkyblockX, kBodyY);
  ASSERT_EQ(chosen(kSkyblock), kSkyblock) << log();
  // The details of the card under the pointer show; the others' wait for it.
  std::this_thread::sleep_for(1s);
  shot("home-card-details-on-hover");

  std::this_thread::sleep_for(700ms);
  drag(1100, kBodyY, -680, 0);
  std::this_thread::sleep_for(700ms);
  drag(1100, kBodyY, -680, 0);
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(setting("lastProfile"), kSkyblock) << "the release of a drag chose a card";

  click_at(kRepeatX, kBodyY);
  EXPECT_EQ(chosen(kTech), kTech) << "a click on the repeated card did not choose its server\n" << log();
  std::this_thread::sleep_for(700ms);
  click_at(kRepeatX, kBodyY, 2);
  EXPECT_TRUE(eventually([&] { return logged("[ui] window client"); }, 10s)) << log();
  EXPECT_TRUE(eventually([&] { return read_file(record_).find(R"("m":"settings","p":{"uuid":")" + kTech) != std::string::npos; }, 10s))
      << "the client window did not ask for the settings of the repeated card's server";
  EXPECT_EQ(window_geometry(id_), start_) << "the clicks on the repeated card moved the window";
  std::this_thread::sleep_for(1500ms);
  shot("repeated-card-client-window-by-double-click");
}

TEST_F(MouseOnHome, EnterAfterTheArrowsPressesTheCardsMainAction) {
  reach_home();
  // To the ribbon's first card, one to the right, Enter: the second card's main action plays.
  std::vector<std::string> keys{"key", "--delay", "120"};
  for (int i = 0; i < kTabsToFirstRibbonCard; ++i) keys.push_back("Tab");
  keys.push_back("Right");
  auto walked = xdo(keys);
  ASSERT_EQ(walked.code, 0) << walked.err;
  std::this_thread::sleep_for(1s);
  shot("ribbon-card-focused");
  auto pressed = xdo({"key", "Return"});
  ASSERT_EQ(pressed.code, 0) << pressed.err;
  EXPECT_TRUE(eventually([&] { return logged("[ui] game: launch Drumagh Skyblock"); }, 20s)) << log();
  EXPECT_EQ(setting("favourite"), kSurvival) << "Enter pressed the card's star";
}
