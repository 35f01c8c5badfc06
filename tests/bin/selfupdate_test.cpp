// The real shell updating itself from a loopback channel that offers a real newer build of the
// same shell (linked with the next build number): the old build downloads it, hands over, the
// new build's page proves it, the old process ends and the install path holds the new build.
// Then an offered build that exits at once: it is set aside and the old build keeps running; two
// shells started at once, of which only one updates; and the old shell killed at several moments
// while its new build (a working one, or one that hangs before any of its start-up) should prove
// itself, after which a plain start is the old build, running.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <tuple>

#include "harness.hpp"

using namespace hvtest;
using namespace std::chrono_literals;

namespace {

RunResult run_tool(const std::vector<std::string>& args) {
  ShellProcess p(channel_tool().string(), args, {});
  return p.result(20s);
}

void copy_exe(const fs::path& from, const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  fs::permissions(to, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

// Publishes `file` (inside the channel folder) as the shell build `version`.
void publish(const fs::path& ch, const std::string& file, const std::string& version) {
  auto made = run_tool({"manifest", ch.string(), "--shell", file, "--shell-version", version});
  ASSERT_EQ(made.code, 0) << made.err;
  auto signed_ = run_tool({"sign", HV_TEST_CHANNEL_SECRET_KEY, (ch / "manifest.json").string()});
  ASSERT_EQ(signed_.code, 0) << signed_.err;
}

std::size_t count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

bool wait_until(const std::function<bool()>& done, std::chrono::seconds timeout) {
  for (auto until = deadline_in(timeout); std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(100ms))
    if (done()) return true;
  return false;
}

// The pid the run marker names ("pid N since ..."), 0 when none.
int marker_pid(const fs::path& data) {
  const std::string text = read_file(data / "telemetry" / "running");
  return text.rfind("pid ", 0) == 0 ? std::atoi(text.c_str() + 4) : 0;
}

// Whether the process exists and has not ended (a zombie waiting for its parent has ended).
bool process_alive(int pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return false;
  return stat[close + 2] != 'Z' && stat[close + 2] != 'X';
}

// Ends with SIGKILL every process that runs from a file in `folder` (the builds of one install,
// whatever their names) and waits until they have gone.
void kill_install(const fs::path& folder) {
  const std::string prefix = folder.string() + "/";
  std::vector<int> killed;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code lec;
    const std::string image = fs::read_symlink(it->path() / "exe", lec).string();
    if (lec || image.rfind(prefix, 0) != 0) continue;
    const int pid = std::stoi(name);
    if (pid != ::getpid() && ::kill(pid, SIGKILL) == 0) killed.push_back(pid);
  }
  for (int pid : killed)
    for (int i = 0; i < 200 && process_alive(pid); ++i) std::this_thread::sleep_for(50ms);
}

class SelfUpdateE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(ch_);
    server_ = std::make_unique<ShellProcess>(
        channel_tool().string(), std::vector<std::string>{"serve", ch_.string(), "--port-file", (tmp_.path() / "port").string()},
        std::map<std::string, std::string>{});
    ASSERT_TRUE(wait_for_text(tmp_.path() / "port", "\n", 10s)) << "the server wrote no port file";
    env_ = shell_env(tmp_.path());
    env_["HV_CHANNEL_URL"] =
        "http://127.0.0.1:" + std::to_string(std::stoi(read_file(tmp_.path() / "port"))) + "/manifest.json";
    for (const char* unset : {"HV_JAVA", "JAVA_HOME", "HV_LAUNCHER_JAR", "HV_LAUNCHER_URL", "HV_NO_SELF_UPDATE"})
      env_[unset] = "\x01";
    env_["HOME"] = (tmp_.path() / "home").string();
    env_["HV_TEST_PLAN"] = R"([{"cmd":"window_show"},{"cmd":"shell_ready"},{"cmd":"shell_info"},{"cmd":"backend_start"}])";
    fs::create_directories(tmp_.path() / "home");
    fs::create_directories(data_ / "logs");
    copy_exe(HV_SELFUPDATE_SHELL_EXE, exe_);
  }

  // A new build that outlived a failed check is ended here (it was started by our shell).
  void TearDown() override {
    if (const int p = marker_pid(data_); p > 0 && p != ::getpid() && ::kill(p, 0) == 0) ::kill(p, SIGKILL);
  }

  TempDir tmp_;
  fs::path ch_ = tmp_.path() / "ch";
  fs::path data_ = tmp_.path() / "data";
  fs::path exe_ = tmp_.path() / "prog" / "halvoren";
  std::unique_ptr<ShellProcess> server_;
  std::map<std::string, std::string> env_;
  const std::string next_ = HV_NEXT_SHELL_VERSION;
};

TEST_F(SelfUpdateE2E, TheNewBuildTakesOverAndTheOldOneEnds) {
  copy_exe(HV_SELFUPDATE_NEXT_SHELL_EXE, ch_ / "halvoren-next");
  publish(ch_, "halvoren-next", next_);
  const std::string old_version = "0.5.4." + std::to_string(std::stoi(next_.substr(6)) - 1);
  // The page of the new build says it is ready again later (a reload does): the hand-over is
  // done by then and leaves no proof behind. Only the new build's shell_info names the build it
  // came from, so its second answer follows its second shell_ready.
  env_["HV_TEST_PLAN"] = R"([{"cmd":"window_show"},{"cmd":"shell_ready"},{"cmd":"shell_info"},{"cmd":"backend_start"},)"
                         R"({"sleep":2000},{"cmd":"shell_ready"},{"cmd":"shell_info"}])";

  ShellProcess old(exe_.string(), {"halvoren://play/x"}, env_);
  ASSERT_EQ(old.ended(150s), 0) << read_file(data_ / "logs" / "shell.log");

  // The new build answers for itself, and it kept the deep link instead of handing it to the
  // old process, which was waiting for the proof. The old build ends once the new window is
  // shown, so the new build's later answers may still be on their way.
  const std::string info = R"([ui] answer shell_info {"dataDir":")" + data_.string() +
                           R"(","os":"linux","ui":null,"updatedFrom":")" + old_version + R"(","version":")" + next_ +
                           R"("})";
  EXPECT_TRUE(wait_until([&] { return count(log_messages(data_), info) == 2; }, 30s));
  const auto lines = log_messages(data_);
  const std::string all = read_file(data_ / "logs" / "shell.log");
  EXPECT_EQ(count(lines, "updating " + old_version + " -> " + next_), 1u) << all;
  EXPECT_EQ(count(lines, "handed over to " + next_), 1u) << all;
  EXPECT_EQ(count(lines, "window ready (interface built into the exe)"), 2u) << all;
  EXPECT_EQ(count(lines, info), 2u) << all;
  EXPECT_EQ(count(lines, R"([ui] taken ["halvoren://play/x"])"), 2u) << all;
  EXPECT_TRUE(read_file(exe_) == read_file(HV_SELFUPDATE_NEXT_SHELL_EXE));
  EXPECT_FALSE(fs::exists(data_ / "update" / ("ready-" + std::to_string(old.pid()))));
  EXPECT_FALSE(fs::exists(data_ / "update" / "pending.json"));

  const int fresh = marker_pid(data_);
  ASSERT_GT(fresh, 0) << read_file(data_ / "telemetry" / "running");
  EXPECT_NE(fresh, old.pid());
  EXPECT_EQ(::kill(fresh, 0), 0) << "the new build is not running";
  if (auto xdotool = on_path("xdotool")) {
    ShellProcess search(xdotool->string(), {"search", "--onlyvisible", "--pid", std::to_string(fresh)}, {});
    EXPECT_EQ(search.ended(20s), 0) << "no visible window of the new build";
  }
  // With the old process gone, its lock is gone too: the new build's cleaner removes the old
  // build from its aside name.
  const fs::path aside = exe_.parent_path() / ("halvoren.old-" + old_version);
  EXPECT_TRUE(wait_until([&] { return !fs::exists(aside); }, 20s)) << aside;
  ::kill(fresh, SIGKILL);
}

TEST_F(SelfUpdateE2E, ABuildThatExitsAtOnceIsRolledBackAndTheOldOneRunsOn) {
  std::ofstream(ch_ / "broken") << "#!/bin/sh\nexit 3\n";
  publish(ch_, "broken", next_);

  ShellProcess old(exe_.string(), {}, env_);
  const std::string failed = "update to " + next_ + " not done: new build exited: exit code: 3";
  ASSERT_TRUE(wait_until([&] { return count(log_messages(data_), failed) == 1; }, 150s))
      << read_file(data_ / "logs" / "shell.log");
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(old.running());
  EXPECT_TRUE(read_file(exe_) == read_file(HV_SELFUPDATE_SHELL_EXE));
  EXPECT_EQ(read_file(exe_.parent_path() / ("halvoren.bad-" + next_)), "#!/bin/sh\nexit 3\n");
  EXPECT_EQ(read_file(data_ / "update" / "state.json"),
            R"({"reason":"new build exited: exit code: 3","skip":")" + next_ + R"("})");
  EXPECT_EQ(marker_pid(data_), old.pid());
  old.kill();
}

TEST_F(SelfUpdateE2E, TwoShellsStartedAtOnceUpdateOnceAndKeepTheGoodBuild) {
  // A new build that fails slowly, so that the second shell's update falls within the first
  // one's proof.
  std::ofstream(ch_ / "broken") << "#!/bin/sh\nsleep 12\nexit 3\n";
  publish(ch_, "broken", next_);

  ShellProcess first(exe_.string(), {}, env_);
  ShellProcess second(exe_.string(), {}, env_);
  const std::string failed = "update to " + next_ + " not done: new build exited: exit code: 3";
  ASSERT_TRUE(wait_until([&] { return count(log_messages(data_), failed) >= 1; }, 150s))
      << read_file(data_ / "logs" / "shell.log");
  std::this_thread::sleep_for(3s);
  const auto lines = log_messages(data_);
  const std::string all = read_file(data_ / "logs" / "shell.log");
  const std::string old_version = "0.5.4." + std::to_string(std::stoi(next_.substr(6)) - 1);
  EXPECT_EQ(count(lines, "updating " + old_version + " -> " + next_), 1u) << all;
  EXPECT_EQ(count(lines, failed), 1u) << all;
  EXPECT_EQ(count(lines, "update " + next_ + " skipped: another launcher is installing it") +
                count(lines, "update " + next_ + " skipped: it failed to start before"),
            1u)
      << all;
  EXPECT_TRUE(read_file(exe_) == read_file(HV_SELFUPDATE_SHELL_EXE));
  EXPECT_EQ(read_file(exe_.parent_path() / ("halvoren.bad-" + next_)), "#!/bin/sh\nsleep 12\nexit 3\n");
  EXPECT_TRUE(first.running());
  EXPECT_TRUE(second.running());
}

TEST_F(SelfUpdateE2E, AWorkingBuildOnProbationLeavesTheOldOneInPlaceWhenTheOldShellIsKilled) {
  copy_exe(HV_SELFUPDATE_NEXT_SHELL_EXE, ch_ / "halvoren-next");
  publish(ch_, "halvoren-next", next_);
  const std::string old_version = "0.5.4." + std::to_string(std::stoi(next_.substr(6)) - 1);
  // Without shell_ready in the plan the new build never proves itself.
  env_["HV_TEST_PLAN"] = R"([{"cmd":"window_show"},{"cmd":"backend_start"}])";

  auto old = std::make_unique<ShellProcess>(exe_.string(), std::vector<std::string>{}, env_);
  const int old_pid = old->pid();
  // The new build has started (it marks the run as its own) from its own file.
  ASSERT_TRUE(wait_until([&] { const int p = marker_pid(data_); return p > 0 && p != old_pid; }, 150s))
      << read_file(data_ / "logs" / "shell.log");
  const int fresh = marker_pid(data_);
  const fs::path fresh_file = exe_.parent_path() / ("halvoren.new-" + std::to_string(old_pid));
  EXPECT_TRUE(read_file(fresh_file) == read_file(HV_SELFUPDATE_NEXT_SHELL_EXE));
  EXPECT_TRUE(read_file(exe_) == read_file(HV_SELFUPDATE_SHELL_EXE));
  old.reset();  // SIGKILL: no exit path runs
  // The new build's leftovers cleaner passes every 3 s: neither build may go.
  std::this_thread::sleep_for(8s);
  EXPECT_TRUE(read_file(exe_) == read_file(HV_SELFUPDATE_SHELL_EXE)) << "the good build was touched";
  EXPECT_TRUE(fs::exists(fresh_file));

  env_["HV_TEST_PLAN"] = R"([{"cmd":"window_show"},{"cmd":"shell_ready"},{"cmd":"shell_info"}])";
  env_["HV_NO_SELF_UPDATE"] = "1";
  ShellProcess next(exe_.string(), {}, env_);
  const std::string info = R"([ui] answer shell_info {"dataDir":")" + data_.string() +
                           R"(","os":"linux","ui":null,"updatedFrom":null,"version":")" + old_version + R"("})";
  ASSERT_TRUE(wait_until([&] { return count(log_messages(data_), info) == 1; }, 90s)) << read_file(data_ / "logs" / "shell.log");
  const auto lines = log_messages(data_);
  const std::string all = read_file(data_ / "logs" / "shell.log");
  EXPECT_EQ(count(lines, "update to " + next_ + " not done: the old build ended before the new one showed its window"), 1u)
      << all;
  // The old build runs from its place: nothing had to be put back or restarted.
  EXPECT_EQ(count(lines, "starting the installed build"), 0u) << all;
  EXPECT_TRUE(read_file(exe_) == read_file(HV_SELFUPDATE_SHELL_EXE));
  EXPECT_FALSE(fs::exists(fresh_file));
  EXPECT_FALSE(fs::exists(data_ / "update" / "pending.json"));
  EXPECT_EQ(marker_pid(data_), next.pid());
  // The build on probation was stopped; once it has gone, the cleaner removes it from its
  // failed name.
  EXPECT_TRUE(wait_until([&] { return !process_alive(fresh); }, 10s)) << "the unproven build still runs";
  EXPECT_TRUE(wait_until([&] { return !fs::exists(exe_.parent_path() / ("halvoren.bad-" + next_)); }, 20s));
  if (process_alive(fresh)) ::kill(fresh, SIGKILL);
}



// The launcher's folder on a disk too small for the new build (a tmpfs of its own, mounted in a
// mount namespace of the shell's own, which needs the rights to make one): the update is not
// installed, the reason is named, and the build is not offered again by that process.
TEST_F(SelfUpdateE2E, AFullDiskIsNamedAndTheBuildIsNotOfferedAgain) {
  auto unshare = on_path("unshare");
  if (!unshare) GTEST_SKIP() << "no unshare";
  {
    ShellProcess probe(unshare->string(), {"-m", "--propagation", "private", "sh", "-c", "mount -t tmpfs none /mnt"}, {});
    auto r = probe.wait(20s);
    if (!r || r->code != 0) GTEST_SKIP() << "no rights to mount a small disk here";
  }
  copy_exe(HV_SELFUPDATE_NEXT_SHELL_EXE, ch_ / "halvoren-next");
  publish(ch_, "halvoren-next", next_);
  const auto exe_size = fs::file_size(exe_);
  const auto next_size = fs::file_size(ch_ / "halvoren-next");
  const fs::path small = tmp_.path() / "small";
  fs::create_directories(small);
  // A download runs through 3 attempts with pauses of 2 and 4 s before it is given up.
  env_["HV_TEST_PLAN"] = R"([{"cmd":"window_show"},{"cmd":"backend_start"},{"sleep":15000},{"cmd":"shell_pending"}])";
  const std::string script = "mount -t tmpfs -o size=" + std::to_string(exe_size + next_size / 2) + " none '" +
                             small.string() + "' && cp '" + exe_.string() + "' '" + small.string() + "/halvoren' && exec '" +
                             small.string() + "/halvoren'";
  ShellProcess shell(unshare->string(), {"-m", "--propagation", "private", "sh", "-c", script}, env_);
  const std::string no_space = "update to " + next_ + " not done: " + std::generic_category().message(ENOSPC);
  ASSERT_TRUE(wait_until([&] { return count(log_messages(data_), no_space) == 1; }, 90s))
      << read_file(data_ / "logs" / "shell.log");
  ASSERT_TRUE(wait_until([&] { return count(log_messages(data_), "[ui] plan done") == 1; }, 60s))
      << read_file(data_ / "logs" / "shell.log");
  const std::string all = read_file(data_ / "logs" / "shell.log");
  EXPECT_EQ(count(log_messages(data_), "[ui] answer shell_pending null"), 1u) << all;
  EXPECT_TRUE(shell.running());
  shell.kill();
}

// A new build that hangs before any of its own start-up code runs, and the old shell killed at
// some moment while it waits for that build's proof: whatever the moment, a plain start from the
// executable's path is the old build, and it runs.
class SelfUpdateKilledDuringProof : public SelfUpdateE2E, public ::testing::WithParamInterface<int> {};

TEST_P(SelfUpdateKilledDuringProof, APlainStartRunsTheOldBuild) {
  copy_exe(HV_STANDIN_BUILD_EXE, ch_ / "halvoren-hangs");
  publish(ch_, "halvoren-hangs", next_);
  const std::string old_version = "0.5.4." + std::to_string(std::stoi(next_.substr(6)) - 1);
  const fs::path report = tmp_.path() / "standin.json";
  env_["HV_STANDIN_BUILD"] = "silent";
  env_["HV_STANDIN_REPORT"] = report.string();

  auto old = std::make_unique<ShellProcess>(exe_.string(), std::vector<std::string>{}, env_);
  ASSERT_TRUE(wait_for_text(report, "\"pid\"", 150s)) << "the new build was not started\n"
                                                      << read_file(data_ / "logs" / "shell.log");
  const int hanging = std::atoi(read_file(report).substr(read_file(report).find("\"pid\":") + 6).c_str());
  ASSERT_GT(hanging, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(GetParam()));
  ASSERT_TRUE(old->running()) << "the proof was already decided";
  old.reset();  // SIGKILL: no exit path runs

  env_["HV_TEST_PLAN"] = R"([{"cmd":"window_show"},{"cmd":"shell_ready"},{"cmd":"shell_info"}])";
  env_["HV_NO_SELF_UPDATE"] = "1";
  ShellProcess next(exe_.string(), {}, env_);
  const std::string info = R"([ui] answer shell_info {"dataDir":")" + data_.string() +
                           R"(","os":"linux","ui":null,"updatedFrom":null,"version":")" + old_version + R"("})";
  // The killed shell answered once before its boot; the plain start's answer is the second.
  const bool answered = wait_until([&] { return count(log_messages(data_), info) == 2; }, 60s);
  const std::string all = read_file(data_ / "logs" / "shell.log");
  EXPECT_TRUE(answered) << "the plain start did not answer as the old build\n" << all;
  EXPECT_TRUE(next.running());
  EXPECT_EQ(marker_pid(data_), next.pid());
  EXPECT_TRUE(read_file(exe_) == read_file(HV_SELFUPDATE_SHELL_EXE));
  EXPECT_EQ(count(log_messages(data_), "update to " + next_ + " not done: the old build ended before the new one showed its window"),
            1u)
      << all;
  EXPECT_FALSE(fs::exists(data_ / "update" / "pending.json"));
  // The build that never proved itself is stopped, not left running beside the old one, and the
  // start that set it aside removes it.
  EXPECT_TRUE(wait_until([&] { return !process_alive(hanging); }, 10s)) << "the unproven build still runs";
  const fs::path bad = exe_.parent_path() / ("halvoren.bad-" + next_);
  EXPECT_TRUE(wait_until([&] { return !fs::exists(bad); }, 20s)) << bad << " stays";
  if (process_alive(hanging)) ::kill(hanging, SIGKILL);
  next.kill();
}

INSTANTIATE_TEST_SUITE_P(Moments, SelfUpdateKilledDuringProof, ::testing::Values(0, 2000, 8000),
                         [](const ::testing::TestParamInfo<int>& info) { return "After" + std::to_string(info.param) + "ms"; });

}  // namespace

namespace {

// The old shell ended by SIGKILL at each moment of putting its proven new build in place (the
// test shell ends itself at the named step), and then every process of the install killed, as
// a crash followed by a reboot would: a plain start from the executable's path runs the new
// build, stops nothing of its own, and leaves no record of the update behind.
struct PlacingMoment {
  const char* step;
  bool new_build_at_exe;  // whether the new build stood at the executable's path at that moment
  bool proof_left;        // whether the new build's proof was still there
};

// Each moment on a file system that exchanges names in one step, and on one without that or hard
// links, where the running build is copied aside (the test shells' HV_TEST_SELF_UPDATE_NO_LINKS).
class SelfUpdateKilledWhilePlacing : public SelfUpdateE2E,
                                     public ::testing::WithParamInterface<std::tuple<PlacingMoment, bool>> {};

TEST_P(SelfUpdateKilledWhilePlacing, APlainStartRunsTheNewBuild) {
  const auto& [moment, links] = GetParam();
  copy_exe(HV_SELFUPDATE_NEXT_SHELL_EXE, ch_ / "halvoren-next");
  publish(ch_, "halvoren-next", next_);
  env_["HV_TEST_SELF_UPDATE_KILL_AT"] = moment.step;
  if (!links) env_["HV_TEST_SELF_UPDATE_NO_LINKS"] = "1";

  ShellProcess old(exe_.string(), {}, env_);
  ASSERT_EQ(old.ended(150s), Signal{SIGKILL}) << "the old shell was not killed at " << moment.step << "\n"
                                              << read_file(data_ / "logs" / "shell.log");
  kill_install(exe_.parent_path());
  EXPECT_EQ(read_file(exe_) == read_file(HV_SELFUPDATE_NEXT_SHELL_EXE), moment.new_build_at_exe);
  EXPECT_EQ(fs::exists(data_ / "update" / ("ready-" + std::to_string(old.pid()))), moment.proof_left);
  ASSERT_TRUE(fs::exists(data_ / "update" / "pending.json"));

  env_["HV_TEST_SELF_UPDATE_KILL_AT"] = "\x01";
  env_["HV_NO_SELF_UPDATE"] = "1";
  env_["HV_TEST_PLAN"] = R"([{"cmd":"window_show"},{"cmd":"shell_ready"},{"cmd":"shell_info"}])";
  ShellProcess next(exe_.string(), {}, env_);
  const std::string info = R"([ui] answer shell_info {"dataDir":")" + data_.string() +
                           R"(","os":"linux","ui":null,"updatedFrom":null,"version":")" + next_ + R"("})";
  const bool answered = wait_until([&] { return count(log_messages(data_), info) == 1; }, 90s);
  const std::string all = read_file(data_ / "logs" / "shell.log");
  ASSERT_TRUE(answered) << "the plain start did not answer as the new build"
                        << (next.running() ? "" : " (it has ended)") << "\n" << all;
  const auto lines = log_messages(data_);
  // The new build logged its start once under proof and once more now.
  EXPECT_EQ(count(lines, "shell " + next_ + " started"), 2u) << all;
  EXPECT_EQ(count(lines, "handed over to " + next_), 1u) << all;
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("not done") != std::string::npos; }), 0)
      << all;
  EXPECT_TRUE(next.running());
  EXPECT_EQ(marker_pid(data_), next.pid());
  EXPECT_TRUE(read_file(exe_) == read_file(HV_SELFUPDATE_NEXT_SHELL_EXE));
  EXPECT_FALSE(fs::exists(data_ / "update" / "pending.json"));
  EXPECT_FALSE(fs::exists(data_ / "update" / ("ready-" + std::to_string(old.pid()))));
  next.kill();
}

INSTANTIATE_TEST_SUITE_P(Moments, SelfUpdateKilledWhilePlacing,
                         ::testing::Combine(::testing::Values(PlacingMoment{"aside", false, true},
                                                              PlacingMoment{"place", false, true},
                                                              PlacingMoment{"placed", true, true},
                                                              PlacingMoment{"unmarked", true, false}),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<PlacingMoment, bool>>& info) {
                           return std::string(std::get<0>(info.param).step) + (std::get<1>(info.param) ? "" : "WithoutLinks");
                         });

}  // namespace
