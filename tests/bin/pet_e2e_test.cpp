// The desktop pet on the home screen of the real shell, signed in to the demo core, under a window
// manager (openbox) and with real pointer events (xdotool): it enters on the news panel, a fast
// throw with the pointer makes it fly, land and be angry, a slow drag drops it, a window move
// jolts it, and a click beside its figure still reaches the card under it; with a demo game that
// crashes, it watches the client's download, waves at the game and facepalms at the crash. The pet says in the
// shell log where it starts each action ("[ui] pet: <id> at <x>,<y> u <u>"), which tells the
// test where its figure stands. A screenshot is taken shortly after each action starts; they are
// saved in the test's folder and copied to $HV_SHOTS when it is set.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "common/json.hpp"
#include "harness.hpp"
#include "standin_window.hpp"

using namespace hvtest;
using namespace std::chrono_literals;
using hv::json;

namespace {

const std::string kSurvival = "3f0c1a52-6a0e-4c41-9d7e-1b1f6c2d0a01";
const std::string kAnarchy = "5a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c04";
// The ribbon's cards in their order, the first one from x 290 on, one every 352 pixels, 340 wide.
const std::vector<std::string> kRibbon = {"8b7e2d10-42c5-4f8a-a8f1-5d3c9e7b6a02", "c4d9e6f3-1b2a-4e5d-9f8c-7a6b5c4d3e03",
                                          "5a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c04", "e7f8a9b0-c1d2-4e3f-9a4b-5c6d7e8f9a05"};
constexpr int kRibbonX = 290, kCardStep = 352, kCardW = 340;
// A card's body (between its buttons at the top and at the bottom).
constexpr int kCardBodyTop = 160, kCardBodyBottom = 450;

// The actions a pet enters with.
const std::set<std::string> kEntries = {"peek", "dash",  "waddle", "march", "headroll",  "wide", "goat",
                                        "kneeslide", "scare", "tackle", "spider", "thrusters", "rope", "portal",
                                        "leap", "pearl", "chest", "cart", "rise", "witch"};
const std::set<std::string> kLandings = {"bump", "plop", "emote:knee_writhe", "emote:ragdoll"};
const std::set<std::string> kHolds = {"held", "hang"};

bool is_entry(const std::string& id) { return kEntries.contains(id) || id.starts_with("gait:"); }

// One action start the pet logged: where its feet were and its unit (window pixels).
struct PetLine {
  std::string id;
  double x = 0, y = 0, u = 0;
};

class PetOnHome : public StandinWindowTest {
 protected:
  void SetUp() override {
    window_setup({"java", "xdotool", "xprop", "import", "openbox"});
    if (!set_up()) return;

    // A ribbon that holds still; the pet is left at its default (on).
    json settings{{"favourite", favourite_}, {"storageSet", true}, {"drift", false}};
    // The game's runs keep the launcher in front, so that the pet is seen reacting to them.
    if (scenario_ != "normal") settings["afterLaunch"] = "keep";
    std::ofstream(data_ / "settings.json") << settings.dump();
    auto env = standin_shell_env(tmp_.path(), record_, scenario_);
    env["HV_STANDIN_CRASH_AFTER"] = crash_now_.string();
    shell_.emplace(HV_SHELL_EXE, std::vector<std::string>{}, env);
  }

  void TearDown() override {
    for (const auto& a : logged_actions()) std::cout << "pet: " << a.id << " at " << a.x << "," << a.y << "\n";
    StandinWindowTest::TearDown();
  }

  std::string setting(const std::string& key) {
    json s = json::parse(read_file(data_ / "settings.json"), nullptr, false);
    return s.is_object() && s.contains(key) && s[key].is_string() ? s[key].get<std::string>() : std::string{};
  }

  // Every action start the player's pet logged so far on the home screen, in order (before it,
  // the boot screen has a mascot of its own).
  std::vector<PetLine> logged_actions() {
    static const std::regex line(R"(^\[ui\] pet: (\S+) at (-?\d+),(-?\d+) u ([0-9.]+)$)");
    std::vector<PetLine> out;
    bool home = false;
    for (const auto& m : log_messages(data_)) {
      home = home || m == "[ui] screen home";
      std::smatch g;
      if (home && std::regex_match(m, g, line)) out.push_back({g[1], std::stod(g[2]), std::stod(g[3]), std::stod(g[4])});
    }
    return out;
  }
  // The same, and a screenshot of each new one the first time it is seen here (the callers poll
  // every 100 ms, so it shows the action early on).
  std::vector<PetLine> pet_lines() {
    auto out = logged_actions();
    while (shot_ < out.size() && !id_.empty()) {
      std::this_thread::sleep_for(300ms);
      std::string name = out[shot_].id;
      std::replace(name.begin(), name.end(), ':', '-');
      shot(prefix_ + std::to_string(shot_) + "-" + name);
      ++shot_;
    }
    return out;
  }
  // Waits until the pet has logged an action `id` (one of `ids`) after the first `from` lines;
  // its index, or none.
  std::optional<size_t> wait_action(const std::set<std::string>& ids, size_t from, std::chrono::milliseconds timeout) {
    std::optional<size_t> at;
    eventually([&] {
      auto all = pet_lines();
      for (size_t i = from; i < all.size(); ++i)
        if (ids.contains(all[i].id)) return (at = i).has_value();
      return false;
    }, timeout);
    return at;
  }

  // Signed in and on the home screen, the servers drawn, the window active, and the pet's entry
  // logged (its first action) and over: the entry's line, where it stands at home.
  PetLine reach_home_with_pet() {
    EXPECT_TRUE(eventually([&] { return logged("[ui] screen home"); }, 120s)) << log();
    EXPECT_TRUE(eventually([&] { return read_file(record_).find(R"("m":"profiles")") != std::string::npos; }, 30s)) << log();
    EXPECT_TRUE(activate_window()) << log();
    start_ = window_geometry(id_);
    // The entry comes 0.9 to 8 s after the home screen shows (later while the page is slow).
    EXPECT_TRUE(eventually([&] { return !pet_lines().empty(); }, 30s)) << log();
    auto all = pet_lines();
    if (all.empty()) return {};
    const PetLine entry = all.front();
    EXPECT_TRUE(is_entry(entry.id)) << "the pet's first action is no entry: " << entry.id;
    // An entry lasts at most about 7 s; then the pet stands at home.
    const auto entered = std::chrono::steady_clock::now();
    eventually([&] { return pet_lines(), std::chrono::steady_clock::now() - entered > 7500ms; }, 10s);
    return entry;
  }

  // Takes the pet by its body where it last started an action and moves it by (dx, dy) in
  // `steps` moves `ms` apart, then lets go: at once after a fast move (a throw), or after a still
  // moment (a drop). Pressing may miss while the pet runs an action that cannot be interrupted,
  // so it tries again until the pet logs a hold; false when it never did.
  bool grab_and_move(int dx, int dy, int steps, int ms, bool throw_it) {
    for (auto deadline = deadline_in(60s); std::chrono::steady_clock::now() < deadline;) {
      auto all = pet_lines();
      if (all.empty()) return false;
      const PetLine& at = all.back();
      const WinGeometry w = window_geometry(id_);
      const int x = w.x + static_cast<int>(at.x);
      const int y = w.y + static_cast<int>(at.y - 10 * at.u);
      // Over the figure first (it takes presses only under a pointer that came onto it), then
      // the press, a first move that makes it a hold, and the rest.
      std::vector<std::string> chain{"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.3",
                                     "mousemove", std::to_string(x + 1), std::to_string(y), "sleep", "0.15",
                                     "mousedown", "1", "sleep", "0.05",
                                     "mousemove", std::to_string(x + 1), std::to_string(y - 8)};
      for (int i = 1; i <= steps; ++i) {
        chain.insert(chain.end(), {"sleep", std::to_string(ms / 1000.0), "mousemove", std::to_string(x + 1 + dx * i / steps),
                                   std::to_string(y - 8 + dy * i / steps)});
      }
      if (!throw_it) chain.insert(chain.end(), {"sleep", "0.4"});
      chain.insert(chain.end(), {"mouseup", "1"});
      const size_t before = all.size();
      auto r = xdo(chain);
      if (r.code != 0) {
        ADD_FAILURE() << "xdotool: " << r.err;
        return false;
      }
      if (wait_action(kHolds, before, 1500ms)) return true;
      // Missed: the pet was busy, or had moved. Back to where the window was, and again.
      if (window_geometry(id_) != w) xdo_ok({"windowmove", id_, std::to_string(w.x), std::to_string(w.y)});
      std::this_thread::sleep_for(1500ms);
    }
    return false;
  }

  WinGeometry start_;
  size_t shot_ = 0;
  std::string prefix_;
  std::string scenario_ = "normal";
  std::string favourite_ = kSurvival;
  // A game of the crashing scenario crashes once this file is there.
  const fs::path crash_now_ = tmp_.path() / "crash-now";
};

// The same, with a demo game that crashes a moment after its window opens.
class PetOnHomeWithACrashingGame : public PetOnHome {
 public:
  PetOnHomeWithACrashingGame() {
    scenario_ = "game-crash-run";
    favourite_ = kAnarchy;  // not installed yet
  }
};

}  // namespace

TEST_F(PetOnHome, EntersOnHomeFliesWhenThrownAndDropsWhenLetGo) {
  prefix_ = "throw-";
  const PetLine home = reach_home_with_pet();
  ASSERT_FALSE(home.id.empty());
  ASSERT_NE(start_.width, 0);
  EXPECT_GT(home.u, 0);
  EXPECT_TRUE(home.x > 0 && home.x < start_.width && home.y > 0 && home.y < start_.height)
      << "the pet entered at " << home.x << "," << home.y << " outside the window " << start_;
  shot(prefix_ + "pet-at-home");

  // Thrown up and to the left in a tenth of a second: it flies, lands, and is angry. A web
  // process that stalls for most of the throw hands the page too few pointer moves to tell
  // its speed, and the pet drops; on a loaded machine that may happen, so it is thrown again.
  std::optional<size_t> fly;
  for (int attempt = 1; attempt <= 3 && !fly; ++attempt) {
    const size_t before = pet_lines().size();
    ASSERT_TRUE(grab_and_move(-320, -160, 8, 16, true)) << "the pet was never picked up\n" << log();
    auto let_go = wait_action({"fly", "drop"}, before, 3s);
    ASSERT_TRUE(let_go) << "the pet was not let go\n" << log();
    if (pet_lines()[*let_go].id == "fly") fly = let_go;
    else std::cout << "throw " << attempt << " dropped the pet\n";
  }
  ASSERT_TRUE(fly) << "a fast release did not throw the pet\n" << log();
  auto landed = wait_action(kLandings, *fly + 1, 10s);
  EXPECT_TRUE(landed) << "the thrown pet did not land\n" << log();
  // The landing (an emote of up to about 10 s) and the dizziness of a hard one (up to about 7 s)
  // come first.
  EXPECT_TRUE(wait_action({"angry"}, landed.value_or(*fly) + 1, 40s)) << "a thrown pet that landed was not angry\n" << log();
  // Every landing ends with the pet inside the window.
  const PetLine where = pet_lines().back();
  EXPECT_TRUE(where.x >= 0 && where.x <= start_.width && where.y >= 0 && where.y <= start_.height)
      << where.id << " at " << where.x << "," << where.y;

  // Lifted slowly and let go when still: it drops, it does not fly.
  const size_t before = pet_lines().size();
  ASSERT_TRUE(grab_and_move(0, -120, 15, 50, false)) << "the pet was never picked up again\n" << log();
  auto drop = wait_action({"drop", "fly"}, before, 3s);
  ASSERT_TRUE(drop) << "the pet was not let go\n" << log();
  EXPECT_EQ(pet_lines()[*drop].id, "drop") << "a slow release threw the pet\n" << log();
  wait_action(kLandings, *drop + 1, 5s);
  std::this_thread::sleep_for(1s);
  pet_lines();
  EXPECT_EQ(window_geometry(id_), start_) << "handling the pet moved the window";
}

TEST_F(PetOnHome, LetGoPastASideEdgeItLandsWhollyInsideAtOnce) {
  prefix_ = "edge-";
  const PetLine home = reach_home_with_pet();
  ASSERT_FALSE(home.id.empty());
  ASSERT_NE(start_.width, 0);
  // How far the middle of a standing figure keeps from a side edge so that all of it shows.
  constexpr double kSideRoom = 17;
  for (int side : {1, -1}) {
    const std::string name = side > 0 ? "right" : "left";
    const PetLine at = pet_lines().back();
    // Carried slowly to 150 pixels past the edge and let go there when still: a drop.
    const int dx = side > 0 ? start_.width + 150 - static_cast<int>(at.x) : -150 - static_cast<int>(at.x);
    const size_t before = pet_lines().size();
    ASSERT_TRUE(grab_and_move(dx, 0, 20, 50, false)) << "the pet was never picked up\n" << log();
    auto drop = wait_action({"drop", "fly"}, before, 3s);
    ASSERT_TRUE(drop) << "the pet was not let go\n" << log();
    auto landed = wait_action(kLandings, *drop + 1, 10s);
    ASSERT_TRUE(landed) << "the pet let go past the " << name << " edge did not land\n" << log();
    const PetLine l = pet_lines()[*landed];
    const double lo = kSideRoom * l.u, hi = start_.width - kSideRoom * l.u;
    EXPECT_TRUE(l.x >= lo - 1 && l.x <= hi + 1)
        << "let go past the " << name << " edge, it landed at " << l.x << " (whole from " << lo << " to " << hi << ")\n" << log();
    // It stays where it landed: nothing brings it back from outside.
    std::this_thread::sleep_for(2s);
    for (size_t i = *landed; i < pet_lines().size(); ++i) EXPECT_NE(pet_lines()[i].id, "hop") << log();
    shot(prefix_ + "released-" + name);
    json saved = json::parse(read_file(data_ / "settings.json"), nullptr, false);
    ASSERT_TRUE(saved.is_object() && saved.contains("petAt")) << read_file(data_ / "settings.json");
    EXPECT_NEAR(saved["petAt"]["x"].get<double>() * start_.width, l.x, 2) << saved.dump();
  }
  move_to(500, 70);
}

TEST_F(PetOnHome, AClickBesideItReachesTheCardAndTheWindowMoveJoltsIt) {
  prefix_ = "beside-";
  const PetLine home = reach_home_with_pet();
  ASSERT_FALSE(home.id.empty());
  ASSERT_NE(start_.width, 0);

  // A point inside the figure's canvas but well off the figure (which stands within about 10
  // units of its middle), over the body of a card of the ribbon.
  const double P = home.u / 1.9;
  const int top = static_cast<int>(home.y - 86 * P), bottom = static_cast<int>(home.y + 18 * P);
  const int y = std::clamp(top + 12, kCardBodyTop, kCardBodyBottom);
  ASSERT_TRUE(y > top && y < bottom && y >= kCardBodyTop && y <= kCardBodyBottom)
      << "the pet's canvas (" << top << " to " << bottom << ") lies over no card's body";
  std::optional<int> x;
  std::optional<size_t> card;
  for (double side : {-44.0, 44.0}) {
    const int at = static_cast<int>(home.x + side * P);
    const int i = (at - kRibbonX) / kCardStep;
    const int in = (at - kRibbonX) % kCardStep;
    if (at > kRibbonX && i < static_cast<int>(kRibbon.size()) && in > 4 && in < kCardW - 4) {
      x = at;
      card = static_cast<size_t>(i);
      break;
    }
  }
  ASSERT_TRUE(x) << "neither side of the pet at " << home.x << " lies over a card";
  ASSERT_NE(setting("lastProfile"), kRibbon[*card]);
  click_at(*x, y);
  std::string chosen;
  EXPECT_TRUE(eventually([&] { return (chosen = setting("lastProfile")) == kRibbon[*card]; }, 5s))
      << "the click at " << *x << "," << y << " beside the pet at " << home.x << "," << home.y << " chose " << chosen
      << " and not the card under it\n"
      << log();
  EXPECT_EQ(window_geometry(id_), start_) << "the click beside the pet moved the window";
  move_to(500, 70);

  // Moved by a few hundred pixels in one go, the window jolts the pet (unless it runs an action
  // that cannot be interrupted then: the window goes back and forth until it jolts).
  const size_t before = pet_lines().size();
  bool quaked = false;
  for (int i = 0; i < 12 && !quaked; ++i) {
    const WinGeometry to = i % 2 == 0 ? WinGeometry{start_.x + 300, start_.y + 150} : start_;
    xdo_ok({"windowmove", id_, std::to_string(to.x), std::to_string(to.y)});
    quaked = wait_action({"quake"}, before, 3s).has_value();
    if (!quaked) std::this_thread::sleep_for(2s);
  }
  EXPECT_TRUE(quaked) << "moving the window did not jolt the pet\n" << log();
}

TEST_F(PetOnHomeWithACrashingGame, WatchesTheDownloadWavesAtTheGameAndFacepalmsAtItsCrash) {
  prefix_ = "game-";
  const PetLine home = reach_home_with_pet();
  ASSERT_FALSE(home.id.empty());
  ASSERT_NE(start_.width, 0);
  // The pet reacts only when it is free: not in its entry or a reaction that holds it. Nothing it
  // starts lasts longer than about 8 s, so a pet that started nothing for that long is free.
  const auto until_free = [&] {
    size_t seen = pet_lines().size();
    auto quiet_since = std::chrono::steady_clock::now();
    eventually([&] {
      if (size_t n = pet_lines().size(); n != seen) seen = n, quiet_since = std::chrono::steady_clock::now();
      return std::chrono::steady_clock::now() - quiet_since > 8s;
    }, 60s);
  };

  // The favourite's main action, pinned on the left out of the ribbon's drift: install first.
  const auto press_main = [&] { click_at(start_.width / 8, start_.height * 63 / 100); };
  until_free();
  size_t before = pet_lines().size();
  press_main();
  ASSERT_TRUE(eventually([&] { return logged("[ui] game: install "); }, 30s)) << log();
  EXPECT_TRUE(wait_action({"watch"}, before, 20s)) << "the pet did not watch the download\n" << log();
  ASSERT_TRUE(eventually([&] { return logged("[ui] game: installed "); }, 120s)) << log();

  // Play: the pet wishes a good game once it runs. The game's window takes the focus, and a
  // launcher left unfocused for 1.5 s is away, where the pet takes what happened without a
  // reaction: the player clicks back to the launcher at once, and sees the pet facepalm at the
  // crash that follows a moment later.
  until_free();
  before = pet_lines().size();
  press_main();
  ASSERT_TRUE(eventually([&] { return logged("[ui] game: started "); }, 120s)) << log();
  EXPECT_TRUE(wait_action({"wave"}, before, 20s)) << "the pet did not wave at the game's start\n" << log();
  ASSERT_TRUE(eventually([&] { return logged("[ui] game: window found"); }, 60s)) << log();
  // The crash comes once the launcher has the focus again, however long the activation took.
  xdo_ok({"windowactivate", "--sync", id_});
  std::ofstream(crash_now_) << "now";
  ASSERT_TRUE(eventually([&] { return logged("[ui] game: crashed "); }, 60s)) << log();
  EXPECT_TRUE(wait_action({"facepalm"}, before, 20s)) << "the pet did not react to the crash\n" << log();
}
