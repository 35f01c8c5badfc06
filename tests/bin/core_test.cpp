// The real shell boots the stand-in core with the machine's java, and the page speaks to it
// through the link. Observed from outside: the shell log, "core.log" and the stand-in's record.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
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
