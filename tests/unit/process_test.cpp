/*
 * Checks how child processes are started, watched and ended, using real /bin/sh scripts. The
 * fixture gives each test its own folder and an output file: sh() builds the options, run()
 * spawns, waits and reads the file back. What a child sees of its arguments, environment,
 * descriptors, session and signals is printed by the script itself and compared as text. The
 * remaining tests hold on to the child to check waiting, killing and the kept exit status.
 */
#include "platform/process.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace hv {
namespace {
namespace fs = std::filesystem;

class ProcessTest : public ::testing::Test {
 protected:
  ProcessTest() {
    std::random_device rd;
    // Random numbers in the name keep test processes that run at the same time out of each other's
    // folders.
    dir_ = fs::temp_directory_path() / ("hv-proc-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir_);
    out_ = dir_ / "out.log";
  }
  ~ProcessTest() override {
    // The error code form doesn't throw, which a destructor must not do. A folder that can't be
    // removed is left behind.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Runs a /bin/sh script with its output going to out_, waits, and answers the output.
  SpawnOptions sh(const std::string& script, std::vector<std::string> extra = {}) {
    // Only fills in the options, so a test can change them before it passes them to run() or
    // spawn().
    SpawnOptions o;
    o.program = "/bin/sh";
    o.args = {"-c", script};
    // After "-c script" the shell takes the first extra argument as $0 and the rest as $1 onwards.
    o.args.insert(o.args.end(), extra.begin(), extra.end());
    o.output = SpawnOptions::Output::File;
    o.output_file = out_;
    return o;
  }
  std::string run(const SpawnOptions& o, ExitStatus* status = nullptr) {
    auto child = spawn(o);
    EXPECT_TRUE(child) << (child ? "" : child.error());
    if (!child) return {};
    ExitStatus st = child->wait();
    if (status) *status = st;
    // Reads the whole file, and spawn appends to it, so a second run in the same test also returns
    // the output of the first.
    return output();
  }
  std::string output() const {
    std::ifstream in(out_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  fs::path dir_;
  fs::path out_;
};

TEST_F(ProcessTest, PassesArgumentsAsGiven) {
  // printf repeats its format for each argument, so every one gets its own brackets. The empty
  // argument shows as [] and would be missing if it had been dropped.
  EXPECT_EQ(run(sh("printf '[%s]' \"$0\" \"$@\"", {"zero", "a b", "", "c*'\"", "--x"})),
            "[zero][a b][][c*'\"][--x]");
}

TEST_F(ProcessTest, EnvironmentInheritedAddedRemovedAndReplaced) {
  setenv("HV_PT_KEEP", "kept", 1);
  setenv("HV_PT_DROP", "dropped", 1);
  setenv("HV_PT_OVER", "old", 1);
  // ${NAME-unset} prints "unset" only for a variable that doesn't exist, not for an empty one. The
  // grep counts the entries of the replaced variable: 1 means that the old value was not left
  // beside the new one.
  SpawnOptions o = sh("echo \"${HV_PT_KEEP-unset} ${HV_PT_DROP-unset} ${HV_PT_OVER-unset} "
                      "${HV_PT_NEW-unset}\"; env | grep -c '^HV_PT_OVER='");
  o.env_remove = {"HV_PT_DROP"};
  o.env_set = {{"HV_PT_OVER", "new"}, {"HV_PT_NEW", "a=b c"}};
  EXPECT_EQ(run(o), "kept unset new a=b c\n1\n");
  unsetenv("HV_PT_KEEP");
  unsetenv("HV_PT_DROP");
  unsetenv("HV_PT_OVER");
}

TEST_F(ProcessTest, RunsInGivenFolderWithStdinClosedToNull) {
  const fs::path work = dir_ / "work dir";
  fs::create_directories(work);
  // pwd -P prints the path with links resolved, to match canonical() below. The read fails at once
  // on an empty input, where an inherited terminal would make it block.
  SpawnOptions o = sh("pwd -P; if read line; then echo got; else echo eof; fi");
  o.cwd = work;
  EXPECT_EQ(run(o), fs::canonical(work).string() + "\neof\n");
}

TEST_F(ProcessTest, OutputFileIsAppendedAndPrivate) {
  const mode_t old_mask = umask(0);  // the 0600 must come from the open, not from the umask
  EXPECT_EQ(run(sh("echo out; echo err >&2")), "out\nerr\n");
  umask(old_mask);
  struct stat st {};
  ASSERT_EQ(stat(out_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(run(sh("echo again")), "out\nerr\nagain\n");
}

TEST_F(ProcessTest, OnlyStdioReachesTheChild) {
  // The output file must be open in the child as stdout and stderr only (the parent's copy is
  // close-on-exec).
  const std::string text = run(sh("for f in /proc/$$/fd/*; do readlink \"$f\"; done"));
  size_t count = 0;
  for (size_t pos = 0; (pos = text.find(out_.string(), pos)) != std::string::npos; ++pos) ++count;
  // One hit each for stdout and stderr. A third would be the descriptor from the open itself, left
  // in the child.
  EXPECT_EQ(count, 2u) << text;
}

TEST_F(ProcessTest, DescriptorsOpenedWithoutCloseOnExecStayBehind) {
  // As a library might leave them: one low, one high, neither close-on-exec.
  const int low = ::open("/dev/urandom", O_RDONLY);
  ASSERT_GE(low, 3);
  // The high number lies well past the descriptors normally in use, so closing only the first few
  // would not be enough.
  const int high = ::dup2(low, 200);
  ASSERT_EQ(high, 200);
  // `ls` lists the shell's descriptors from outside, so its own open folder is not among them.
  const std::string text = run(sh("ls /proc/$$/fd"));
  ::close(low);
  ::close(high);
  EXPECT_EQ(text, "0\n1\n2\n");
}

TEST_F(ProcessTest, ExitCodes) {
  // 255 is the largest code that an exit status can carry.
  for (int code : {0, 1, 42, 255}) {
    ExitStatus st;
    run(sh("exit " + std::to_string(code)), &st);
    EXPECT_EQ(st.code, code);
    EXPECT_EQ(st.signal, 0);
  }
}

TEST_F(ProcessTest, SignalExitHasNoCode) {
  ExitStatus st;
  // The sleep keeps the shell from reaching its normal end, and so an ordinary exit code, before
  // the signal takes effect.
  run(sh("kill -TERM $$; sleep 5"), &st);
  EXPECT_EQ(st.code, std::nullopt);
  EXPECT_EQ(st.signal, SIGTERM);
}

TEST_F(ProcessTest, StatusIsKeptAfterReaping) {
  auto child = spawn(sh("exit 7"));
  ASSERT_TRUE(child);
  std::optional<ExitStatus> st;
  for (int i = 0; i < 500 && !st; ++i) {
    st = child->try_wait();
    if (!st) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(st);
  EXPECT_EQ(st->code, 7);
  // The system hands out a child's status only once, so later calls have to answer from the stored
  // copy.
  EXPECT_EQ(child->try_wait(), st);
  EXPECT_EQ(child->wait(), *st);
  EXPECT_EQ(child->try_wait(), st);
  // After reaping, the process id may belong to another process, so kill() reports success without
  // sending anything.
  EXPECT_TRUE(child->kill());  // reaped: nothing to signal

  // The stored status has to move along with the object, since it can't be asked for again.
  ChildProcess moved = std::move(*child);
  EXPECT_EQ(moved.wait(), *st);
}

TEST_F(ProcessTest, KillEndsSleepingChildWhileAnotherThreadWaits) {
  auto child = spawn(sh("sleep 30"));
  ASSERT_TRUE(child);
  EXPECT_GT(child->pid(), 0);
  EXPECT_EQ(child->try_wait(), std::nullopt);

  std::optional<ExitStatus> from_thread;
  std::thread waiter([&] { from_thread = child->wait(); });
  // Gives the other thread time to block in wait(). kill() must still get through then, or the
  // join would last until the sleep ends.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(child->kill());
  waiter.join();
  ASSERT_TRUE(from_thread);
  EXPECT_EQ(from_thread->code, std::nullopt);
  EXPECT_EQ(from_thread->signal, SIGKILL);
  EXPECT_EQ(child->wait(), *from_thread);
}

TEST_F(ProcessTest, NewSessionDetachesFromOurs) {
  // Field 6 of /proc/<pid>/stat is the session id; sh's command name "(sh)" has no space.
  const std::string script = "cut -d' ' -f6 /proc/$$/stat; echo $$";
  for (bool new_session : {true, false}) {
    // The file is appended to, so without this the second round would read the first round's
    // numbers.
    fs::remove(out_);
    SpawnOptions o = sh(script);
    o.new_session = new_session;
    std::istringstream lines(run(o));
    long sid = 0, pid = 0;
    lines >> sid >> pid;
    if (new_session) {
      // A process that starts a new session leads it, so the session id equals its own process id.
      EXPECT_EQ(sid, pid);
    } else {
      EXPECT_EQ(sid, static_cast<long>(getsid(0)));
    }
  }
}

TEST_F(ProcessTest, ChildGetsDefaultSigpipeWhileTheShellIgnoresIt) {
  ignore_sigpipe();  // as start-up does
  // signal() returns the handler that was set before, so this reads the setting while writing the
  // same value.
  EXPECT_EQ(signal(SIGPIPE, SIG_IGN), SIG_IGN);  // the shell itself ignores it
  const std::string text = run(sh("grep '^SigIgn:' /proc/$$/status"));
  const auto colon = text.find(':');
  ASSERT_NE(colon, std::string::npos) << text;
  // SigIgn is a hex mask in which signal n has bit n - 1. SIGPIPE is 13 on Linux, so the test
  // looks at bit 12, 0x1000. An ignored signal stays ignored across exec, so it has to be reset
  // for the child.
  const unsigned long long ignored = std::stoull(text.substr(colon + 1), nullptr, 16);
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << text;
}

TEST_F(ProcessTest, SpawnFailuresGiveTheSystemText) {
  SpawnOptions missing;
  missing.program = dir_ / "no-such-program";
  auto r = spawn(missing);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No such file or directory");

  SpawnOptions bad_output = sh("true");
  bad_output.output_file = dir_ / "no-such-folder" / "out.log";
  r = spawn(bad_output);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No such file or directory");

  // The program exists here, so the error can only come from the missing folder.
  SpawnOptions bad_cwd = sh("true");
  bad_cwd.cwd = dir_ / "no-such-folder";
  r = spawn(bad_cwd);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No such file or directory");

  // The explicit length keeps the zero byte in the string. Arguments reach the program as C
  // strings, so "a\0b" would arrive as "a", and spawn refuses it instead of cutting it short.
  SpawnOptions nul_arg = sh("true", {std::string("a\0b", 3)});
  r = spawn(nul_arg);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Invalid argument");
}

TEST(ProcessInfo, CurrentPid) { EXPECT_EQ(current_pid(), static_cast<int>(getpid())); }

}  // namespace
}  // namespace hv
