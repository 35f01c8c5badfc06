// Switching the running window between interfaces (ui_apply, ui_state, ui_resume) and the
// watchdog that takes a package back when its page never reports ready.
#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "fake_app.hpp"
#include "shell/log.hpp"
#include "shell/ui_switch.hpp"
#include "ui_test_support.hpp"

using namespace hv;
namespace fs = std::filesystem;

namespace {

// A main window whose visibility and minimised state the test sets; it counts reloads.
class SwitchApp : public FakeApp {
 public:
  bool window = true;
  // Holds a Result so that a test can make the query itself fail, not only answer yes or no.
  Result<bool> visible = true;
  Result<bool> minimized = false;
  // Atomic because watchdogs run on threads of their own and may reload through this object.
  std::atomic<int> reloads{0};

  bool window_exists(std::string_view label) override { return window && label == kMainWindow; }
  Result<bool> window_visible(std::string_view) override { return visible; }
  Result<bool> window_minimized(std::string_view) override { return minimized; }
  // Only counts. No page loads, so after a switch ui_ready stays false until a test sets it.
  Status window_reload(std::string_view) override {
    ++reloads;
    return {};
  }
};

// The vector is never freed, so a watchdog thread that outlives its test still has a valid app.
// Each app has its own allocation, so growing the vector does not move those handed out earlier.
SwitchApp& lasting_switch_app() {
  static auto* apps = new std::vector<std::unique_ptr<SwitchApp>>;
  apps->push_back(std::make_unique<SwitchApp>());
  return *apps->back();
}

class UiSwitchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shell_->data_dir = tmp_.path();
    shell_->ui_override = std::make_shared<UiOverride>();
    shell_->log_file.with([&](LogFile& f) { f = LogFile(std::fopen((tmp_.path() / "shell.log").c_str(), "a")); });
    // Watchdogs that ui_apply starts wait here until the test ends; the test runs the watchdog
    // body itself, on its own thread, without the wait.
    const auto test_thread = std::this_thread::get_id();
    // The lambda owns a share of the gate, so a thread still waiting after the fixture is
    // destroyed does not touch freed memory. The predicate lets a thread that arrives after the
    // gate has opened pass straight through.
    shell_->timer_sleep = [gate = gate_, test_thread](std::chrono::milliseconds d) {
      // Stored before the thread check, so a watchdog body run on the test thread also leaves the
      // wait it asked for.
      gate->slept_ms = d.count();
      if (std::this_thread::get_id() == test_thread) return;
      std::unique_lock lock(gate->mu);
      gate->cv.wait(lock, [&] { return gate->open; });
    };
    // These flags are globals shared by the tests of one process, so each test has to start them
    // from a known state.
    ui_ready = false;
    reload_allowed = false;
  }
  void TearDown() override {
    // Must come before the gate opens. A watchdog released with its own generation still current
    // and ui_ready false would mark the package bad and reload the window while the test is being
    // torn down.
    ui_generation += 1000;  // the waiting watchdogs find a later switch and do nothing
    std::lock_guard lock(gate_->mu);
    gate_->open = true;
    gate_->cv.notify_all();
  }
  // Changes only the files, that is, the chosen interface. What the shell serves stays the same
  // until ui_apply or ui_serve_at_start reads them.
  void install(const std::string& v) {
    write_text_file(ui_dir(tmp_.path()) / "active.json", R"({"requiresShell":"0.5.4","version":")" + v + "\"}");
    write_text_file(ui_dir(tmp_.path()) / v / "index.html", "<p>" + v + "</p>");
  }
  std::string log() {
    // Log lines may still sit in the stdio buffer, and reading the file without this flush could
    // miss them.
    shell_->log_file.with([](LogFile& f) { std::fflush(f.file); });
    return slurp(tmp_.path() / "shell.log");
  }
  // Empty means that no package folder is served and the built-in interface is in use.
  std::optional<fs::path> served_folder() {
    auto dir = shell_->ui_override->get();
    return dir ? std::optional(dir->path()) : std::nullopt;
  }

  struct Gate {
    std::mutex mu;
    std::condition_variable cv;
    bool open = false;
    std::atomic<long> slept_ms{0};
  };
  UnitTmp tmp_;
  ShellRef shell_ = std::make_shared<Shell>();
  SwitchApp& app_ = lasting_switch_app();
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

TEST_F(UiSwitchTest, ApplyTable) {
  const std::string v = test::bumped(1);
  struct Case {
    const char* name;
    // With only_hidden set, a window counts as hidden when it is not visible or is minimised, so
    // visible and minimised together still gives "applied". If both queries fail it is taken as
    // visible, and the page is not replaced under the user.
    bool package, window, only_hidden;
    Result<bool> visible, minimized;
    const char* answer;
  } cases[] = {
      {"nothing to switch, hidden", false, true, false, false, false, "none"},
      {"no window", true, false, false, false, false, "none"},
      {"only hidden, visible", true, true, true, true, false, "visible"},
      {"only hidden, query fails", true, true, true, fail("gone"), fail("gone"), "visible"},
      {"only hidden, hidden", true, true, true, false, false, "applied"},
      {"only hidden, minimised", true, true, true, true, true, "applied"},
      {"visible, not only hidden", true, true, false, true, false, "applied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(ui_dir(tmp_.path()));
    // Undoes the previous round's switch. The "earlier" value shows below whether a refused switch
    // leaves a stored resume value alone.
    shell_->ui_override->set(nullptr);
    shell_->ui_version.set(std::nullopt);
    shell_->resume_value.set(json("earlier"));
    if (c.package) install(v);
    app_.window = c.window;
    app_.visible = c.visible;
    app_.minimized = c.minimized;
    // Set to true so that a switch is seen to clear it; after an "applied" round it would
    // otherwise already be false.
    ui_ready = true;
    const int reloads = app_.reloads;
    // The generation is a global that keeps growing over the rounds, so only the difference from
    // this value can be checked.
    const auto generation = ui_generation.load();

    EXPECT_EQ(ui_apply(app_, shell_, c.only_hidden, json{{"screen", "news"}}), c.answer);
    const bool applied = std::string_view(c.answer) == "applied";
    EXPECT_EQ(ui_generation.load(), generation + (applied ? 1 : 0));
    EXPECT_EQ(app_.reloads, reloads + (applied ? 1 : 0));
    EXPECT_EQ(ui_ready.load(), !applied);
    EXPECT_EQ(shell_->resume_value.get(), applied ? json({{"screen", "news"}}) : json("earlier"));
    EXPECT_EQ(shell_->ui_version.get(), applied ? std::optional(v) : std::nullopt);
    EXPECT_EQ(served_folder(), applied ? std::optional(ui_dir(tmp_.path()) / v) : std::nullopt);
    // Reads the flag and clears it in one step, so one round's permission to reload cannot pass
    // for the next one's.
    EXPECT_EQ(reload_allowed.exchange(false), applied);
  }
  EXPECT_NE(log().find("interface " + v + " applied without a restart (was built into the exe)"), std::string::npos);
}

TEST_F(UiSwitchTest, BackToBuiltInStateAndResume) {
  const std::string v = test::bumped(1);
  install(v);
  // pending is true while the version chosen on disk differs from the one served. Here v is chosen
  // and null, the built-in interface, is served.
  EXPECT_EQ(ui_state(*shell_), (json{{"pending", true}, {"serving", nullptr}, {"version", v}}));
  EXPECT_EQ(ui_apply(app_, shell_, false, json(nullptr)), "applied");
  EXPECT_EQ(ui_state(*shell_), (json{{"pending", false}, {"serving", v}, {"version", v}}));
  EXPECT_EQ(ui_resume(*shell_), json(nullptr));  // a null resume stores nothing
  EXPECT_EQ(ui_apply(app_, shell_, false, json(nullptr)), "none");  // the same one again

  // Renaming the record has the effect of a withdrawal: no version is chosen any more, but v is
  // served until the next ui_apply.
  fs::rename(ui_dir(tmp_.path()) / "active.json", ui_dir(tmp_.path()) / "withdrawn.json");
  EXPECT_EQ(ui_state(*shell_), (json{{"pending", true}, {"serving", v}, {"version", nullptr}}));
  EXPECT_EQ(ui_apply(app_, shell_, false, json{{"screen", "home"}}), "applied");
  EXPECT_EQ(shell_->ui_version.get(), std::nullopt);
  EXPECT_FALSE(shell_->ui_override->get());
  EXPECT_NE(log().find("interface built into the exe applied without a restart (was " + v + ")"), std::string::npos);
  // The resume value is handed out once; the second call finds null.
  EXPECT_EQ(ui_resume(*shell_), (json{{"screen", "home"}}));
  EXPECT_EQ(ui_resume(*shell_), json(nullptr));
}

TEST_F(UiSwitchTest, WatchdogTakesBackAPackageThatNeverReportsReady) {
  const std::string v = test::bumped(1);
  install(v);
  ASSERT_EQ(ui_apply(app_, shell_, false, json(nullptr)), "applied");
  // Read after ui_apply, so it is the number of that switch. The watchdog acts only while this
  // number is current and ui_ready is false.
  const auto generation = ui_generation.load();
  const int reloads = app_.reloads;
  ui_fallback_thread(app_, shell_, generation, v);
  EXPECT_EQ(gate_->slept_ms, 20000);
  // Taking a package back is a switch of its own, so it also advances the generation.
  EXPECT_EQ(ui_generation.load(), generation + 1);
  // active.json still names v; its entry in this list is what stops it from being chosen again.
  EXPECT_EQ(slurp(ui_dir(tmp_.path()) / "bad.json"), "[\"" + v + "\"]");
  EXPECT_FALSE(shell_->ui_override->get());
  EXPECT_EQ(shell_->ui_version.get(), std::nullopt);
  EXPECT_EQ(app_.reloads, reloads + 1);
  EXPECT_TRUE(reload_allowed.load());
  EXPECT_NE(log().find("interface " + v + " did not show the window in 20 s: marked bad, back to the built-in one"),
            std::string::npos);
  // Served and chosen are now both the built-in one.
  EXPECT_EQ(ui_state(*shell_)["pending"], false);
  // A second watchdog of that switch finds the generation moved on.
  ui_fallback_thread(app_, shell_, generation, v);
  EXPECT_EQ(ui_generation.load(), generation + 1);
}

TEST_F(UiSwitchTest, WatchdogDoesNothingAfterReadyOrALaterSwitch) {
  const std::string v = test::bumped(1);
  install(v);
  ASSERT_EQ(ui_apply(app_, shell_, false, json(nullptr)), "applied");
  // Kept for both calls below: the first is stopped by ui_ready, the second by this number being
  // out of date.
  const auto first = ui_generation.load();
  ui_ready = true;  // shell_ready in time
  ui_fallback_thread(app_, shell_, first, v);
  EXPECT_EQ(shell_->ui_version.get(), v);

  // Back to the built-in one and to the package again: the first switch's watchdog is stale.
  fs::rename(ui_dir(tmp_.path()) / "active.json", ui_dir(tmp_.path()) / "keep.json");
  ASSERT_EQ(ui_apply(app_, shell_, false, json(nullptr)), "applied");
  fs::rename(ui_dir(tmp_.path()) / "keep.json", ui_dir(tmp_.path()) / "active.json");
  ASSERT_EQ(ui_apply(app_, shell_, false, json(nullptr)), "applied");
  // Shows that readiness cannot be what stops the next call. The served version is v again too, so
  // only the generation tells the old switch from the current one.
  EXPECT_FALSE(ui_ready.load());
  ui_fallback_thread(app_, shell_, first, v);
  EXPECT_EQ(shell_->ui_version.get(), v);
  EXPECT_FALSE(fs::exists(ui_dir(tmp_.path()) / "bad.json"));
  EXPECT_EQ(log().find("did not show the window"), std::string::npos);
}

TEST_F(UiSwitchTest, StartServesTheChosenPackageAndItsWatchdogStartsAtSetup) {
  const std::string v = test::bumped(1);
  UiOverride ui;
  std::optional<std::string> version;
  // With no package installed the version stays empty, and the same objects are then reused for
  // the call that finds one.
  ui_serve_at_start(tmp_.path(), ui, version);
  EXPECT_FALSE(version);
  install(v);
  ui_serve_at_start(tmp_.path(), ui, version);
  EXPECT_EQ(version, v);
  ASSERT_TRUE(ui.get());
  EXPECT_EQ(ui.get()->path(), ui_dir(tmp_.path()) / v);
  // ui_serve_at_start filled local objects and never saw the shell, so the version has to be
  // handed over before the setup step, which writes the log line.
  shell_->ui_version.set(version);
  ui_watchdog_at_setup(app_, shell_);
  EXPECT_NE(log().find("interface " + v + " from the channel"), std::string::npos);
}

}  // namespace
