// The real shell boots the stand-in core with the machine's java, and the page speaks to it
// through the link. Observed from outside: the shell log, "core.log" and the stand-in's record.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "harness.hpp"

using namespace hvtest;
using namespace std::chrono_literals;

namespace {

std::size_t count_lines(const std::vector<std::string>& lines, const std::string& prefix) {
  std::size_t n = 0;
  for (const auto& l : lines) n += l.rfind(prefix, 0) == 0;
  return n;
}

// A channel address on this machine where nothing listens: the boot's channel steps fail at once
// instead of looking up the built-in channel's host.

// The shell's log after the bridge page has booted the stand-in core in the given scenario and
// seen the core process end with `code`.
struct ScenarioRun {
  std::vector<std::string> lines;
  std::string log;
  std::string record;
};

std::optional<ScenarioRun> run_scenario(const std::string& scenario, int code,
                                        const std::map<std::string, std::string>& extra = {}) {
  auto java = on_path("java");
  if (!java) return std::nullopt;
  TempDir tmp;
  const fs::path data = tmp.path() / "data";
  const fs::path record = tmp.path() / "standin-record.txt";
  fs::create_directories(data / "logs");
  std::ofstream(data / "logs" / "core.log") << "core-check: boot\n";
  auto env = shell_env(tmp.path());
  env["HV_JAVA"] = java->string();
  env["HV_LAUNCHER_JAR"] = standin_jar().string();
  env["HV_STANDIN_RECORD"] = record.string();
  env["HV_STANDIN_SCENARIO"] = scenario;
  env["HV_CHANNEL_URL"] = kNoChannel;
  for (const auto& [k, v] : extra) env[k] = v;
  ShellProcess p(HV_BRIDGE_SHELL_EXE, {}, env);
  const fs::path log = data / "logs" / "shell.log";
  const bool ended = wait_for_text(log, "[ui] core-check backend-exited " + std::to_string(code), 90s);
  ScenarioRun run{log_messages(data), read_file(log), read_file(record)};
  EXPECT_TRUE(ended) << run.log;
  return run;
}

}  // namespace

TEST(Core, ThePageBootsTheStandInCoreAndTalksToIt) {
  auto java = on_path("java");
  if (!java) GTEST_SKIP() << "no java on PATH";
  const fs::path jar = standin_jar();
  ASSERT_TRUE(fs::exists(jar)) << jar << " is missing: build the standin-core target";

  TempDir tmp;
  const fs::path data = tmp.path() / "data";
  const fs::path record = tmp.path() / "standin-record.txt";
  fs::create_directories(data / "logs");
  std::ofstream(data / "logs" / "core.log") << "core-check: boot\n";

  auto env = shell_env(tmp.path());
  env["HV_JAVA"] = java->string();
  env["HV_LAUNCHER_JAR"] = jar.string();
  env["HV_STANDIN_RECORD"] = record.string();
  env["HV_STANDIN_SCENARIO"] = "normal";
  ShellProcess p(HV_BRIDGE_SHELL_EXE, {}, env);
  const fs::path log = data / "logs" / "shell.log";
  ASSERT_TRUE(wait_for_text(log, "[ui] core-check backend-exited 0", 90s)) << read_file(log);

  const auto lines = log_messages(data);
  auto has = [&](const std::string& line) {
    for (const auto& l : lines)
      if (l == line) return true;
    return false;
  };
  const std::string all = read_file(log);
  EXPECT_TRUE(has("[ui] core-check hello-before-boot null")) << all;
  EXPECT_TRUE(has("Java: " + java->string() + " (HV_JAVA)")) << all;
  EXPECT_TRUE(has("Launcher.jar: " + jar.string() + " (HV_LAUNCHER_JAR)")) << all;
  EXPECT_TRUE(has("starting core: " + java->string() + " -jar " + jar.string())) << all;
  EXPECT_EQ(count_lines(lines, "starting core: "), 1u) << all;
  EXPECT_TRUE(has("[ui] core-check shell-status {\"key\":\"boot.findJava\"}")) << all;
  EXPECT_TRUE(has("[ui] core-check shell-status {\"key\":\"boot.startCore\"}")) << all;

  // The hello without its token, in the log and to the page.
  ASSERT_EQ(count_lines(lines, "core connected: "), 1u) << all;
  for (const auto& l : lines) {
    if (l.rfind("core connected: ", 0) == 0) {
      EXPECT_NE(l.find("\"launcher\":\"5.7.0-standin\""), std::string::npos) << l;
      EXPECT_EQ(l.find("hello"), std::string::npos) << l;
    }
  }
  EXPECT_EQ(count_lines(lines, "[ui] core-check core-connected {\""), 1u) << all;

  // Requests went out through core_send and their answers came back as "core" events.
  EXPECT_EQ(count_lines(lines, "[ui] core-check core {\"id\":1,\"ok\":{\"config\":"), 1u) << all;
  EXPECT_TRUE(has("[ui] core-check core {\"err\":\"unknown method\",\"id\":2}")) << all;
  EXPECT_TRUE(has("[ui] core-check core {\"id\":3,\"ok\":null}")) << all;
  EXPECT_TRUE(has("[ui] core-check core {\"d\":{\"text\":\"standin core 1.0 ready\"},\"ev\":\"console\"}")) << all;

  // The core quit: the link ended first, then the process.
  EXPECT_TRUE(has("core disconnected")) << all;
  EXPECT_TRUE(has("[ui] core-check core-disconnected null")) << all;
  EXPECT_TRUE(has("core process exited: Some(0)")) << all;

  // What the stand-in saw and answered.
  const std::string seen = read_file(record);
  EXPECT_NE(seen.find("out {\"hello\":\"(token)\""), std::string::npos) << seen;
  EXPECT_NE(seen.find("in {\"id\":1,\"m\":\"init\",\"p\":{}}\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("in {\"id\":2,\"m\":\"no.such.method\",\"p\":{}}\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("out {\"id\":3,\"ok\":null}\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("exit 0\n"), std::string::npos) << seen;

  // The core's own output went to "core.log", after what was there.
  const std::string core_log = read_file(data / "logs" / "core.log");
  EXPECT_EQ(core_log.rfind("core-check: boot\nstandin core 1.0: scenario normal\n", 0), 0u) << core_log;
}

TEST(Core, ACoreThatExitsEarlyIsReportedWithItsCode) {
  auto java = on_path("java");
  if (!java) GTEST_SKIP() << "no java on PATH";
  const fs::path jar = standin_jar();
  ASSERT_TRUE(fs::exists(jar)) << jar << " is missing: build the standin-core target";

  TempDir tmp;
  const fs::path data = tmp.path() / "data";
  fs::create_directories(data / "logs");
  std::ofstream(data / "logs" / "core.log") << "core-check: boot\n";
  auto env = shell_env(tmp.path());
  env["HV_JAVA"] = java->string();
  env["HV_LAUNCHER_JAR"] = jar.string();
  env["HV_STANDIN_SCENARIO"] = "exit-early";
  env["HV_STANDIN_EXIT_CODE"] = "7";
  ShellProcess p(HV_BRIDGE_SHELL_EXE, {}, env);
  const fs::path log = data / "logs" / "shell.log";
  ASSERT_TRUE(wait_for_text(log, "[ui] core-check backend-exited 7", 90s)) << read_file(log);
  const auto lines = log_messages(data);
  EXPECT_EQ(count_lines(lines, "core process exited: Some(7)"), 1u) << read_file(log);
  EXPECT_EQ(count_lines(lines, "core connected: "), 0u);
  EXPECT_NE(read_file(data / "logs" / "core.log").find("giving up before the link"), std::string::npos);
}

// The stand-in core's scenarios need java and the stand-in's jar.
class CoreScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!on_path("java")) GTEST_SKIP() << "no java on PATH";
    ASSERT_TRUE(fs::exists(standin_jar())) << standin_jar() << " is missing: build the standin-core target";
  }
};

TEST_F(CoreScenario, ACoreWithTheWrongTokenIsTurnedAway) {
  auto run = run_scenario("bad-token", 3);
  ASSERT_TRUE(run);
  EXPECT_EQ(count_lines(run->lines, "rejected a connection without the token"), 1u) << run->log;
  EXPECT_EQ(count_lines(run->lines, "core connected: "), 0u) << run->log;
  EXPECT_EQ(count_lines(run->lines, "[ui] core-check core-connected "), 0u) << run->log;
  EXPECT_EQ(count_lines(run->lines, "core process exited: Some(3)"), 1u) << run->log;
  // The shell closed the socket; the stand-in saw the end of the stream.
  EXPECT_NE(run->record.find("\nclosed\n"), std::string::npos) << run->record;
}

TEST_F(CoreScenario, ACoreThatConnectsLateIsStillServed) {
  auto run = run_scenario("slow-hello", 0, {{"HV_STANDIN_DELAY_MS", "3000"}});
  ASSERT_TRUE(run);
  EXPECT_EQ(count_lines(run->lines, "core connected: "), 1u) << run->log;
  EXPECT_EQ(count_lines(run->lines, "rejected a connection"), 0u) << run->log;
  EXPECT_EQ(count_lines(run->lines, "[ui] core-check core {\"id\":3,\"ok\":null}"), 1u) << run->log;
  EXPECT_EQ(count_lines(run->lines, "core process exited: Some(0)"), 1u) << run->log;
}

TEST_F(CoreScenario, ACoreThatRestartsItsLinkIsTakenBack) {
  auto run = run_scenario("reconnect", 0);
  ASSERT_TRUE(run);
  // The first link announced its restart and went; the second took over and served the page.
  EXPECT_EQ(count_lines(run->lines, "event shutdown null"), 1u) << run->log;
  EXPECT_EQ(count_lines(run->lines, "core connected: "), 2u) << run->log;
  EXPECT_EQ(count_lines(run->lines, "core disconnected"), 2u) << run->log;
  EXPECT_EQ(count_lines(run->lines, "[ui] core-check core-connected "), 2u) << run->log;
  EXPECT_EQ(count_lines(run->lines, "[ui] core-check core-disconnected null"), 2u) << run->log;
  EXPECT_EQ(count_lines(run->lines, "[ui] core-check core {\"id\":3,\"ok\":null}"), 1u) << run->log;
  EXPECT_EQ(count_lines(run->lines, "core process exited: Some(0)"), 1u) << run->log;
  std::size_t connects = 0;
  for (std::size_t at = 0; (at = run->record.find("connected ", at)) != std::string::npos; ++at) ++connects;
  EXPECT_EQ(connects, 2u) << run->record;
}

TEST(Core, TheCoreInheritsOnlyItsStandardDescriptors) {
  TempDir tmp;
  const fs::path data = tmp.path() / "data";
  fs::create_directories(data / "logs");
  std::ofstream(data / "logs" / "core.log") << "core-check: boot\n";
  // A "java" that lists the descriptors it was started with into its output, "core.log". The
  // second shell lists the first from outside, so no descriptor of `ls` itself shows.
  const fs::path java = tmp.path() / "java";
  std::ofstream(java) << "#!/bin/sh\nexec /bin/sh -c 'ls /proc/$$/fd'\n";
  fs::permissions(java, fs::perms::owner_all);
  const fs::path jar = tmp.path() / "Launcher.jar";
  std::ofstream(jar) << "not run";

  // The shell is started holding a descriptor without close-on-exec, as one a library opened.
  const int leaked = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 0);
  ASSERT_EQ(::dup2(leaked, 90), 90);
  ::close(leaked);
  auto env = shell_env(tmp.path());
  env["HV_JAVA"] = java.string();
  env["HV_LAUNCHER_JAR"] = jar.string();
  env["HV_CHANNEL_URL"] = kNoChannel;
  ShellProcess p(HV_BRIDGE_SHELL_EXE, {}, env);
  ::close(90);
  const fs::path log = data / "logs" / "shell.log";
  ASSERT_TRUE(wait_for_text(log, "[ui] core-check backend-exited 0", 60s)) << read_file(log);
  EXPECT_TRUE(fs::exists("/proc/" + std::to_string(p.pid()) + "/fd/90")) << "the shell should hold it";
  EXPECT_EQ(read_file(data / "logs" / "core.log"), "core-check: boot\n0\n1\n2\n");
}
