// The run marker and the start-up events of the real shell, observed through the data folder.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "common/json.hpp"
#include "harness.hpp"
#include "shell/version.hpp"

using namespace hvtest;
using namespace std::chrono_literals;
using hv::json;

namespace {

std::vector<json> spool_events(const fs::path& data) {
  std::vector<json> out;
  std::istringstream in(read_file(data / "telemetry" / "spool.jsonl"));
  std::string line;
  while (std::getline(in, line)) out.push_back(json::parse(line, nullptr, false));
  return out;
}

std::vector<json> events_of(const fs::path& data, const std::string& kind) {
  std::vector<json> out;
  for (const auto& e : spool_events(data))
    if (e.is_object() && e.value("kind", "") == kind) out.push_back(e);
  return out;
}

std::string marker_prefix(int pid) { return "pid " + std::to_string(pid) + " since "; }

// Start-up writes the marker and then the start event: poll for the event itself.
bool wait_for_events(const fs::path& data, const std::string& kind, std::size_t count) {
  auto deadline = deadline_in(20s);
  while (std::chrono::steady_clock::now() < deadline) {
    if (events_of(data, kind).size() >= count) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

}  // namespace

TEST(RunMarker, KilledRunIsReportedAtTheNextStart) {
  TempDir tmp;
  fs::path data = tmp.path() / "data";
  fs::path marker = data / "telemetry" / "running";
  auto env = shell_env(tmp.path());
  env["http_proxy"] = "http://someone:secret@127.0.0.1:9";
  env["LANG"] = "de_DE.UTF-8";

  std::string first_marker;
  {
    ShellProcess p(HV_SHELL_EXE, {}, env);
    ASSERT_TRUE(wait_for_text(marker, marker_prefix(p.pid()), 20s)) << read_file(marker);
    ASSERT_TRUE(wait_for_text(data / "logs" / "shell.log", "shell " + hv::shell_version() + " started", 20s));
    first_marker = read_file(marker);

    EXPECT_TRUE(events_of(data, "launcher.unclean").empty());
    auto starts = events_of(data, "launcher.start");
    ASSERT_EQ(starts.size(), 1u);
    const json& d = starts[0]["data"];
    EXPECT_EQ(d["arch"], "x86_64");
    EXPECT_GT(d["cpus"].get<unsigned>(), 0u);
    EXPECT_EQ(d["dataDir"], "latin");
    EXPECT_EQ(d["exeDir"], "latin");
    EXPECT_EQ(d["lang"], "de_DE.UTF-8");
    EXPECT_EQ(d["updatedFrom"], nullptr);
    EXPECT_EQ(d["shell"], hv::shell_version());
    EXPECT_EQ(d["proxy"], (json{{"enabled", true}, {"pac", nullptr}, {"server", "http://127.0.0.1:9"}}));
    EXPECT_FALSE(d["os"].get<std::string>().empty());
    EXPECT_EQ(read_file(data / "telemetry" / "spool.jsonl").find("secret"), std::string::npos);
    EXPECT_EQ(fs::status(data).permissions() & fs::perms::all, fs::perms::owner_all);
    p.kill();  // SIGKILL: no exit path runs
  }
  EXPECT_EQ(read_file(marker), first_marker);

  ShellProcess second(HV_SHELL_EXE, {}, env);
  ASSERT_TRUE(wait_for_text(marker, marker_prefix(second.pid()), 20s)) << read_file(marker);
  ASSERT_TRUE(wait_for_events(data, "launcher.start", 2));
  auto unclean = events_of(data, "launcher.unclean");
  ASSERT_EQ(unclean.size(), 1u);
  EXPECT_EQ(unclean[0]["data"]["error"], "the launcher did not close normally");
  EXPECT_EQ(unclean[0]["data"]["previous"], first_marker);
  EXPECT_NE(unclean[0]["data"]["tail"].get<std::string>().find("shell " + hv::shell_version() + " started"),
            std::string::npos);
  // Spool order: the first start, the report, the second start.
  auto all = spool_events(data);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[1]["kind"], "launcher.unclean");
  EXPECT_EQ(all[2]["kind"], "launcher.start");
}

TEST(RunMarker, ReportAfterLogRotationTakesTheRotatedTail) {
  TempDir tmp;
  fs::path data = tmp.path() / "data";
  fs::create_directories(data / "telemetry");
  fs::create_directories(data / "logs");
  std::ofstream(data / "telemetry" / "running") << "pid 1 since 2\n";
  {
    std::ofstream log(data / "logs" / "shell.log", std::ios::binary);
    log << std::string(16 * 1024 * 1024, '.') << "\n1700000000 last words of the killed run\n";
  }
  ShellProcess p(HV_SHELL_EXE, {}, shell_env(tmp.path()));
  ASSERT_TRUE(wait_for_events(data, "launcher.start", 1));
  auto unclean = events_of(data, "launcher.unclean");
  ASSERT_EQ(unclean.size(), 1u);
  EXPECT_EQ(unclean[0]["data"]["previous"], "pid 1 since 2");
  std::string tail = unclean[0]["data"]["tail"];
  EXPECT_TRUE(tail.ends_with("1700000000 last words of the killed run")) << tail.substr(tail.size() - std::min<std::size_t>(tail.size(), 80));
}

TEST(RunMarker, NoReportWhileAnUpdateIsReported) {
  TempDir tmp;
  fs::path data = tmp.path() / "data";
  fs::create_directories(data / "telemetry");
  std::ofstream(data / "telemetry" / "running") << "pid 1 since 2";
  auto env = shell_env(tmp.path());
  env["HV_UPDATED_FROM"] = "0.5.3.20";
  ShellProcess p(HV_SHELL_EXE, {}, env);
  ASSERT_TRUE(wait_for_events(data, "launcher.start", 1));
  EXPECT_TRUE(events_of(data, "launcher.unclean").empty());
  EXPECT_EQ(events_of(data, "launcher.start").at(0)["data"]["updatedFrom"], "0.5.3.20");
}

// The page drives the guard and the exit path: a reload nobody asked for and an outside
// address are refused and logged, a fragment move passes silently, and app_quit ends the shell
// with code 0 and removes its marker, so the next start reports nothing.
TEST(ExitPath, AppQuitFromThePageEndsCleanly) {
  TempDir tmp;
  fs::path data = tmp.path() / "data";
  fs::path marker = data / "telemetry" / "running";
  fs::create_directories(data / "telemetry");
  std::ofstream(data / "telemetry" / "spool.jsonl")
      << R"({"data":{},"id":"00000000-0000-4000-8000-000000000001","kind":"test.nav-checks","ts":1})" << "\n";
  {
    ShellProcess p(HV_BRIDGE_SHELL_EXE, {}, shell_env(tmp.path()));
    ASSERT_EQ(p.ended(60s), 0) << read_file(data / "logs" / "shell.log");
  }
  EXPECT_FALSE(fs::exists(marker));

  std::vector<std::string> nav, refused;
  for (const auto& m : log_messages(data)) {
    if (m.rfind("[ui] nav-check ", 0) == 0) nav.push_back(m.substr(15));
    if (m.rfind("refused a navigation", 0) == 0) refused.push_back(m);
  }
  ASSERT_EQ(nav.size(), 7u) << read_file(data / "logs" / "shell.log");
  EXPECT_EQ(nav[0], "take test.nav-checks,launcher.start install=36");
  EXPECT_EQ(nav[1], "alive after reload");
  EXPECT_EQ(nav[2], "alive after remote");
  EXPECT_EQ(nav[3], "alive after fragment #moved");
  ASSERT_EQ(nav[4].rfind("add null ", 0), 0u) << nav[4];
  EXPECT_EQ(nav[5], "add-short no id");
  EXPECT_EQ(nav[6], "quit");
  EXPECT_EQ(refused, (std::vector<std::string>{"refused a navigation of the main window: hvapp://localhost/index.html",
                                               "refused a navigation of the main window: https://example.invalid/"}));
  const std::string page_id = nav[4].substr(9);
  EXPECT_EQ(read_file(data / "telemetry" / "blobs" / (page_id + ".gz")), "hi");
  EXPECT_TRUE(events_of(data, "test.nav-checks").empty());  // acknowledged by the page
  EXPECT_EQ(events_of(data, "page.check").size(), 1u);

  ShellProcess again(HV_SHELL_EXE, {}, shell_env(tmp.path()));
  ASSERT_TRUE(wait_for_text(marker, marker_prefix(again.pid()), 20s));
  ASSERT_TRUE(wait_for_events(data, "launcher.start", 2));
  EXPECT_TRUE(events_of(data, "launcher.unclean").empty());
}
