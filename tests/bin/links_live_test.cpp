// Links while launchers run on one data folder: the inbox stays with the launcher that runs, a
// later launcher takes it only when that one has ended, and a start with a malformed link
// brings the running launcher forward instead of becoming a second one.
#include <gtest/gtest.h>

#include <thread>

#include "common/json.hpp"
#include "harness.hpp"

using namespace hvtest;
using namespace std::chrono_literals;

namespace {

// The process id "link-inbox.json" names; 0 while there is no readable file.
long inbox_pid(const fs::path& data) {
  auto doc = hv::json::parse(read_file(data / "link-inbox.json"), nullptr, false);
  if (!doc.is_object() || !doc.contains("pid") || !doc["pid"].is_number_unsigned()) return 0;
  return doc["pid"].get<long>();
}

bool wait_line(const fs::path& data, const std::string& msg, std::chrono::milliseconds timeout = 30s) {
  return eventually([&] { return has_line(data, msg); }, timeout);
}

// A start that must end by itself, at once, with code 0.
void ends_with_zero(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                    const std::string& what) {
  ShellProcess p(HV_DESKTOP_SHELL_EXE, args, env);
  auto r = p.wait(20s);
  ASSERT_TRUE(r) << what << ": still running, standard error:\n" << p.err_so_far();
  EXPECT_EQ(r->code, 0) << what << " (no code: ended by a signal); standard error:\n" << r->err;
}

}  // namespace

TEST(LinksWhileRunning, TheInboxStaysWithTheRunningLauncherAndAMalformedLinkBringsItForward) {
  TempDir tmp;
  const fs::path data = tmp.path() / "data";
  const auto env = shell_env(tmp.path());
  auto log = [&] { return read_file(data / "logs" / "shell.log"); };

  std::optional<ShellProcess> first(std::in_place, HV_DESKTOP_SHELL_EXE, std::vector<std::string>{}, env);
  ASSERT_TRUE(eventually([&] { return inbox_pid(data) == first->pid(); }, 30s)) << log();

  // A second launcher without a link starts as before, but leaves the inbox to the first.
  std::optional<ShellProcess> second(std::in_place, HV_DESKTOP_SHELL_EXE, std::vector<std::string>{}, env);
  ASSERT_TRUE(wait_line(data, "links: inbox kept by the open launcher")) << log();
  EXPECT_EQ(inbox_pid(data), first->pid());

  // A link reaches the first launcher; a malformed one (a tab in it) starts no third launcher.
  ends_with_zero({"halvoren://home"}, env, "a start with a link");
  EXPECT_TRUE(wait_line(data, "[ui] taken [\"halvoren://home\"]")) << log();
  ends_with_zero({"halvoren://play/a\tb"}, env, "a start with a malformed link");
  EXPECT_TRUE(has_line(data, "link refused: not a valid link; the open launcher brought forward")) << log();
  EXPECT_EQ(log().find("play/a"), std::string::npos) << "the refused link reached the log";

  // When the first launcher ends, the second takes the inbox, and links reach it.
  first->kill();
  ASSERT_TRUE(wait_line(data, "links: inbox taken over")) << log();
  EXPECT_EQ(inbox_pid(data), second->pid());
  ends_with_zero({"halvoren://news"}, env, "a start with a link after the first ended");
  EXPECT_TRUE(wait_line(data, "[ui] taken [\"halvoren://news\"]")) << log();

  // With no launcher running, a malformed link is a start without a link: a launcher of its own.
  second->kill();
  ShellProcess alone(HV_DESKTOP_SHELL_EXE, {"halvoren://play/a\tb"}, env);
  EXPECT_TRUE(eventually([&] { return inbox_pid(data) == alone.pid(); }, 30s)) << log();
  EXPECT_TRUE(alone.running()) << "standard error:\n" << alone.err_so_far();
  EXPECT_FALSE(has_line(data, "[ui] taken [\"halvoren://play/a\tb\"]"));
  alone.kill();
}
