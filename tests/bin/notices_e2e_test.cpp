// The core's notices in the real shell with the stand-in core: while the window is hidden a
// notice goes out as a system notification (to the notification server stand-in), while the
// window is in front it shows as a toast.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <thread>

#include "harness.hpp"
#include "notify_server.hpp"

using namespace hvtest;
using namespace std::chrono_literals;

namespace {

bool has_summary(const std::vector<NotifyCall>& calls, const std::string& summary) {
  return std::any_of(calls.begin(), calls.end(), [&](const NotifyCall& c) { return c.summary == summary; });
}

}  // namespace

TEST(NoticesEndToEnd, HiddenWindowGetsASystemNotificationAWindowInFrontAToast) {
  auto java = on_path("java");
  if (!java) GTEST_SKIP() << "no java on PATH";
  if (!on_path("xdotool")) GTEST_SKIP() << "no xdotool on PATH";
  ASSERT_TRUE(fs::exists(standin_jar())) << standin_jar() << " is missing: build the standin-core target";
  NotifyServer server;
  ASSERT_TRUE(server.owned());

  TempDir tmp;
  const fs::path data = tmp.path() / "data";
  const fs::path record = tmp.path() / "core-record.txt";
  auto env = shell_env(tmp.path());
  env["HV_JAVA"] = java->string();
  env["HV_LAUNCHER_JAR"] = standin_jar().string();
  env["HV_STANDIN_RECORD"] = record.string();
  env["HV_STANDIN_SCENARIO"] = "signed-in";
  env["HV_STANDIN_NOTICES"] = "quick";
  env["HV_CHANNEL_URL"] = "http://127.0.0.1:1/manifest.json";
  ShellProcess shell(HV_SHELL_EXE, {}, env);
  auto log = [&] { return read_file(data / "logs" / "shell.log"); };
  auto windows = [&](bool visible) {
    std::vector<std::string> args{"search", "--all", "--pid", std::to_string(shell.pid()), "--name", "^HALVOREN$"};
    if (visible) args.insert(args.begin() + 1, "--onlyvisible");
    std::istringstream out(xdo(args).out);
    std::vector<std::string> ids;
    for (std::string id; out >> id;) ids.push_back(id);
    return ids;
  };

  // The kept sign-in brings the info bundle with the two notices; the first shows some seconds
  // later, by which time the window must be out of sight.
  ASSERT_TRUE(eventually([&] { return read_file(record).find(R"("m":"info.all")") != std::string::npos; }, 90s))
      << log() << read_file(record);
  ASSERT_TRUE(eventually(
      [&] {
        for (const auto& id : windows(true)) xdo({"windowunmap", "--sync", id});
        return windows(true).empty();
      },
      10s))
      << log();

  ASSERT_TRUE(eventually([&] { return has_line(data, "[ui] notice quick-1 shown (os)"); }, 30s)) << log();
  auto calls = server.wait_calls(1, 5s);
  EXPECT_TRUE(has_summary(calls, "Первое объявление"));
  EXPECT_FALSE(has_line(data, "[ui] notice quick-1 shown (window)"));

  // In front again: the second notice is a toast, not a system notification.
  ASSERT_TRUE(eventually(
      [&] {
        for (const auto& id : windows(false)) {
          xdo({"windowmap", "--sync", id});
          xdo({"windowfocus", "--sync", id});
        }
        return !windows(true).empty();
      },
      10s))
      << log();
  ASSERT_TRUE(eventually([&] { return has_line(data, "[ui] notice quick-2 shown (window)"); }, 45s)) << log();
  EXPECT_FALSE(has_line(data, "[ui] notice quick-2 shown (os)"));
  EXPECT_FALSE(has_summary(server.wait_calls(100, 1s), "Второе объявление"));
  shell.kill();
}
