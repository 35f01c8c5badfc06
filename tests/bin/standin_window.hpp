#pragma once
// The fixture of the window tests that walk a signed-in player's launcher: the stand-in core keeps
// the player signed in, openbox manages the screen, and the test's screenshots are kept at the end.
#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <optional>

#include "harness.hpp"

namespace hvtest {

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

  TempDir tmp_;
  const fs::path data_ = tmp_.path() / "data";
  const fs::path record_ = tmp_.path() / "core-record.txt";
  const fs::path shots_ = tmp_.path() / "shots";
  std::optional<ShellProcess> wm_;
  std::optional<ShellProcess> shell_;
};

}  // namespace hvtest
