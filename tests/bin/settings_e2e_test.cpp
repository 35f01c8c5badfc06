// The settings screen in the real shell with the stand-in core, driven from the keyboard as a
// player would: a kept sign-in, the way to the settings, the language switched to English and
// back without a reload, and the clients folder changed with its clients moved on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "harness.hpp"

using namespace hvtest;
using namespace std::chrono_literals;

namespace {

std::size_t count_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
  return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

class SettingsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    auto java = on_path("java");
    if (!java) GTEST_SKIP() << "no java on PATH";
    if (!on_path("xdotool")) GTEST_SKIP() << "no xdotool on PATH";
    ASSERT_TRUE(fs::exists(standin_jar())) << standin_jar() << " is missing: build the standin-core target";
    fs::create_directories(target_);
    auto env = standin_shell_env(tmp_.path(), record_, "signed-in");
    shell_.emplace(HV_SHELL_EXE, std::vector<std::string>{}, env);
  }

  void TearDown() override {
    if (shell_ && shell_->running()) shell_->kill();
  }

  std::string log() { return read_file(data_ / "logs" / "shell.log"); }
  // "settings.json" without its white space.
  std::string settings() {
    std::string text = read_file(data_ / "settings.json");
    std::erase_if(text, [](char c) { return c == ' ' || c == '\n' || c == '\t'; });
    return text;
  }
  bool logged(const std::string& prefix) { return count_prefix(log_messages(data_), prefix) > 0; }

  void keys(const std::vector<std::string>& list) {
    std::vector<std::string> args{"key", "--delay", "150"};
    args.insert(args.end(), list.begin(), list.end());
    auto r = xdo(args);
    ASSERT_EQ(r.code, 0) << r.err;
  }

  // Focuses the shell's main window (titled "HALVOREN"; GTK's small leader window has the same
  // title and cannot take the focus).
  // Focuses a shown window of the shell other than the main one (the folder chooser).
  bool focus_chooser() {
    auto found = xdo({"search", "--onlyvisible", "--pid", std::to_string(shell_->pid()), "--name", "."});
    std::istringstream ids(found.out);
    for (std::string id; ids >> id;) {
      auto name = xdo({"getwindowname", id});
      if (name.code == 0 && name.out != "HALVOREN\n" && xdo({"windowfocus", "--sync", id}).code == 0) return true;
    }
    return false;
  }

  bool focus_window() {
    auto found = xdo({"search", "--all", "--pid", std::to_string(shell_->pid()), "--name", "^HALVOREN$"});
    std::istringstream ids(found.out);
    for (std::string id; ids >> id;)
      if (xdo({"windowfocus", "--sync", id}).code == 0) return true;
    return false;
  }

  TempDir tmp_;
  const fs::path data_ = tmp_.path() / "data";
  const fs::path record_ = tmp_.path() / "core-record.txt";
  const fs::path target_ = tmp_.path() / "games";
  std::optional<ShellProcess> shell_;
};

}  // namespace

TEST_F(SettingsEndToEnd, SwitchesTheLanguageAndMovesTheClientsFolder) {
  // The kept sign-in is complete once the page asked for the console permission.
  ASSERT_TRUE(eventually([&] { return read_file(record_).find(R"("m":"perm")") != std::string::npos; }, 90s))
      << log() << read_file(record_);
  const fs::path demo_client = data_ / "updates" / "server1" / "version.txt";
  ASSERT_TRUE(fs::exists(demo_client)) << read_file(record_);
  // The sign-in ends with the entrance home, which would take the walk below back home: the keys
  // wait for it to be over.
  ASSERT_TRUE(eventually([&] { return logged("[ui] intro from "); }, 60s)) << log();
  // The window may be found before it is shown: focusing it is tried until it works.
  ASSERT_TRUE(eventually([&] { return focus_window(); }, 30s)) << log();
  std::this_thread::sleep_for(1s);

  // Help, then the account button; the account screen brings the navigation, whose next tab
  // (E) is the settings.
  keys({"Tab", "Tab", "Return"});
  ASSERT_TRUE(eventually([&] { return logged("[ui] screen account"); }, 20s)) << log();
  std::this_thread::sleep_for(1s);
  // The keys move between screens only once the entrance after the kept sign-in is over: press
  // again until the settings come.
  ASSERT_TRUE(eventually(
      [&] {
        keys({"e"});
        return eventually([&] { return logged("[ui] screen settings"); }, 2s);
      },
      30s))
      << log();
  std::this_thread::sleep_for(1s);

  // The key left the focus on the settings tab of the navigation. From there: help, the account,
  // minimise, maximise, close, the "general" section, then the language choice, where the arrows
  // pick English and Russian again.
  keys({"Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Right"});
  ASSERT_TRUE(eventually([&] { return settings().find(R"("locale":"en")") != std::string::npos; }, 20s))
      << settings() << log();
  keys({"Left"});
  ASSERT_TRUE(eventually([&] { return settings().find(R"("locale":"ru")") != std::string::npos; }, 20s))
      << settings() << log();
  // No reload: the page booted once.
  const auto lines = log_messages(data_);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "[ui] boot: start"), 1) << log();

  // Back to the section list, down to "folder", then "change" (after "open").
  keys({"shift+Tab", "Down", "Down", "Down", "Tab", "Tab", "Return"});
  ASSERT_TRUE(eventually([&] { return focus_chooser(); }, 20s)) << log();
  std::this_thread::sleep_for(1s);
  // The folder chooser: a typed "/" opens its location field. Keys typed while the field opens
  // can be lost, so the rest of the path follows once it is up; Enter chooses the folder.
  auto slash = xdo({"type", "/"});
  ASSERT_EQ(slash.code, 0) << slash.err;
  std::this_thread::sleep_for(1s);
  auto typed = xdo({"type", "--delay", "30", target_.string().substr(1) + "/"});
  ASSERT_EQ(typed.code, 0) << typed.err;
  std::this_thread::sleep_for(1s);
  keys({"Return"});
  ASSERT_TRUE(eventually([&] { return read_file(record_).find(R"("m":"storage.check")") != std::string::npos; }, 20s))
      << log() << read_file(record_);
  // A lost key would send the move elsewhere.
  ASSERT_NE(read_file(record_).find(R"("path":")" + target_.string() + "\""), std::string::npos) << read_file(record_);
  // The chooser is gone; the main window takes the keys again once its dialog is up.
  std::this_thread::sleep_for(1500ms);
  ASSERT_TRUE(eventually([&] { return focus_window(); }, 20s)) << log();
  std::this_thread::sleep_for(1s);
  // The move question: cancel is focused; OK (move) is two further.
  keys({"Tab", "Tab", "Return"});

  const fs::path moved = target_ / "server1" / "version.txt";
  ASSERT_TRUE(eventually([&] { return fs::exists(moved); }, 30s)) << log() << read_file(record_);
  EXPECT_FALSE(fs::exists(demo_client));
  EXPECT_NE(read_file(record_).find(R"("move":true)"), std::string::npos) << read_file(record_);
  ASSERT_TRUE(eventually([&] { return settings().find(R"("updatesDir":")" + target_.string() + "\"") != std::string::npos; }))
      << settings();
  // The core restarts for the new folder and is told it again, unmoved.
  ASSERT_TRUE(eventually([&] { return count_prefix(log_messages(data_), "core connected: ") >= 2; }, 60s)) << log();
  ASSERT_TRUE(eventually([&] { return read_file(record_).find(R"("move":false)") != std::string::npos; }, 30s))
      << read_file(record_);
  EXPECT_TRUE(fs::exists(moved));
}
