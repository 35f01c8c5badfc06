// The ends of the shell's life seen from outside: closing the window or quitting ends the
// process whatever still waits, and an exit asked for from another thread runs its exit event
// on the main thread.
#include <gtest/gtest.h>

#include <fstream>

#include "harness.hpp"

using namespace hvtest;
using namespace std::chrono_literals;

namespace {

// A shell of the bridge page whose exit checks run in the given mode.
struct ExitCheckShell {
  explicit ExitCheckShell(const std::string& mode) {
    fs::create_directories(data);
    std::ofstream(data / "settings.json") << R"({"exitCheck":")" << mode << R"("})";
    shell.emplace(HV_BRIDGE_SHELL_EXE, std::vector<std::string>{}, shell_env(tmp.path()));
  }
  fs::path log() const { return data / "logs" / "shell.log"; }
  fs::path marker() const { return data / "telemetry" / "running"; }
  std::vector<std::string> checks() const {
    std::vector<std::string> out;
    for (const auto& m : log_messages(data))
      if (m.rfind("[ui] exit-check ", 0) == 0) out.push_back(m.substr(16));
    return out;
  }

  TempDir tmp;
  fs::path data = tmp.path() / "data";
  std::optional<ShellProcess> shell;
};

// Runs a tool to its end and tells how it ended.
Exit run_tool(const std::string& exe, const std::vector<std::string>& args) {
  ShellProcess tool(exe, args, {});
  return tool.ended(10s);
}

}  // namespace

// Five file dialogs wait in their tasks: shortcut_create still answers, and app_quit ends the
// process at once with code 0 and without a run marker, although the dialogs never answer.
TEST(Exit, DialogsWaitingLeaveRoomForOtherTasksAndQuitEndsAll) {
  auto xdotool = on_path("xdotool");
  ASSERT_TRUE(xdotool) << "xdotool is needed (scripts/install-deps.sh installs it)";
  ExitCheckShell s("dialogs");
  ASSERT_TRUE(wait_for_text(s.log(), "[ui] exit-check shortcut", 40s)) << read_file(s.log());
  // The dialogs are on screen: each is a window of this process titled after its call.
  const std::string pid = std::to_string(s.shell->pid());
  EXPECT_EQ(run_tool(xdotool->string(), {"search", "--sync", "--all", "--pid", pid, "--name", "^exit-check dialog 5$"}), 0);
  std::ofstream(s.data / "settings.json") << R"({"exitCheck":"dialogs","exitQuit":true})";

  EXPECT_EQ(s.shell->ended(5s), 0) << "after app_quit\n" << read_file(s.log());
  EXPECT_EQ(s.checks(), std::vector<std::string>{"shortcut null"}) << read_file(s.log());
  EXPECT_FALSE(fs::exists(s.marker()));
}

// Closing the window the way a window manager does, while five tasks still wait: the process
// ends at once with code 0 and without a run marker, however long the tasks would still take.
TEST(Exit, ClosingTheWindowEndsTheProcessWhileTasksWait) {
  auto xdotool = on_path("xdotool");
  ASSERT_TRUE(xdotool) << "xdotool is needed (scripts/install-deps.sh installs it)";
  ExitCheckShell s("waiting");
  ASSERT_TRUE(wait_for_text(s.log(), "[ui] exit-check shortcut", 40s)) << read_file(s.log());
  EXPECT_EQ(s.checks(), std::vector<std::string>{"shortcut null"}) << read_file(s.log());
  ASSERT_TRUE(fs::exists(s.marker()));

  ShellProcess search(xdotool->string(), {"search", "--all", "--pid", std::to_string(s.shell->pid()), "--name", "^HALVOREN$"}, {});
  auto found = search.result(10s);
  ASSERT_EQ(found.code, 0);
  std::string window = found.out.substr(0, found.out.find('\n'));
  ASSERT_EQ(run_tool(HV_WM_CLOSE_EXE, {window}), 0);

  EXPECT_EQ(s.shell->ended(2s), 0) << "after its window closed\n" << read_file(s.log());
  EXPECT_FALSE(fs::exists(s.marker()));
}

// A task that asks for the exit from its worker thread: the exit event runs on the main
// thread, the run marker goes and the process ends with code 0.
TEST(Exit, ExitFromAnotherThreadRunsTheExitEventOnTheMainThread) {
  ExitCheckShell s("thread");
  auto r = s.shell->result(40s);
  ASSERT_EQ(r.code, 0) << read_file(s.log());
  EXPECT_NE(r.err.find("exit event on the main thread\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("exit event on another thread"), std::string::npos) << r.err;
  EXPECT_EQ(s.checks(), std::vector<std::string>{"exit from a worker"});
  EXPECT_FALSE(fs::exists(s.marker()));
}
