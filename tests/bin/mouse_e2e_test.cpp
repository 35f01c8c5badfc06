// The home screen under a player's hands in the real shell, signed in to the demo core, under a
// window manager (openbox) and with real pointer and key events (xdotool): a click on a card's
// body chooses its server, a double click opens its client window, a drag moves the ribbon, and
// none of these moves the window, which still moves from the empty places of the page (and the
// page takes its clicks after such a move); after the arrow keys, Enter presses the focused
// card's main action. Every Escape on home asks to sign out, however the last question was let
// go, and the close button shows the page's own tooltip and no window of the system's; these
// read the screen from the X server. Screenshots of the chosen card, of the client window, of
// the question and of the tooltip are saved in the test's folder and copied to $HV_SHOTS when it
// is set.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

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
    // moved (a drifting one would move under the clicks); a suite may add settings of its own.
    json settings{{"favourite", kSurvival}, {"storageSet", true}, {"drift", false}};
    settings.update(more_settings_);
    std::ofstream(data_ / "settings.json") << settings.dump();
    auto env = standin_shell_env(tmp_.path(), record_, "normal");
    shell_.emplace(HV_SHELL_EXE, std::vector<std::string>{}, env);
  }

  // A member of the settings the page keeps, or empty.
  std::string setting(const std::string& key) {
    json s = json::parse(read_file(data_ / "settings.json"), nullptr, false);
    return s.is_object() && s.contains(key) && s[key].is_string() ? s[key].get<std::string>() : std::string{};
  }

  // On home as the fixture brings the player there, and where the window then stood.
  void reach_home() {
    StandinWindowTest::reach_home();
    start_ = window_geometry(id_);
  }

  void click_at(int x, int y, int times = 1) {
    move_to(x, y);
    xdo_ok({"click", "--repeat", std::to_string(times), "--delay", "120", "1"});
  }
  // Presses at (x, y), moves by (dx, dy) in steps and lets go. The last moves are one pixel
  // there and back, slowly, so that the speed at the end is nought and nothing is thrown.
  // The steps are screen positions: the window may move under the pointer.
  void drag(int x, int y, int dx, int dy) {
    const WinGeometry at = window_geometry(id_);
    x += at.x;
    y += at.y;
    xdo_ok({"mousemove", std::to_string(x), std::to_string(y)});
    xdo_ok({"mousedown", "1"});
    constexpr int kSteps = 12;
    for (int i = 1; i <= kSteps; ++i) {
      std::this_thread::sleep_for(30ms);
      xdo_ok({"mousemove", std::to_string(x + dx * i / kSteps), std::to_string(y + dy * i / kSteps)});
    }
    for (int nudge : {1, 0}) {
      std::this_thread::sleep_for(200ms);
      xdo_ok({"mousemove", std::to_string(x + dx + nudge), std::to_string(y + dy)});
    }
    std::this_thread::sleep_for(200ms);
    xdo_ok({"mouseup", "1"});
  }

  // The server the page keeps as chosen once it has been saved as `want` (what it holds
  // after a few seconds otherwise).
  std::string chosen(const std::string& want) {
    std::string now;
    eventually([&] { return (now = setting("lastProfile")) == want; }, 5s);
    return now;
  }

  WinGeometry start_;
  json more_settings_ = json::object();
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

namespace {

xcb_atom_t intern(xcb_connection_t* c, const std::string& name) {
  auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
  const xcb_atom_t atom = r ? r->atom : XCB_NONE;
  std::free(r);
  return atom;
}

// The X server as the tests below look at it: what a rectangle of a window shows, and whether a
// tooltip window of any program is up.
class Screen {
 public:
  Screen() : c_(xcb_connect(nullptr, nullptr)) {
    if (ok()) {
      root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
      type_ = intern(c_, "_NET_WM_WINDOW_TYPE");
      tooltip_ = intern(c_, "_NET_WM_WINDOW_TYPE_TOOLTIP");
    }
  }
  ~Screen() { xcb_disconnect(c_); }
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;
  bool ok() const { return !xcb_connection_has_error(c_); }

  // The brightness (0 to 255, the mean of the three colours) of every pixel of the rectangle
  // (window coordinates), as the screen shows it: windows above it included. Empty when the
  // server does not answer.
  std::vector<int> pixels(const std::string& window, int x, int y, int width, int height) {
    const auto w = static_cast<xcb_window_t>(std::stoul(window, nullptr, 0));
    auto* image = xcb_get_image_reply(c_,
                                      xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, w, static_cast<std::int16_t>(x),
                                                    static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                                                    static_cast<std::uint16_t>(height), ~0u),
                                      nullptr);
    std::vector<int> out;
    if (!image) return out;
    const auto* data = xcb_get_image_data(image);
    const int length = xcb_get_image_data_length(image);
    const int count = width * height;
    // A 24-bit screen keeps a pixel in 4 bytes, three of them the colours.
    if (count > 0 && length >= count * 4) {
      out.reserve(static_cast<std::size_t>(count));
      for (int i = 0; i < count; ++i) out.push_back((data[4 * i] + data[4 * i + 1] + data[4 * i + 2]) / 3);
    }
    std::free(image);
    return out;
  }

  // A mapped top-level window of the type "tooltip": the one GTK shows for a widget's tooltip text,
  // which the webview fills from the "title" under the pointer.
  bool tooltip_shown() {
    auto* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr);
    if (!tree) return false;
    bool found = false;
    const xcb_window_t* kids = xcb_query_tree_children(tree);
    for (int i = 0, n = xcb_query_tree_children_length(tree); i < n && !found; ++i) {
      auto* attrs = xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, kids[i]), nullptr);
      const bool viewable = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE;
      std::free(attrs);
      if (!viewable) continue;
      auto* prop = xcb_get_property_reply(c_, xcb_get_property(c_, 0, kids[i], type_, XCB_ATOM_ATOM, 0, 32), nullptr);
      if (!prop) continue;
      const auto* types = static_cast<const xcb_atom_t*>(xcb_get_property_value(prop));
      for (int t = 0, m = xcb_get_property_value_length(prop) / 4; t < m; ++t) found = found || types[t] == tooltip_;
      std::free(prop);
    }
    std::free(tree);
    return found;
  }

 private:
  xcb_connection_t* c_;
  xcb_window_t root_ = XCB_NONE;
  xcb_atom_t type_ = XCB_NONE, tooltip_ = XCB_NONE;
};

// How far apart two readings of the same rectangle are: the mean difference of their pixels'
// brightness (0 to 255); 255 when one could not be read.
double difference(const std::vector<int>& a, const std::vector<int>& b) {
  if (a.empty() || a.size() != b.size()) return 255;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - b[i]);
  return sum / static_cast<double>(a.size());
}

double mean(const std::vector<int>& a) {
  double sum = 0;
  for (int v : a) sum += v;
  return a.empty() ? 0 : sum / static_cast<double>(a.size());
}

// A rectangle's pixels once two readings in a row agree (a hover's change has played out).
template <typename Read>
std::vector<int> settled(Read read) {
  std::vector<int> now = read();
  eventually([&] {
    std::vector<int> last = std::exchange(now, read());
    return difference(now, last) < 1;
  }, 5s);
  return now;
}

// The pet (it walks over the cards) and the season's snow stay away: the screen holds still but
// for what the keys and the pointer change.
class EscapeOnHome : public MouseOnHome {
 protected:
  EscapeOnHome() { more_settings_ = json{{"pet", false}, {"season", false}}; }
};

// The page in English: its tooltips are "Close", "Minimize" and so on.
class TipsOnHome : public MouseOnHome {
 protected:
  TipsOnHome() { more_settings_ = json{{"locale", "en"}, {"pet", false}, {"season", false}}; }
};

}  // namespace

// The question to sign out is a dialog in the middle of the window over a dark veil: the bright
// main action of the favourite's card, at the left beside the dialog, goes dark under it. The
// dialog's card fades in where it stands; once it is drawn the question must still be there.
constexpr int kVeiledX = 40, kVeiledY = 462, kVeiledW = 250, kVeiledH = 24;
constexpr int kQuestionX = 400, kQuestionY = 300, kQuestionW = 480, kQuestionH = 150;

TEST_F(EscapeOnHome, EveryEscapeAsksAgainUntilTheAnswerIsYes) {
  reach_home();
  move_to(kEmptyX, kEmptyY);
  Screen screen;
  ASSERT_TRUE(screen.ok());
  const double home = mean(settled([&] { return screen.pixels(id_, kVeiledX, kVeiledY, kVeiledW, kVeiledH); }));
  ASSERT_GT(home, 100) << "the favourite's main action is not where the test looks for it";
  double seen = 0;
  auto brightness = [&] { return seen = mean(screen.pixels(id_, kVeiledX, kVeiledY, kVeiledW, kVeiledH)); };
  auto asking = [&] { return brightness() < home / 2; };
  auto clear = [&] { return brightness() > home * 0.9; };
  auto press = [&](const std::string& key) {
    auto r = xdo({"key", key});
    ASSERT_EQ(r.code, 0) << r.err;
  };
  // Asked: the veil is up, and it stays once the question has come in (the key that asked must
  // not close it too).
  auto asked = [&](const std::string& what) {
    ASSERT_TRUE(eventually(asking, 10s)) << what << " did not ask to sign out (brightness " << seen << " of " << home << ")\n" << log();
    settled([&] { return screen.pixels(id_, kQuestionX, kQuestionY, kQuestionW, kQuestionH); });
    ASSERT_TRUE(asking()) << "the question asked by " << what << " closed by itself (brightness " << seen << " of " << home << ")";
  };

  // Asked, and let go by Escape, then by the question's cancel button (it holds the focus when the
  // question opens): each time the next Escape asks again.
  for (const std::string cancel : {"Escape", "Return"}) {
    SCOPED_TRACE("cancelled by " + cancel);
    press("Escape");
    asked("Escape on home");
    if (HasFatalFailure()) return;
    shot("sign-out-question");
    press(cancel);
    ASSERT_TRUE(eventually(clear, 10s)) << "the question stayed (brightness " << seen << " of " << home << ")";
  }
  press("Escape");
  asked("the third Escape");
  if (HasFatalFailure()) return;

  // Yes (the button after cancel): the core is asked to sign out and the login screen follows.
  auto yes = xdo({"key", "--delay", "150", "Tab", "Return"});
  ASSERT_EQ(yes.code, 0) << yes.err;
  EXPECT_TRUE(eventually([&] { return read_file(record_).find(R"("m":"logout")") != std::string::npos; }, 10s))
      << "the core was not asked to sign out\n" << log();
  EXPECT_TRUE(eventually([&] { return logged("[ui] screen login"); }, 20s)) << log();
}

// The close button stands at the right end of the top bar; the page's tooltip for it stands below
// it, its right end 8 pixels from the window's. Its top part is read: its frame and the upper
// half of its text (the toasts start below).
constexpr int kCloseFromRight = 23, kCloseY = 24;
constexpr int kTipFromRight = 50, kTipY = 45, kTipW = 38, kTipH = 12;
constexpr double kTipUp = 5;

TEST_F(TipsOnHome, TheCloseButtonShowsThePagesTooltipAndNoOther) {
  reach_home();
  move_to(kEmptyX, kEmptyY);
  Screen screen;
  ASSERT_TRUE(screen.ok());
  const int width = start_.width;
  auto tip_area = [&] { return screen.pixels(id_, width - kTipFromRight, kTipY, kTipW, kTipH); };
  const auto bare = settled(tip_area);
  ASSERT_FALSE(bare.empty()) << "the window's pixels could not be read";
  ASSERT_FALSE(screen.tooltip_shown()) << "a tooltip window is up before the pointer rests anywhere";

  move_to(width - kCloseFromRight, kCloseY);
  bool native = false;
  double seen = 0;
  ASSERT_TRUE(eventually([&] {
    native = native || screen.tooltip_shown();
    return (seen = difference(tip_area(), bare)) > kTipUp;
  }, 10s)) << "the page's tooltip did not show below the close button (difference " << seen << ")";
  shot("close-tooltip-en");
  // What is tested here is an absence, so it is watched for a bounded time: the webview's own
  // tooltip would come about half a second after the pointer came to rest, as the page's does, so
  // a second and a half from the page's (stretched on a busy machine) covers it.
  for (const auto until = deadline_in(1500ms); !native && std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(50ms))
    native = screen.tooltip_shown();
  EXPECT_FALSE(native) << "a tooltip window of the system stood over the page's own tooltip";
}
