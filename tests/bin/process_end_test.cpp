// What a failed check of a process's end says: how the process ended (its exit code, the signal
// that ended it, or that it still runs) and what it wrote to its standard error.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <signal.h>

#include "harness.hpp"

using namespace hvtest;
using namespace std::chrono_literals;

namespace {

struct EndCase {
  const char* name;
  const char* script;  // run by /bin/sh
  std::chrono::milliseconds wait;
  const char* said;  // the report's opening
};

// The messages of the failures that `check` records, without letting them fail this test.
template <typename Check>
std::vector<std::string> failures_of(Check check) {
  testing::TestPartResultArray seen;
  {
    testing::ScopedFakeTestPartResultReporter reporter(testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                                                       &seen);
    check();
  }
  std::vector<std::string> out;
  for (int i = 0; i < seen.size(); ++i) out.push_back(seen.GetTestPartResult(i).message());
  return out;
}

}  // namespace

TEST(ProcessEnd, AFailedCheckSaysHowTheProcessEndedAndShowsItsStandardError) {
  const EndCase cases[] = {
      {"a trap", "echo 'GLib-ERROR: the reason' >&2; kill -TRAP $$", 20s, "ended by signal 5 (Trace/breakpoint trap)"},
      {"a kill", "echo 'about to go' >&2; kill -KILL $$", 20s, "ended by signal 9 (Killed)"},
      {"an exit code", "echo 'cannot do it' >&2; exit 3", 20s, "exit code 3"},
      {"no end", "echo 'still at it' >&2; exec sleep 60", 1s, "still running"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShellProcess p("/bin/sh", {"-c", c.script}, {});
    const auto failures = failures_of([&] { EXPECT_EQ(p.ended(c.wait), 0); });
    ASSERT_EQ(failures.size(), 1u);
    const std::string& message = failures[0];
    EXPECT_NE(message.find(c.said), std::string::npos) << message;
    // The script's line on its standard error is in the report.
    const std::string script = c.script;
    const std::string line = script.substr(6, script.find("' >&2") - 6);
    EXPECT_NE(message.find(line), std::string::npos) << message;
  }
}

// A process that ended as the check expects passes it, an exit code as well as a signal.
TEST(ProcessEnd, TheExpectedEndPasses) {
  ShellProcess exits("/bin/sh", {"-c", "exit 0"}, {});
  EXPECT_EQ(exits.ended(20s), 0);
  ShellProcess killed("/bin/sh", {"-c", "kill -KILL $$"}, {});
  EXPECT_EQ(killed.ended(20s), Signal{SIGKILL});
  ShellProcess trapped("/bin/sh", {"-c", "kill -TRAP $$"}, {});
  const auto failures = failures_of([&] { EXPECT_EQ(trapped.ended(20s), Signal{SIGKILL}); });
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("ended by signal 5"), std::string::npos) << failures[0];
}
