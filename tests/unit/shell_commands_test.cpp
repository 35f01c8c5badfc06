// The shell frame's own commands, called through the command surface as the page calls them.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <mutex>

#include <fmt/format.h>

#include "channel/shell_update.hpp"
#include "core_test_support.hpp"
#include "platform/exe_path.hpp"
#include "shell/run_marker.hpp"
#include "desktop/shortcuts.hpp"
#include "fake_app.hpp"
#include "shell/commands.hpp"
#include "shell/shell_commands.hpp"
#include "shell/version.hpp"
#include "unit_tmp.hpp"

using namespace hv;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // A null value unsets the variable. The old value is copied because setenv may invalidate the
  // pointer from getenv; the name is kept as a pointer, so it must outlive this object.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  // A variable that was unset before is unset again, not left empty. Nested guards on one name
  // unwind correctly because they are destroyed in reverse order.
  ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A command surface over a bare Shell. The dispatcher is declared last, so it is destroyed first,
// while the registry, app and shell it uses still exist. Its lambda holds this, so a Surface must
// not be copied or moved.
struct Surface {
  Surface() {
    register_shell_commands(registry);
    shell->data_dir = tmp.path();
  }
  Result<json> call(const std::string& cmd, json args = json::object()) {
    auto reply = std::make_shared<CapturedReply>();
    dispatcher.dispatch(app, Invocation{cmd, std::move(args), reply});
    return reply->get();
  }
  UnitTmp tmp;
  ShellRef shell = std::make_shared<Shell>();
  CommandRegistry registry;
  FakeApp app;
  CommandDispatcher dispatcher{registry, [this] { return shell; }};
};

// Holds every file dialog open until the test answers them; from then on dialogs answer at once.
class HeldDialogsApp : public FakeApp {
 public:
  // The callback runs after the lock is released: the mutex is not recursive, so a callback that
  // came back to this app would otherwise deadlock.
  void file_dialog(FileDialogRequest, FileDialogDone done) override {
    {
      std::lock_guard lock(mu_);
      if (!released_) {
        held_.push_back(std::move(done));
        return;
      }
    }
    done(std::nullopt);
  }
  std::size_t held() {
    std::lock_guard lock(mu_);
    return held_.size();
  }
  // Setting the flag and taking the list under one lock leaves no gap: a dialog arriving meanwhile
  // is either in the swapped list or sees the flag and answers itself. A second call finds the
  // list empty and does nothing.
  void answer_all() {
    std::vector<FileDialogDone> all;
    {
      std::lock_guard lock(mu_);
      released_ = true;
      all.swap(held_);
    }
    for (auto& done : all) done(std::nullopt);
  }

 private:
  std::mutex mu_;
  std::vector<FileDialogDone> held_;
  bool released_ = false;
};

// With with_platform_file false the entry still names a version, but its only file is under
// another platform's key, so there is nothing to install here.
Manifest offering(const std::string& version, bool with_platform_file = true) {
  Manifest m;
  ShellEntry entry{version, {}};
  entry.files[with_platform_file ? std::string(kPlatformKey) : std::string("windows-x86_64")] =
      FileRef{"halvoren", std::string(64, 'a'), 10, {}};
  m.shell = entry;
  return m;
}

}  // namespace

TEST(ShellCommands, ShellInfoDescribesThisShell) {
  Surface s;
  // Clears a value inherited from the environment of the test run, which would otherwise show up
  // as updatedFrom.
  ScopedEnv from("HV_UPDATED_FROM", nullptr);
  auto info = s.call("shell_info");
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->dump(), json({{"dataDir", s.tmp.path().string()},
                                {"os", "linux"},
                                {"ui", nullptr},
                                {"updatedFrom", nullptr},
                                {"version", shell_version()}})
                              .dump());
  EXPECT_EQ(info->dump().find(R"({"dataDir":)"), 0u);  // keys in ascending order

  s.shell->ui_version.set("1.4.0");
  {
    ScopedEnv set("HV_UPDATED_FROM", "0.5.3.20");
    info = s.call("shell_info");
    EXPECT_EQ((*info)["ui"], "1.4.0");
    EXPECT_EQ((*info)["updatedFrom"], "0.5.3.20");
  }
  // The byte 0xff is never valid UTF-8 and could not be dumped as JSON text, so the variable must
  // count as absent.
  ScopedEnv bad("HV_UPDATED_FROM", "0.5\xff");
  EXPECT_EQ((*s.call("shell_info"))["updatedFrom"], nullptr);
}

TEST(ShellCommands, ShellPendingNamesANewerBuildOfTheHeldManifest) {
  ScopedEnv off("HV_NO_SELF_UPDATE", nullptr);
  Surface s;
  EXPECT_EQ(*s.call("shell_pending"), json(nullptr));  // nothing held yet
  s.shell->manifest.set(offering("0.5.5.1"));
  EXPECT_EQ(*s.call("shell_pending"), json("0.5.5.1"));
  // Destroyed before the guard at the top, so the variable goes back to unset first and then to
  // its value from before the test.
  ScopedEnv set("HV_NO_SELF_UPDATE", "1");
  EXPECT_EQ(*s.call("shell_pending"), json(nullptr));
}

TEST(ShellCommands, ShellPendingCases) {
  // The cases hold only while shell_version() is below this and not below 0.5.3; a version bump
  // past it makes "newer" fail.
  const std::string newer = "0.5.4.9999";
  struct Case {
    std::string name;
    std::optional<Manifest> manifest;
    std::string state;  // "update/state.json"; empty: none
    bool updates_off;
    json expected;
  } cases[] = {
      {"newer", offering(newer), "", false, newer},
      {"own version", offering(shell_version()), "", false, nullptr},
      {"older", offering("0.5.3"), "", false, nullptr},
      {"no file for this platform", offering(newer, false), "", false, nullptr},
      {"no shell entry", Manifest{}, "", false, nullptr},
      {"failed before", offering(newer), R"({"reason":"x","skip":")" + newer + R"("})", false, nullptr},
      {"another failed", offering(newer), R"({"skip":"0.5.4.9998"})", false, newer},
      {"state not an object", offering(newer), "[1]", false, newer},
      {"updates off", offering(newer), "", true, nullptr},
  };
  // The "skip" cases show an exact match: skipping 0.5.4.9999 hides that build, while skipping
  // 0.5.4.9998 still lets 0.5.4.9999 be offered. A state that is not an object counts as no skip.
  for (const auto& c : cases) {
    UnitTmp tmp;
    Shell shell;
    shell.data_dir = tmp.path();
    shell.manifest.set(c.manifest);
    if (!c.state.empty()) {
      fs::create_directories(tmp.path() / "update");
      std::ofstream(update_state_path(tmp.path())) << c.state;
    }
    // The lookup is passed in, so these cases do not depend on the real environment.
    auto env = [&](const char* name) -> std::optional<std::string> {
      if (c.updates_off && std::string_view(name) == "HV_NO_SELF_UPDATE") return "1";
      return std::nullopt;
    };
    auto pending = shell_pending(shell, env);
    EXPECT_EQ(pending ? json(*pending) : json(nullptr), c.expected) << c.name;
  }
}

// Asynchronous commands that wait (here five file dialogs nobody answers) leave room for the
// others: shortcut_create still answers at once.
TEST(ShellCommands, WaitingDialogsLeaveRoomForOtherTasks) {
  // Declared before the dispatcher so that it outlives the tasks that still call it.
  HeldDialogsApp app;
  CommandRegistry registry;
  register_shell_commands(registry);
  auto shell = std::make_shared<Shell>();
  CommandDispatcher dispatcher(registry, [&] { return shell; });
  // Being declared after the dispatcher, this is destroyed before it, so the dialogs are released
  // before that wait begins.
  struct AnswerAtEnd {  // the dispatcher's end waits for its tasks, even after a failed check
    HeldDialogsApp& app;
    ~AnswerAtEnd() { app.answer_all(); }
  } answer_at_end{app};
  std::vector<std::shared_ptr<CapturedReply>> picks;
  for (int i = 0; i < 5; ++i) {
    picks.push_back(std::make_shared<CapturedReply>());
    dispatcher.dispatch(app, Invocation{"pick_open", {{"title", "t"}, {"ext", "zip"}}, picks.back()});
  }
  // Polls for at most 500 × 10 ms = 5 s, since the dialogs open on other threads. All five must be
  // held before the next command proves anything.
  for (int i = 0; i < 500 && app.held() < 5; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(app.held(), 5u);

  auto shortcut = std::make_shared<CapturedReply>();
  // An unknown kind gets its answer from the command itself, without a shortcut being made.
  dispatcher.dispatch(app, Invocation{"shortcut_create", {{"kind", "nope"}}, shortcut});
  // The bounded wait turns a starved dispatcher into a failed check instead of a hanging test.
  auto answer = shortcut->wait(5s);
  ASSERT_TRUE(answer.has_value()) << "shortcut_create got no answer while five dialogs waited";
  EXPECT_EQ(answer->error(), kUnknownShortcut);

  app.answer_all();
  // A dialog closed without a choice is a success with null, not an error.
  for (auto& p : picks) EXPECT_EQ(*p->get(), json(nullptr));
}

namespace {

// Records what a restart was asked to start with, and fails it or not as the test says.
class RestartApp : public FakeApp {
 public:
  Status restart(const std::vector<std::string>& a, const std::vector<std::string>& env) override {
    args = a;
    env_removed = env;
    return answer;
  }
  // The quit ends the call here instead of the process.
  [[noreturn]] void exit(int code) override { throw std::runtime_error("exit " + std::to_string(code)); }
  // Left at its default it stands for success; a test sets a failure before the call.
  Status answer;
  std::vector<std::string> args, env_removed;
};

// Like Surface, but over a CoreShell, whose log and data folder the tests read afterwards.
struct FrameCalls {
  FrameCalls() { register_shell_commands(registry); }
  Result<json> call(const std::string& cmd) {
    auto reply = std::make_shared<CapturedReply>();
    dispatcher.dispatch(app, Invocation{cmd, json::object(), reply});
    return reply->get();
  }
  test::CoreShell core;
  CommandRegistry registry;
  RestartApp app;
  CommandDispatcher dispatcher{registry, [this] { return core.shell; }};
};

}  // namespace

TEST(ShellCommands, RestartArgumentsLeaveOutLinksAndTheUpdateVariables) {
  using Args = std::vector<std::string>;
  struct Case {
    Args argv, want;
  } cases[] = {
      {{"halvoren"}, {}},
      {{"halvoren", "halvoren://play/srv-1"}, {}},
      {{"halvoren", "--adopt", "/old/halvoren", "HALVOREN://news", "--test-webview2", "--x"}, {"--x"}},
      // Only what passes the link test is a link: a near miss stays an argument.
      {{"halvoren", "halvoren", "halvoren:\tx", "--keep"}, {"halvoren", "halvoren:\tx", "--keep"}},
  };
  // The program name is dropped, "--adopt" goes together with its value, and links match in any
  // letter case, so the third case keeps only "--x". The argument counts 1, 2, 6 and 4 differ, so
  // the printed number tells which case failed.
  for (const auto& c : cases) EXPECT_EQ(app_restart_args(c.argv), c.want) << c.argv.size();
  EXPECT_EQ(app_restart_env_remove(), (Args{"HV_UPDATE_MARKER", "HV_UPDATED_FROM"}));

  FrameCalls f;
  EXPECT_EQ(f.call("app_restart"), Result<json>(nullptr));
  EXPECT_EQ(f.app.env_removed, (Args{"HV_UPDATE_MARKER", "HV_UPDATED_FROM"}));
  // Here the arguments are those of the test program itself, so the expected list is computed, not
  // written out.
  EXPECT_EQ(f.app.args, app_restart_args(process_args()));
  // The restarted process takes over: the marker says so.
  EXPECT_TRUE(slurp(run_marker_path(f.core.shell->data_dir)).starts_with("handover pid "));
}

TEST(ShellCommands, FailedRestartMarksTheRunAsRunningAgain) {
  FrameCalls f;
  f.app.answer = fail("no such file");
  EXPECT_EQ(f.call("app_restart"), Result<json>(fail("no such file")));
  // This process runs on: a crash from here on must still be reported as an unclean end.
  const std::string marker = slurp(run_marker_path(f.core.shell->data_dir));
  // Only the start is compared because what follows "since" varies. A marker still starting with
  // "handover" would fail here.
  EXPECT_TRUE(marker.starts_with(fmt::format("pid {} since ", current_pid()))) << marker;
  EXPECT_EQ(f.core.log_count("restart failed: no such file"), 1u) << f.core.log_text();
}

TEST(ShellCommands, QuitIsLogged) {
  FrameCalls f;
  // The fake exit throws, and the call hands the exception's text back as its error, so "exit 0"
  // also proves the exit code.
  EXPECT_EQ(f.call("app_quit"), Result<json>(fail("exit 0")));
  EXPECT_EQ(f.core.log_count("quit asked by the window"), 1u) << f.core.log_text();
}
