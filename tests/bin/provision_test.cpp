// A machine with no Java and no Launcher.jar: the shell takes both from a signed loopback channel
// (served by hv-channel), places them in its data folder and starts the core, which connects.
// The next start finds both at once and asks the channel for nothing. Observed from outside: the
// page's events (through the bridge page's core checks), the shell log, the data folder and the
// server's request log.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "../unit/support/tar_writer.hpp"
#include "harness.hpp"

using namespace hvtest;
using namespace std::chrono_literals;

namespace {

RunResult run_tool(const std::vector<std::string>& args) {
  ShellProcess p(channel_tool().string(), args, {});
  return p.result(20s);
}

// The lines the core checks logged for one event, payloads only, in order, from line `from` on.
std::vector<std::string> ui_events(const std::vector<std::string>& lines, const std::string& event,
                                   std::size_t from = 0) {
  const std::string prefix = "[ui] core-check " + event + " ";
  std::vector<std::string> out;
  for (std::size_t i = from; i < lines.size(); ++i)
    if (lines[i].rfind(prefix, 0) == 0) out.push_back(lines[i].substr(prefix.size()));
  return out;
}

std::size_t count(const std::vector<std::string>& lines, const std::string& line, std::size_t from = 0) {
  std::size_t n = 0;
  for (std::size_t i = from; i < lines.size(); ++i) n += lines[i] == line;
  return n;
}

}  // namespace

TEST(Provision, AMachineWithoutJavaOrJarGetsBothFromTheChannel) {
  auto java = on_path("java");
  if (!java) GTEST_SKIP() << "no java on PATH";
  ASSERT_TRUE(fs::exists(standin_jar())) << standin_jar() << " is missing: build the standin-core target";

  TempDir tmp;
  // The channel: a small runtime whose java hands over to the machine's, and the stand-in core.
  const fs::path ch = tmp.path() / "ch";
  fs::create_directories(ch / "java");
  hv::test::write_targz(ch / "java" / "jre-21.tar.gz",
                        {hv::test::tar_dir("jdk-21.0.2/"),
                         hv::test::tar_file("jdk-21.0.2/release", "JAVA_VERSION=\"21.0.2\"\nOS_ARCH=\"x86_64\"\n"),
                         hv::test::tar_file("jdk-21.0.2/bin/java", "#!/bin/sh\nexec '" + java->string() + "' \"$@\"\n",
                                            0755)});
  fs::copy_file(standin_jar(), ch / "Launcher.jar");
  auto made = run_tool({"manifest", ch.string(), "--java", "java/jre-21.tar.gz", "--java-version", "21.0.2",
                        "--java-min-major", "21", "--launcher", "Launcher.jar", "--issued", "provision-test"});
  ASSERT_EQ(made.code, 0) << made.err;
  auto signed_ = run_tool({"sign", HV_TEST_CHANNEL_SECRET_KEY, (ch / "manifest.json").string()});
  ASSERT_EQ(signed_.code, 0) << signed_.err;
  const fs::path requests = tmp.path() / "requests.log";
  ShellProcess server(channel_tool().string(),
                      {"serve", ch.string(), "--port-file", (tmp.path() / "port").string(), "--log", requests.string()},
                      {});
  ASSERT_TRUE(wait_for_text(tmp.path() / "port", "\n", 10s)) << "the server wrote no port file";
  const int port = std::stoi(read_file(tmp.path() / "port"));

  // The machine: no HV_JAVA, JAVA_HOME, HV_LAUNCHER_JAR or test address; empty home and APPDATA.
  const fs::path data = tmp.path() / "data";
  fs::create_directories(data / "logs");
  fs::create_directories(tmp.path() / "home");
  fs::create_directories(tmp.path() / "appdata");
  auto env = shell_env(tmp.path());
  env["HV_CHANNEL_URL"] = "http://127.0.0.1:" + std::to_string(port) + "/manifest.json";
  env["HOME"] = (tmp.path() / "home").string();
  env["APPDATA"] = (tmp.path() / "appdata").string();
  for (const char* unset : {"HV_JAVA", "JAVA_HOME", "HV_LAUNCHER_JAR", "HV_LAUNCHER_URL"}) env[unset] = "\x01";
  env["HV_STANDIN_SCENARIO"] = "normal";

  const fs::path log = data / "logs" / "shell.log";
  const fs::path jre_java = data / "jre" / "bin" / "java";
  const fs::path jar = data / "Launcher.jar";
  {
    std::ofstream(data / "logs" / "core.log", std::ios::app) << "core-check: boot\n";
    ShellProcess shell(HV_TEST_CHANNEL_SHELL_EXE, {}, env);
    ASSERT_TRUE(wait_for_text(log, "[ui] core-check backend-exited 0", 120s)) << read_file(log);
  }
  auto lines = log_messages(data);
  const std::string all = read_file(log);
  EXPECT_EQ(ui_events(lines, "shell-status"),
            (std::vector<std::string>{R"({"key":"boot.checkUpdate"})", R"({"key":"boot.findJava"})",
                                      R"({"key":"boot.downloadJava","params":{"version":"21.0.2"}})",
                                      R"({"key":"boot.unpackJava"})", R"({"key":"boot.downloadLauncher"})",
                                      R"({"key":"boot.startCore"})"}))
      << all;
  EXPECT_TRUE(ui_events(lines, "shell-error").empty()) << all;
  EXPECT_EQ(ui_events(lines, "core-connected").size(), 1u) << all;
  for (const std::string& line :
       {std::string("channel: shell -, Java 21.0.2"), std::string("downloading Java 21.0.2"),
        "Java: " + jre_java.string() + " (downloaded now from the channel)",
        std::string("Launcher.jar: snapshot from the channel (first start)"),
        "starting core: " + jre_java.string() + " -jar " + jar.string()})
    EXPECT_EQ(count(lines, line), 1u) << line << "\n" << all;

  // What is left in the data folder: the runtime, executable, and the marked jar; no staging.
  struct stat st{};
  ASSERT_EQ(::stat(jre_java.c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  EXPECT_TRUE(read_file(jar) == read_file(standin_jar()));
  EXPECT_EQ(read_file(data / "launcher.json"), R"({"source":"channel"})");
  for (const auto& entry : fs::directory_iterator(data)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name.rfind("jre.unpack-", 0) != 0 && name.rfind("jre.old-", 0) != 0) << name;
  }
  EXPECT_TRUE(!fs::exists(data / "downloads") || fs::is_empty(data / "downloads"));
  const std::string served = read_file(requests);
  for (const char* target : {"GET /manifest.json ", "GET /manifest.json.sig ", "GET /java/jre-21.tar.gz ",
                             "GET /Launcher.jar "})
    EXPECT_NE(served.find(target), std::string::npos) << target << "\n" << served;

  // The next start finds both at once and asks the channel for the manifest only.
  const std::size_t first_run = lines.size();
  {
    std::ofstream(data / "logs" / "core.log", std::ios::app) << "core-check: boot\n";
    ShellProcess shell(HV_TEST_CHANNEL_SHELL_EXE, {}, env);
    for (auto deadline = deadline_in(120s);
         std::chrono::steady_clock::now() < deadline &&
         ui_events(log_messages(data), "backend-exited", first_run).empty();)
      std::this_thread::sleep_for(100ms);
  }
  lines = log_messages(data);
  EXPECT_EQ(ui_events(lines, "backend-exited", first_run), std::vector<std::string>{"0"}) << read_file(log);
  EXPECT_EQ(ui_events(lines, "shell-status", first_run),
            (std::vector<std::string>{R"({"key":"boot.checkUpdate"})", R"({"key":"boot.findJava"})",
                                      R"({"key":"boot.startCore"})"}));
  EXPECT_EQ(count(lines, "Java: " + jre_java.string() + " (downloaded earlier by the shell, Java 21)", first_run), 1u);
  EXPECT_EQ(count(lines, "Launcher.jar: the one in the data dir (Gravit keeps it current)", first_run), 1u);
  const std::string again = read_file(requests).substr(served.size());
  EXPECT_NE(again.find("GET /manifest.json "), std::string::npos) << again;
  for (const char* target : {"GET /java/", "GET /Launcher.jar "})
    EXPECT_EQ(again.find(target), std::string::npos) << target << "\n" << again;
}
