#pragma once
// The fixture of the window tests that walk a signed-in player's launcher: the stand-in core keeps
// the player signed in, openbox manages the screen, and the test's screenshots are kept at the end.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "harness.hpp"

namespace hvtest {

// A window's pixels as red, green, blue bytes, row by row.
struct Rgb {
  std::string bytes;
  int w = 0, h = 0;
  // The three bytes of the pixel at (x, y), which lies inside.
  const unsigned char* at(int x, int y) const {
    return reinterpret_cast<const unsigned char*>(bytes.data()) + (static_cast<size_t>(y) * w + x) * 3;
  }
};

class StandinWindowTest : public ::testing::Test {
 protected:
  // Skips the test when a tool or the built core is missing; otherwise starts openbox and writes
  // the sign-in the core keeps. The caller's SetUp goes on only when this neither skipped nor failed.
  void window_setup(std::initializer_list<const char*> tools) {
    for (const char* t : tools)
      if (!on_path(t)) GTEST_SKIP() << "no " << t << " on PATH";
    if (!fs::exists(standin_jar())) GTEST_SKIP() << "the stand-in core is missing: build the standin-core target";
    fs::create_directories(shots_);
    ASSERT_TRUE(manager_start(wm_, tmp_.path())) << "openbox did not take the screen";
    fs::create_directories(data_);
    std::ofstream(data_ / "standin-signin.json") << R"({"username":"demo","token":"kept-by-the-test"})";
  }
  bool set_up() const { return !IsSkipped() && !HasFatalFailure(); }

  void TearDown() override {
    if (shell_ && shell_->running()) shell_->kill();
    manager_stop(wm_);
    keep_shots(shots_);
  }

  std::string log() { return read_file(data_ / "logs" / "shell.log"); }
  // Whether the shell has logged a line that starts with the prefix.
  bool logged(const std::string& prefix) {
    for (const auto& m : log_messages(data_))
      if (m.starts_with(prefix)) return true;
    return false;
  }

  // The shell's main window, found by its process; empty while none is shown.
  std::string shown_window() {
    auto found = xdo({"search", "--onlyvisible", "--pid", std::to_string(shell_->pid()), "--name", "^HALVOREN$"});
    auto ids = lines_of(found.out);
    return ids.empty() ? std::string{} : ids.front();
  }
  // Waits for the shell's main window and brings it to the front; id_ names it. False when it
  // never came.
  bool activate_window() {
    return eventually([&] {
      id_ = shown_window();
      return !id_.empty() && xdo({"windowactivate", "--sync", id_}).code == 0;
    }, std::chrono::seconds(30));
  }

  // Signed in and on the home screen with its entrance over, the servers drawn and the window
  // active.
  void reach_home() {
    using std::chrono::seconds;
    ASSERT_TRUE(eventually([&] { return logged("[ui] screen home"); }, seconds(120))) << log();
    ASSERT_TRUE(eventually([&] { return logged("[ui] intro from "); }, seconds(30))) << log();
    ASSERT_TRUE(eventually([&] { return read_file(record_).find(R"("m":"profiles")") != std::string::npos; }, seconds(30))) << log();
    ASSERT_TRUE(activate_window()) << log();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  }

  // Runs xdotool; the test fails when it does.
  void xdo_ok(const std::vector<std::string>& args) {
    auto r = xdo(args);
    ASSERT_EQ(r.code, 0) << r.err;
  }
  // Presses the keys one after the other.
  void keys(const std::vector<std::string>& names) {
    std::vector<std::string> args{"key", "--delay", "150"};
    args.insert(args.end(), names.begin(), names.end());
    xdo_ok(args);
  }
  // The pointer to (x, y) of the main window, and there a click of the first button.
  void move_to(int x, int y) { xdo_ok({"mousemove", "--window", id_, std::to_string(x), std::to_string(y)}); }
  void click_at(int x, int y) {
    move_to(x, y);
    xdo_ok({"click", "1"});
  }

  // A screenshot of the main window (or of the named one, "root" for the whole screen) kept
  // among the test's shots.
  void shot(const std::string& name, const std::string& window = {}) {
    auto r = run_on_path("import", {"-window", window.empty() ? id_ : window, (shots_ / (name + ".png")).string()});
    EXPECT_EQ(r.code, 0) << r.err;
  }
  // What the main window shows now.
  Rgb pixels() {
    const fs::path raw = tmp_.path() / "window.rgb";
    auto r = run_on_path("import", {"-window", id_, "-depth", "8", ("rgb:" + raw.string())});
    EXPECT_EQ(r.code, 0) << r.err;
    const WinGeometry g = window_geometry(id_);
    return {read_file(raw), g.width, g.height};
  }

  TempDir tmp_;
  const fs::path data_ = tmp_.path() / "data";
  const fs::path record_ = tmp_.path() / "core-record.txt";
  const fs::path shots_ = tmp_.path() / "shots";
  std::optional<ShellProcess> wm_;
  std::optional<ShellProcess> shell_;
  std::string id_;
};

}  // namespace hvtest
