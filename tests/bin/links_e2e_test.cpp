// Links and offers in the real shell with its real page and the stand-in core, seen as a player
// would: a second start with a play link brings the running launcher forward with the play
// question, and confirming it starts the demo game; an interface package published to the channel
// is offered, switched in once the window is minimised, and the page comes back on it. Needs
// java, xdotool and (for the switch) openbox and xprop besides the display.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

#include "harness.hpp"

using namespace hvtest;
using namespace std::chrono_literals;

namespace {

RunResult run_tool(const std::string& exe, const std::vector<std::string>& args) {
  ShellProcess p(exe, args, {});
  return p.result(60s);
}

// The shell's main window ("HALVOREN"; GTK's small leader window has the same title but is never
// shown), once shown; empty when there is none.
std::string shown_window(int pid) {
  auto found = xdo({"search", "--onlyvisible", "--pid", std::to_string(pid), "--name", "^HALVOREN$"});
  std::istringstream ids(found.out);
  std::string id;
  return found.code == 0 && (ids >> id) ? id : std::string();
}

bool iconic(const std::string& id) {
  auto exe = on_path("xprop");
  if (!exe) return false;
  const auto state = run_tool(exe->string(), {"-id", id, "WM_STATE"}).out;
  return state.find("window state: Iconic") != std::string::npos;
}

// One player's machine: the shell with the stand-in core, signed in at once.
class LinksEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    auto java = on_path("java");
    if (!java) GTEST_SKIP() << "no java on PATH";
    if (!on_path("xdotool")) GTEST_SKIP() << "no xdotool on PATH";
    ASSERT_TRUE(fs::exists(standin_jar())) << standin_jar() << " is missing: build the standin-core target";
    env_ = shell_env(tmp_.path());
    env_["HV_JAVA"] = java->string();
    env_["HV_LAUNCHER_JAR"] = standin_jar().string();
    env_["HV_STANDIN_RECORD"] = record_.string();
    env_["HV_STANDIN_SCENARIO"] = "signed-in";
    env_["HV_CHANNEL_URL"] = "http://127.0.0.1:1/manifest.json";
  }

  void TearDown() override {
    if (shell_ && shell_->running()) shell_->kill();
    if (wm_ && wm_->running()) {
      ::kill(wm_->pid(), SIGTERM);
      (void)wm_->wait(10s);
    }
  }

  std::string log() { return read_file(data_ / "logs" / "shell.log"); }
  bool logged(const std::string& line) { return has_line(data_, line); }
  bool has_prefix(const std::string& prefix) {
    for (const auto& m : log_messages(data_))
      if (m.starts_with(prefix)) return true;
    return false;
  }

  // A window manager, so that minimising is something the shell can see, and a channel that
  // offers this very page as the interface "9.1.0", served on loopback; the shell is pointed at it.
  void publish_this_page(std::optional<ShellProcess>& server) {
    const fs::path page = HV_WEB_DIST_DIR;
    if (!fs::exists(page / "index.html")) GTEST_SKIP() << "the real page was not built";
    for (const char* tool : {"openbox", "xprop"}) ASSERT_TRUE(on_path(tool)) << tool << " is missing";
    wm_.emplace(on_path("openbox")->string(), std::vector<std::string>{"--sm-disable"},
                std::map<std::string, std::string>{{"HOME", (tmp_.path() / "wm-home").string()},
                                                   {"XDG_CONFIG_HOME", (tmp_.path() / "wm-config").string()},
                                                   {"XDG_CACHE_HOME", (tmp_.path() / "wm-cache").string()}});
    const fs::path ch = tmp_.path() / "channel";
    fs::create_directories(ch);
    auto published = run_tool(channel_tool().string(), {"publish", ch.string(), "--key", HV_TEST_CHANNEL_SECRET_KEY,
                                                        "--ui-dir", page.string(), "--ui-version", "9.1.0"});
    ASSERT_EQ(published.code, 0) << published.err;
    server.emplace(channel_tool().string(), std::vector<std::string>{"serve", ch.string(), "--port-file", (tmp_.path() / "port").string()},
                   std::map<std::string, std::string>{});
    ASSERT_TRUE(wait_for_text(tmp_.path() / "port", "\n", 20s)) << "the channel server wrote no port file";
    env_["HV_CHANNEL_URL"] = "http://127.0.0.1:" + std::to_string(std::stoi(read_file(tmp_.path() / "port"))) +
                             "/manifest.json";
  }
  bool core_got(const std::string& method) {
    return read_file(record_).find(R"("m":")" + method + "\"") != std::string::npos;
  }
  // The kept sign-in is complete once the page asked for the console permission.
  bool signed_in() { return core_got("perm"); }

  TempDir tmp_;
  const fs::path data_ = tmp_.path() / "data";
  const fs::path record_ = tmp_.path() / "core-record.txt";
  std::map<std::string, std::string> env_;
  std::optional<ShellProcess> wm_;
  std::optional<ShellProcess> shell_;
};

}  // namespace

TEST_F(LinksEndToEnd, ASecondStartWithAPlayLinkAsksAndStartsTheGame) {
  shell_.emplace(HV_SHELL_EXE, std::vector<std::string>{}, env_);
  ASSERT_TRUE(eventually([&] { return signed_in(); }, 120s)) << log() << read_file(record_);
  ASSERT_TRUE(eventually([&] { return !shown_window(shell_->pid()).empty(); }, 30s)) << log();
  // The entrance after the kept sign-in is over before the link comes.
  std::this_thread::sleep_for(3s);
  ASSERT_FALSE(core_got("play"));

  // The demo server "Ванильное выживание" by its folder name, the link in capitals (its scheme
  // too, which the shell and the page both take in any case) and with a slash.
  ShellProcess second(HV_SHELL_EXE, {"HALVOREN://PLAY/Survival/"}, env_);
  EXPECT_EQ(second.ended(30s), 0);
  ASSERT_TRUE(eventually([&] { return logged("[ui] link play survival asks"); }, 30s)) << log();
  EXPECT_TRUE(logged("link handed to the open launcher")) << log();
  const std::string id = shown_window(shell_->pid());
  ASSERT_FALSE(id.empty()) << "the launcher did not come forward\n" << log();

  // The question's focus starts on "cancel"; the next button plays.
  ASSERT_TRUE(eventually([&] { return xdo({"windowfocus", "--sync", id}).code == 0; }, 20s));
  // The question's dialog is loaded when it is first asked: on a busy machine it can take more
  // than a second to stand, and keys pressed before it go to the home screen.
  std::this_thread::sleep_for(3s);
  ASSERT_FALSE(core_got("play")) << "played before the player agreed";
  auto pressed = xdo({"key", "--delay", "200", "Tab", "Return"});
  ASSERT_EQ(pressed.code, 0) << pressed.err;
  ASSERT_TRUE(eventually([&] { return core_got("play"); }, 30s)) << log() << read_file(record_);
  EXPECT_NE(read_file(record_).find("3f0c1a52-6a0e-4c41-9d7e-1b1f6c2d0a01"), std::string::npos) << read_file(record_);
}

TEST_F(LinksEndToEnd, APublishedInterfaceIsSwitchedInWhileMinimised) {
  std::optional<ShellProcess> server;
  publish_this_page(server);
  if (IsSkipped() || HasFatalFailure()) return;
  shell_.emplace(HV_E2E_SHELL_EXE, std::vector<std::string>{}, env_);
  ASSERT_TRUE(eventually([&] { return signed_in(); }, 120s)) << log() << read_file(record_);
  // Shown to the player: offered, not switched.
  ASSERT_TRUE(eventually([&] { return logged("[ui] interface 9.1.0 offered"); }, 90s)) << log();
  std::this_thread::sleep_for(6s);
  EXPECT_TRUE(logged("window ready (interface built into the exe)")) << log();
  ASSERT_FALSE(logged("window ready (interface 9.1.0)")) << "switched in front of the player\n" << log();

  const std::string id = shown_window(shell_->pid());
  ASSERT_FALSE(id.empty()) << log();
  auto minimised = xdo({"windowminimize", "--sync", id});
  ASSERT_EQ(minimised.code, 0) << minimised.err;
  ASSERT_TRUE(eventually([&] { return iconic(id); }, 15s));
  ASSERT_TRUE(eventually([&] { return logged("window ready (interface 9.1.0)"); }, 60s)) << log();
  EXPECT_TRUE(logged("interface 9.1.0 applied without a restart (was built into the exe)")) << log();
  // The reloaded page knows it was switched in and comes back on the screen it was handed.
  EXPECT_TRUE(logged("[ui] page after an interface switch")) << log();
  auto home_after_switch = [&] {
    const auto lines = log_messages(data_);
    auto ready = std::find(lines.begin(), lines.end(), "window ready (interface 9.1.0)");
    return ready != lines.end() && std::find(ready, lines.end(), "[ui] screen home") != lines.end();
  };
  EXPECT_TRUE(eventually(home_after_switch, 60s)) << log();
  for (const auto& line : log_messages(data_)) EXPECT_EQ(line.find("marked bad"), std::string::npos) << line;
  server->kill();
}

TEST_F(LinksEndToEnd, AnInterfaceSwitchedInOnTheSettingsComesBackOnTheSettings) {
  std::optional<ShellProcess> server;
  publish_this_page(server);
  if (IsSkipped() || HasFatalFailure()) return;
  shell_.emplace(HV_E2E_SHELL_EXE, std::vector<std::string>{}, env_);
  ASSERT_TRUE(eventually([&] { return signed_in(); }, 120s)) << log() << read_file(record_);
  ASSERT_TRUE(eventually([&] { return logged("[ui] interface 9.1.0 offered"); }, 90s)) << log();
  // The entrance after the kept sign-in would take the walk below back home: it is over first.
  ASSERT_TRUE(eventually([&] { return has_prefix("[ui] intro from "); }, 60s)) << log();
  std::string id;
  ASSERT_TRUE(eventually([&] { return !(id = shown_window(shell_->pid())).empty() && xdo({"windowfocus", "--sync", id}).code == 0; }, 30s));
  std::this_thread::sleep_for(1s);

  // From the keyboard: help, then the account button; on the account screen the navigation's
  // next tab (E) is the settings, which the keys reach once the entrance is over.
  ASSERT_EQ(xdo({"key", "--delay", "150", "Tab", "Tab", "Return"}).code, 0);
  ASSERT_TRUE(eventually([&] { return logged("[ui] screen account"); }, 20s)) << log();
  ASSERT_TRUE(eventually([&] { return xdo({"key", "e"}).code == 0 && eventually([&] { return logged("[ui] screen settings"); }, 2s); }, 30s))
      << log();
  ASSERT_FALSE(logged("window ready (interface 9.1.0)")) << "switched in front of the player\n" << log();

  // Minimised, the launcher is idle on the settings: the package is switched in, and the page
  // comes back signed in on the settings, without passing through home.
  ASSERT_EQ(xdo({"windowminimize", "--sync", id}).code, 0);
  ASSERT_TRUE(eventually([&] { return logged("window ready (interface 9.1.0)"); }, 60s)) << log();
  auto after_switch = [&] {
    const auto lines = log_messages(data_);
    auto ready = std::find(lines.begin(), lines.end(), "window ready (interface 9.1.0)");
    return std::vector<std::string>(ready, lines.end());
  };
  auto screens_after = [&] {
    std::vector<std::string> out;
    for (const auto& l : after_switch())
      if (l.starts_with("[ui] screen ")) out.push_back(l);
    return out;
  };
  ASSERT_TRUE(eventually([&] { return !screens_after().empty(); }, 60s)) << log();
  EXPECT_EQ(screens_after(), std::vector<std::string>{"[ui] screen settings"}) << log();
  EXPECT_TRUE(logged("[ui] page after an interface switch")) << log();

  // Brought back, the player sees the settings.
  ASSERT_EQ(xdo({"windowactivate", "--sync", id}).code, 0);
  std::this_thread::sleep_for(2s);
  const fs::path shots = tmp_.path() / "shots";
  fs::create_directories(shots);
  auto shot = run_on_path("import", {"-window", id, (shots / "settings-after-switch.png").string()});
  EXPECT_EQ(shot.code, 0) << shot.err;
  keep_shots(shots);
  EXPECT_EQ(screens_after(), std::vector<std::string>{"[ui] screen settings"}) << log();
  server->kill();
}
