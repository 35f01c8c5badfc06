/*
 * Checks which loads the main window may make, and that every way out tested here goes through the
 * exit event that removes the running marker. Each test but the origin one builds a Shell on its
 * own temporary folder, and refusals are checked by reading back the log file that the Shell
 * writes. The guard's answer depends on two pieces of state, the NavGuard object and the global
 * reload_allowed, so the order of navigations matters. The exit tests write a marker, send run
 * events and look at whether the file is still there.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "fake_app.hpp"
#include "platform/exe_path.hpp"
#include "shell/commands.hpp"
#include "shell/navigation.hpp"
#include "shell/run_marker.hpp"
#include "unit_tmp.hpp"

namespace fs = std::filesystem;
using namespace hv;

namespace {

// A Shell on a temporary data folder whose log lines can be read back.
struct LoggedShell {
  LoggedShell() {
    shell->data_dir = tmp.path();
    fs::create_directories(tmp.path() / "telemetry");
    // Append mode makes a new file in the fresh folder, and the "e" flag closes it on exec so that
    // no child process inherits the log.
    shell->log_file.with([&](LogFile& f) { f.file = std::fopen((tmp.path() / "shell.log").c_str(), "ae"); });
  }
  // Drops everything up to the first space of each line, the part that changes between runs. A
  // line without a space is kept whole, since npos + 1 wraps to 0. The Shell still has the file
  // open here, so a line is found only once it has been flushed.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    std::istringstream in(slurp(tmp.path() / "shell.log"));
    std::string line;
    while (std::getline(in, line)) out.push_back(line.substr(line.find(' ') + 1));
    return out;
  }
  // Declared before the Shell so that it is destroyed after it, and also ready when the
  // constructor body needs the path.
  UnitTmp tmp;
  ShellRef shell = std::make_shared<Shell>();
};

// Ends like the window layer's App::exit: the run event, then no return.
struct ExitCalled {
  int code;
};
class ExitingApp : public FakeApp {
 public:
  explicit ExitingApp(Shell* shell) : shell_(shell) {}
  // A function that may not return has to end the process or throw. Throwing lets the test go on
  // after the exit event has run.
  [[noreturn]] void exit(int code) override {
    run_event(*this, RunEvent::Exit, shell_);
    throw ExitCalled{code};
  }

 private:
  Shell* shell_;
};

}  // namespace

TEST(NavigationGuard, OnlyTheFirstLoadAndRequestedReloadsPass) {
  LoggedShell s;
  NavGuard guard;
  // The flag is global, so it is cleared here and again after the loop to keep other tests from
  // seeing a leftover request.
  reload_allowed = false;
  const std::string page = "hvapp://localhost/index.html";
  struct Step {
    std::string label;
    std::string url;
    bool set_reload;
    bool allowed;
  } steps[] = {
      {"main", "about:blank", false, true},  // before the page, and at any time
      {"main", page, false, true},           // the first load
      {"main", page, false, false},          // a reload nobody asked for
      {"main", page, true, true},            // an interface switch asked for one
      {"main", page, true, true},            // and another
      {"main", page, false, false},          // one reload per request
      {"main", "https://example.com/login", true, false},  // the request is for the app origin only
      {"main", page, false, true},                         // ...so it is still there
      {"main", "about:blank", false, true},
      {"main", "hvapp://localhost.evil.example/", false, false},
      {"main", "hvapp://localhostx/", false, false},
      {"main", "file:///etc/passwd", false, false},
      {"web-auth", "https://example.com/login", false, true},  // other windows are not guarded here
  };
  // All steps share one guard, so each result builds on the steps before it and they can't be
  // reordered.
  for (const auto& st : steps) {
    // The step only raises the flag and never clears it. Lowering it is the guard's work: the
    // refused login link leaves the request standing, and the next page load, which sets nothing,
    // uses it up.
    if (st.set_reload) reload_allowed = true;
    EXPECT_EQ(nav_guard(guard, st.label, st.url, s.shell.get()), st.allowed) << st.label << " " << st.url;
  }
  reload_allowed = false;
  EXPECT_EQ(s.messages(), (std::vector<std::string>{
                              "refused a navigation of the main window: hvapp://localhost/index.html",
                              "refused a navigation of the main window: hvapp://localhost/index.html",
                              "refused a navigation of the main window: https://example.com/login",
                              "refused a navigation of the main window: hvapp://localhost.evil.example/",
                              "refused a navigation of the main window: hvapp://localhostx/",
                              "refused a navigation of the main window: file:///etc/passwd",
                          }));
  // Before the Shell exists a refusal is silent.
  EXPECT_FALSE(nav_guard(guard, "main", "https://example.com/", nullptr));
}

TEST(NavigationGuard, AppOrigin) {
  // After the host only the end of the text, "/", "?" or "#" may follow.
  for (const char* url : {"hvapp://localhost", "hvapp://localhost/", "hvapp://localhost/a/b?c#d", "hvapp://localhost?x",
                          "hvapp://localhost#top"})
    EXPECT_TRUE(is_app_origin(url)) << url;
  // A port, a longer host name, user info, another scheme or upper case each make it a different
  // origin. The match is on the exact text.
  for (const char* url : {"hvapp://localhost:8080/", "hvapp://localhost.example/", "hvapp://user@localhost/",
                          "http://localhost/", "hvapp.localhost/", "HVAPP://LOCALHOST/", ""})
    EXPECT_FALSE(is_app_origin(url)) << url;
}

TEST(ExitPath, ExitRemovesOnlyThisProcessesMarker) {
  LoggedShell s;
  FakeApp app;
  const fs::path marker = run_marker_path(s.tmp.path());

  running_mark(s.tmp.path());
  run_event(app, RunEvent::ExitRequested, s.shell.get());  // not the exit itself
  EXPECT_TRUE(fs::exists(marker));
  run_event(app, RunEvent::Exit, nullptr);  // no Shell yet: nothing to do
  EXPECT_TRUE(fs::exists(marker));
  run_event(app, RunEvent::Exit, s.shell.get());
  EXPECT_FALSE(fs::exists(marker));

  // A process id that is not ours makes the marker look like the one of another running instance,
  // which our exit must leave untouched.
  const std::string other = "pid " + std::to_string(current_pid() + 1) + " since 1";
  std::ofstream(marker) << other;
  run_event(app, RunEvent::Exit, s.shell.get());
  EXPECT_EQ(slurp(marker), other);
}

TEST(ExitPath, AppQuitExitsWithCodeZeroThroughTheExitPath) {
  LoggedShell s;
  running_mark(s.tmp.path());
  CommandRegistry registry;
  register_shell_commands(registry);
  const auto* entry = registry.find("app_quit");
  ASSERT_NE(entry, nullptr);
  ExitingApp app(s.shell.get());
  json args = json::object();
  try {
    (void)entry->body(CommandCall(app, s.shell, args));
    FAIL() << "app_quit returned";
  } catch (const ExitCalled& e) {
    // Reaching this handler shows that the command went through exit(), which sent the exit event
    // first. The marker check below relies on that event.
    EXPECT_EQ(e.code, 0);
  }
  EXPECT_FALSE(fs::exists(run_marker_path(s.tmp.path())));
}
