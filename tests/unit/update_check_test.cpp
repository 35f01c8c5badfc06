// Update checks: one at a time, the events they send, last_check after a failure, and the focus
// rule that asks for one, all on a test clock.
#include <gtest/gtest.h>

#include <thread>

#include "channel/update_check.hpp"
#include "core/channel_steps.hpp"
#include "core_test_support.hpp"
#include "desktop/window_state.hpp"
#include "fake_app.hpp"
#include "shell/ui_switch.hpp"
#include "ui_test_support.hpp"

using namespace hv;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

class UpdateCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shell().channel_url = channel_.manifest_url();
    shell().channel_key = channel_.key_hex();
    shell().channel_sleep = [](std::chrono::milliseconds) {};
    shell().ui_override = std::make_shared<UiOverride>();
    shell().clock = [this] { return Clock::time_point(std::chrono::seconds(now_s_.load())); };
    channel_.publish({{"format", 1}});
  }
  Shell& shell() { return *cs_.shell; }
  std::size_t manifest_hits() const { return channel_.server.hits("/ch/manifest.json"); }
  // Runs one check on this thread, as update_check_start's thread would.
  void check(bool refresh = true) {
    ASSERT_FALSE(shell().check_running.exchange(true));
    update_check_thread(app_, cs_.shell, refresh);
  }
  bool wait_idle() {
    for (int i = 0; i < 1000 && shell().check_running.load(); ++i) std::this_thread::sleep_for(10ms);
    return !shell().check_running.load();
  }
  json ui_offer(const std::string& v) {
    json file = channel_.file("ui-" + v + ".tar.gz", test::package_archive(cs_.tmp.path(), v));
    return {{"version", v}, {"requiresShell", "0.5.4"}, {"file", file}};
  }

  test::CoreShell cs_;
  test::SignedChannel channel_;
  FakeApp& app_ = lasting_fake_app();
  std::atomic<long> now_s_{1000};
};

TEST_F(UpdateCheckTest, FailedFetchSendsNothingAndStillSetsLastCheck) {
  channel_.server.serve("/ch/manifest.json", test::status_only(500));
  check();
  EXPECT_TRUE(app_.events().empty());
  EXPECT_EQ(shell().last_check.get(), Clock::time_point(1000s));
  EXPECT_FALSE(shell().check_running.load());
}

TEST_F(UpdateCheckTest, RequestDuringARunningCheckIsDropped) {
  test::CannedResponse slow = test::ok_body(json{{"format", 1}}.dump());
  slow.head_delay = 400ms;
  channel_.server.serve("/ch/manifest.json", slow);
  update_check_request(app_, cs_.shell, false);  // the boot's check
  update_check_request(app_, cs_.shell, true);   // the core's "shellChannel" push meanwhile
  update_check_start(app_, cs_.shell, true);
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(manifest_hits(), 1u);
  EXPECT_TRUE(shell().last_check.get());
  // Once it ended, the next request runs.
  update_check_request(app_, cs_.shell, true);
  std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(manifest_hits(), 2u);
}

TEST_F(UpdateCheckTest, UiUpdateFollowsTheDifferenceBetweenServedAndChosen) {
  const std::string v = test::bumped(1);
  // A newer package is installed: its version is announced, again at every check while it differs.
  channel_.publish({{"format", 1}, {"ui", ui_offer(v)}});
  check();
  check();
  EXPECT_EQ(app_.payloads("ui-update"), (std::vector<json>{{{"version", v}}, {{"version", v}}}));
  // Served and chosen agree: nothing.
  shell().ui_version.set(v);
  check();
  EXPECT_EQ(app_.payloads("ui-update").size(), 2u);
  // The served one is withdrawn and nothing else is offered: null.
  channel_.publish({{"format", 1}});
  check();
  EXPECT_EQ(app_.payloads("ui-update").back(), (json{{"version", nullptr}}));
  EXPECT_EQ(cs_.log_count("interface " + v + " is no longer offered: the built-in one from the next start"), 1u);
  // After the watchdog took it back both are empty: nothing.
  shell().ui_version.set(std::nullopt);
  check();
  EXPECT_EQ(app_.payloads("ui-update").size(), 3u);
  EXPECT_TRUE(app_.payloads("shell-update").empty());
}

TEST_F(UpdateCheckTest, ShellUpdateIsSentAfterEveryCheckThatOffersOne) {
  const std::string v = test::bumped(1);
  json files = {{"linux-x86_64", channel_.file("halvoren", "new build")}};
  channel_.publish({{"format", 1}, {"shell", {{"version", v}, {"files", files}}}});
  check(false);  // no manifest held yet: one is fetched
  check(false);  // the held one
  check(true);
  EXPECT_EQ(manifest_hits(), 2u);
  EXPECT_EQ(app_.payloads("shell-update"), (std::vector<json>(3, json{{"version", v}})));
  channel_.publish({{"format", 1}, {"shell", {{"version", shell_version()}, {"files", files}}}});
  check(true);
  EXPECT_EQ(app_.payloads("shell-update").size(), 3u);
}

TEST_F(UpdateCheckTest, FocusAsksForACheckOnly180SecondsAfterTheLastOne) {
  WindowEvent focus;
  focus.kind = WindowEvent::Kind::Focused;
  focus.label = std::string(kMainWindow);
  focus.focused = true;
  auto focus_check = [&](long at_s) {
    now_s_ = at_s;
    window_event(app_, cs_.shell, focus);
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(wait_idle());
    return manifest_hits();
  };
  EXPECT_EQ(focus_check(5000), 0u);  // before the first check: nothing
  now_s_ = 1000;
  check();
  ASSERT_EQ(manifest_hits(), 1u);
  EXPECT_EQ(focus_check(1179), 1u);
  EXPECT_EQ(focus_check(1180), 2u);
  EXPECT_EQ(shell().last_check.get(), Clock::time_point(1180s));
  focus.focused = false;
  EXPECT_EQ(focus_check(9000), 2u);  // a loss of focus asks for nothing
  // The web sign-in window's focus counts as well.
  focus.focused = true;
  focus.label = "webauth";
  EXPECT_EQ(focus_check(9500), 3u);
}

TEST_F(UpdateCheckTest, TimerAsksEvery600Seconds) {
  std::vector<long> pauses;
  std::mutex mu;
  std::condition_variable cv;
  // The timer's third pause never ends, so the thread stays parked for the rest of the run.
  cs_.shell->timer_sleep = [&, parked = std::make_shared<std::atomic<int>>(0)](std::chrono::milliseconds d) {
    {
      std::lock_guard lock(mu);
      pauses.push_back(d.count());
      cv.notify_all();
    }
    if (++*parked >= 3)
      for (;;) std::this_thread::sleep_for(1h);
    for (int i = 0; i < 500 && cs_.shell->check_running.load(); ++i) std::this_thread::sleep_for(10ms);
  };
  update_timer_start(app_, cs_.shell);
  std::unique_lock lock(mu);
  ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return pauses.size() >= 3; }));
  EXPECT_EQ(pauses, (std::vector<long>{600000, 600000, 600000}));
  lock.unlock();
  ASSERT_TRUE(wait_idle());
  EXPECT_EQ(manifest_hits(), 2u);
}

}  // namespace
