// The self-update against a loopback channel that offers stand-in builds (tests/standin): what
// happens for each kind of offer, the hand-over with its arguments, environment and files, every
// rollback, and the locks that keep a running build's file from being deleted under it.
#include "channel/self_update.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <thread>

#include "channel/leftovers.hpp"
#include "channel/shell_update.hpp"
#include "channel/update_pending.hpp"
#include "desktop/link_inbox.hpp"
#include "core_test_support.hpp"
#include "fake_app.hpp"
#include "platform/exe_lock.hpp"
#include "shell/run_marker.hpp"
#include "shell/shell_commands.hpp"
#include "shell/version.hpp"
#include "support/signed_channel.hpp"

#ifndef HV_STANDIN_BUILD_EXE
#error "HV_STANDIN_BUILD_EXE must name the stand-in build"
#endif

namespace hv {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kOldBytes = "#!/bin/sh\n# the running build\nexit 0\n";

// Polls every 20 ms until the file has content. Existence alone would not do, because a writer
// creates the file before its bytes arrive. Gives false once the time is up.
bool wait_for_file(const fs::path& p, std::chrono::seconds timeout) {
  for (auto until = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(std::chrono::milliseconds(20)))
    if (fs::exists(p) && fs::file_size(p) > 0) return true;
  return false;
}

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky. A
// path that cannot be read gives 0, which equals none of the modes expected here.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class SelfUpdate : public ::testing::Test {
 protected:
  SelfUpdate() {
    fs::create_directories(dir_);
    // The 0750 set next is not what a newly created file normally gets, so later checks can tell
    // whether an installed or restored build carried the mode over.
    write_text_file(exe_, kOldBytes);
    ::chmod(exe_.c_str(), 0750);
    report_ = cs_.tmp.path() / "report.json";
    standin_ = slurp(HV_STANDIN_BUILD_EXE);
    cs_.shell->channel_url = channel_.manifest_url();
    cs_.shell->channel_key = channel_.key_hex();
    // The pauses between download attempts are skipped; a test may put a hook of its own here to
    // act between two attempts.
    cs_.shell->channel_sleep = [](std::chrono::milliseconds) {};
    env_.exe = exe_;
    // The real pid makes the names derived from it, such as ".new-<pid>" and "ready-<pid>",
    // predictable for the tests.
    env_.pid = ::getpid();
    // Reads the map at each call, so a test changes the environment seen by the update just by
    // assigning vars_.
    env_.env = [this](const char* name) -> std::optional<std::string> {
      auto it = vars_.find(name);
      return it == vars_.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    ::setenv("HV_STANDIN_REPORT", report_.c_str(), 1);
  }
  ~SelfUpdate() override {
    ::unsetenv("HV_STANDIN_REPORT");
    ::unsetenv("HV_STANDIN_BUILD");
  }

  void offer(const std::string& version, const std::string& key = std::string(kPlatformKey)) {
    channel_.publish({{"format", 1},
                      {"shell", {{"version", version}, {"files", {{key, channel_.file("halvoren-next", standin_)}}}}}});
  }
  // Runs the self-update with the stand-in acting as `mode`.
  bool run(const char* mode = "exit3") {
    ::setenv("HV_STANDIN_BUILD", mode, 1);
    // True means this process goes on with its own build, whether nothing was offered or the
    // update failed. False means the new build has taken over or the process is ending.
    return self_update(app_, cs_.shell, env_);
  }
  fs::path sibling(const std::string& suffix) const { return sibling_path(exe_, suffix); }
  // The order of a directory iteration is unspecified, so the names are sorted before they are
  // compared with a fixed list.
  std::vector<std::string> siblings() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<json> statuses() const { return app_.payloads("shell-status"); }
  // Parsing without exceptions turns a missing or half-written report into a discarded value, so
  // the comparison fails instead of the test being thrown out of.
  json report() const { return json::parse(slurp(report_), nullptr, false); }

  test::CoreShell cs_;
  test::SignedChannel channel_;
  FakeApp app_;
  // Built from cs_, and exe_ from this in turn. Members are initialised in the order of
  // declaration, so these three must keep their order.
  fs::path dir_ = cs_.tmp.path() / "prog";
  fs::path exe_ = dir_ / "halvoren";
  fs::path report_;
  std::string standin_;
  std::map<std::string, std::string> vars_;
  SelfUpdateEnv env_;
  // An extra ".1" makes a version newer than the running one, whatever that one is.
  const std::string next_ = shell_version() + ".1";
};

const json kCheck = {{"key", "boot.checkUpdate"}};

// Every row must end with the files untouched, no warning and nothing pending for the page. The
// rows differ in how far they get: a process that was itself started by an update does not even
// fetch the manifest, while the others announce the check and stop before a download.
TEST_F(SelfUpdate, OffersThatAreNotTakenGoNoFurtherThanTheCheck) {
  struct Case {
    std::string name, version, key;
    std::map<std::string, std::string> vars;
    bool checked;
  } cases[] = {
      {"the own version", shell_version(), std::string(kPlatformKey), {}, true},
      {"an older version", "0.5.4.3", std::string(kPlatformKey), {}, true},
      {"no file for this platform", shell_version() + ".1", "windows-x86_64", {}, true},
      {"self-updates switched off", shell_version() + ".1", std::string(kPlatformKey), {{"HV_NO_SELF_UPDATE", "1"}}, true},
      {"started by a self-update", shell_version() + ".1", std::string(kPlatformKey), {{"HV_UPDATED_FROM", "0.5.4.1"}}, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    FakeApp app;
    // A Shell remembers that it has tried the update, so each row needs its own; with a shared one
    // the rows after the first would pass without doing anything.
    auto shell = std::make_shared<Shell>();
    shell->data_dir = cs_.shell->data_dir;
    shell->channel_url = channel_.manifest_url();
    shell->channel_key = channel_.key_hex();
    vars_ = k.vars;
    offer(k.version, k.key);
    // The server is shared by all rows, so the count before the run is the baseline for "no
    // manifest fetched".
    const std::size_t requests = channel_.server.requests().size();

    EXPECT_TRUE(self_update(app, shell, env_));
    EXPECT_EQ(app.payloads("shell-status"), k.checked ? std::vector<json>{kCheck} : std::vector<json>{});
    EXPECT_TRUE(app.payloads("shell-warning").empty());
    EXPECT_EQ(channel_.file_requests(), 0u);
    EXPECT_EQ(siblings(), std::vector<std::string>{"halvoren"});
    EXPECT_EQ(slurp(exe_), kOldBytes);
    if (!k.checked) EXPECT_EQ(channel_.server.requests().size(), requests) << "no manifest fetched";
    EXPECT_EQ(shell_pending(*shell, env_.env), std::nullopt);
  }
}

// The second call answers true as well but sends no event and makes no request, even though the
// rollback has left the old build running and the offer is still published.
TEST_F(SelfUpdate, RunsOncePerProcess) {
  offer(next_);
  EXPECT_TRUE(run("exit3"));
  const auto events = app_.events().size();
  const auto requests = channel_.server.requests().size();
  EXPECT_TRUE(run("exit3"));
  EXPECT_EQ(app_.events().size(), events);
  EXPECT_EQ(channel_.server.requests().size(), requests);
}

// Follows one failure through to the next start: the running build keeps its path and mode, the
// failed one is set aside under its version, and the state file makes later starts skip that
// version but not a newer one.
TEST_F(SelfUpdate, ABuildThatExitsIsRolledBackAndNeverOfferedAgain) {
  offer(next_);
  env_.args = {"halvoren://play/x"};
  EXPECT_TRUE(run("exit3"));

  const std::string detail = "new build exited: exit code: 3";
  EXPECT_EQ(slurp(exe_), kOldBytes);
  EXPECT_EQ(mode_of(exe_), 0750u);
  EXPECT_EQ(slurp(sibling(".bad-" + next_)), standin_);
  EXPECT_EQ(siblings(), (std::vector<std::string>{"halvoren", "halvoren.bad-" + next_}));
  // This record is what outlives the process. It holds the version to skip and the same reason
  // that the log and the warning give.
  EXPECT_EQ(slurp(update_state_path(cs_.shell->data_dir)), json({{"reason", detail}, {"skip", next_}}).dump());
  EXPECT_EQ(app_.payloads("shell-warning"),
            std::vector<json>{json({{"key", "update.failed"}, {"params", {{"version", next_}}}, {"detail", detail}})});
  EXPECT_EQ(cs_.log_count("updating " + shell_version() + " -> " + next_), 1u);
  EXPECT_EQ(cs_.log_count("update to " + next_ + " not done: " + detail), 1u) << cs_.log_text();
  EXPECT_EQ(statuses(), (std::vector<json>{kCheck, {{"key", "boot.updateShell"}, {"params", {{"version", next_}}}},
                                           {{"key", "boot.restartShell"}}}));
  const auto progress = app_.payloads("shell-progress");
  ASSERT_FALSE(progress.empty());
  // The last progress event has to reach the total, or the page would be left with an unfinished
  // bar.
  EXPECT_EQ(progress.back(), json({{"done", standin_.size()}, {"total", standin_.size()}, {"what", "shell"}}));
  EXPECT_EQ(report()["args"], json({"halvoren://play/x"}));
  // The run marker is back in its normal form: this process goes on.
  EXPECT_EQ(slurp(run_marker_path(cs_.shell->data_dir)).rfind("pid ", 0), 0u);

  // The next start: no download, a log line, and nothing offered to the page either.
  auto again = std::make_shared<Shell>();
  // Only the data folder is shared with the failed run, so whatever the new Shell knows of the
  // failure comes from disk.
  again->data_dir = cs_.shell->data_dir;
  again->channel_url = channel_.manifest_url();
  again->channel_key = channel_.key_hex();
  // Appends to the same log file as the first shell, which lets cs_.log_count see the lines of
  // this one.
  again->log_file.with([&](LogFile& f) { f.file = std::fopen(shell_log_path(again->data_dir).c_str(), "ae"); });
  const auto downloads = channel_.file_requests();
  FakeApp app;
  EXPECT_TRUE(self_update(app, again, env_));
  EXPECT_EQ(channel_.file_requests(), downloads);
  EXPECT_EQ(app.payloads("shell-status"), std::vector<json>{kCheck});
  EXPECT_EQ(cs_.log_count("update " + next_ + " skipped: it failed to start before"), 1u);
  EXPECT_EQ(shell_pending(*again, env_.env), std::nullopt);
  // A later build is offered again.
  again->manifest.set(std::nullopt);
  offer(next_ + ".1");
  (void)manifest_cached(again->manifest, ChannelAccess{channel_.manifest_url(), channel_.key_hex(), {}});
  EXPECT_EQ(shell_pending(*again, env_.env), next_ + ".1");
}

// The child keeps running and writes no proof. The reason is a fixed text, so it stays the same
// although the limit is shortened to 1.2 seconds here.
TEST_F(SelfUpdate, ABuildThatNeverProvesItselfIsStoppedAfterTheTimeout) {
  offer(next_);
  env_.proof_timeout = std::chrono::milliseconds(1200);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(run("silent"));
  EXPECT_GE(std::chrono::steady_clock::now() - started, env_.proof_timeout);
  EXPECT_EQ(slurp(exe_), kOldBytes);
  EXPECT_EQ(slurp(sibling(".bad-" + next_)), standin_);
  EXPECT_EQ(json::parse(slurp(update_state_path(cs_.shell->data_dir)))["reason"], kNoWindowIn45s);
  ASSERT_EQ(app_.payloads("shell-warning").size(), 1u);
  EXPECT_EQ(app_.payloads("shell-warning")[0]["detail"], kNoWindowIn45s);
}

TEST_F(SelfUpdate, AProvenBuildTakesOverWithTheArgumentsEnvironmentAndFiles) {
  offer(next_);
  // The program name, "--adopt" with its value and "--test-webview2" are dropped; the link and
  // "-v" remain. Passing "--adopt" on would make the new build repeat a step of the old start.
  env_.args = restart_args({"/old/halvoren", "--adopt", "/x/old.exe", "halvoren://play/x", "--test-webview2", "-v"});
  EXPECT_FALSE(run("prove"));

  const fs::path marker = cs_.shell->data_dir / "update" / ("ready-" + std::to_string(::getpid()));
  json got = report();
  // The pid differs in every run, so it is taken out before the whole report is compared.
  got.erase("pid");
  EXPECT_EQ(got, json({{"args", {"halvoren://play/x", "-v"}}, {"from", shell_version()}, {"marker", marker.string()}}));
  // The old process removes the proof once it has seen it, and that removal tells the new build
  // that the hand-over is complete.
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_EQ(slurp(exe_), standin_);
  EXPECT_EQ(mode_of(exe_), 0750u);
  EXPECT_EQ(slurp(sibling(".old-" + shell_version())), kOldBytes);
  EXPECT_EQ(siblings(), (std::vector<std::string>{"halvoren", "halvoren.old-" + shell_version()}));
  EXPECT_EQ(cs_.log_count("handed over to " + next_), 1u) << cs_.log_text();
  EXPECT_TRUE(app_.payloads("shell-warning").empty());
  EXPECT_FALSE(fs::exists(update_state_path(cs_.shell->data_dir)));
  // With the handover form of the marker, the next start does not report this run as one that
  // ended uncleanly.
  EXPECT_EQ(slurp(run_marker_path(cs_.shell->data_dir)).rfind("handover pid ", 0), 0u);
}

TEST_F(SelfUpdate, AFolderThatCannotBeWrittenCostsNoDownload) {
  offer(next_);
  // The new build is downloaded beside the executable, so creating this name shows whether the
  // folder can be written before any byte is fetched.
  const fs::path fresh = sibling(".new-" + std::to_string(::getpid()));
  // Root writes into read-only folders; a folder in the new file's place stops it all the same.
  const bool as_root = ::geteuid() == 0;
  if (as_root) {
    // The inner folder keeps the outer one from being empty, so a plain remove cannot clear the
    // path.
    fs::create_directories(fresh / "x");
  } else {
    ::chmod(dir_.c_str(), 0555);
  }
  // The mode is put back right after the run and ahead of the first ASSERT, which may leave the
  // test early and would leave a folder that cannot be emptied.
  EXPECT_TRUE(run("prove"));
  ::chmod(dir_.c_str(), 0755);
  ASSERT_EQ(app_.payloads("shell-warning").size(), 1u);
  const json w = app_.payloads("shell-warning")[0];
  EXPECT_EQ(w["key"], "update.noWrite");
  EXPECT_EQ(w["params"], json({{"version", next_}}));
  // The detail begins with the path in both setups. The system's message after it is compared only
  // without root, since a folder in the way fails with another error.
  EXPECT_EQ(w["detail"].get<std::string>().rfind(fresh.string() + ": ", 0), 0u) << w;
  if (!as_root) {
    EXPECT_EQ(w["detail"], fresh.string() + ": Permission denied");
  }
  EXPECT_EQ(channel_.file_requests(), 0u);
  EXPECT_EQ(slurp(exe_), kOldBytes);
  EXPECT_FALSE(fs::exists(update_state_path(cs_.shell->data_dir)));
  // The folder will not become writable by itself: the build is not offered again by this
  // process, though the next start (a Shell of its own) offers and tries it again.
  EXPECT_EQ(shell_pending(*cs_.shell, env_.env), std::nullopt);
  auto next_start = std::make_shared<Shell>();
  next_start->data_dir = cs_.shell->data_dir;
  // The cached manifest is handed over, so the offer is known without a fetch and only the memory
  // of the failed attempt is missing.
  next_start->manifest.set(cs_.shell->manifest.get());
  EXPECT_EQ(shell_pending(*next_start, env_.env), next_);
}

TEST_F(SelfUpdate, AFullDiskIsNamedAndTheBuildIsOfferedAgainOnceThereIsRoom) {
  offer(next_);
  // Every write of the download meets a full device (each failed attempt removes its file, so
  // it is put back during the pause before the next one).
  const std::string pid = std::to_string(::getpid());
  // The download goes to a part file named after the target and the pid, and this is the path that
  // the failing writes must meet.
  const fs::path part = sibling(".new-" + pid + ".part-" + pid);
  // Writing to /dev/full fails with ENOSPC. Removing the path removes the link and not the device,
  // and the error code covers the case that nothing is there.
  auto full = [part] {
    std::error_code ec;
    fs::remove(part, ec);
    fs::create_symlink("/dev/full", part);
  };
  full();
  cs_.shell->channel_sleep = [&](std::chrono::milliseconds) { full(); };
  std::uint64_t free_bytes = 0;
  // Answers with the variable captured by reference, so the checks below change the free space by
  // assigning it. The folder asked about must be the program's, not the data folder.
  cs_.shell->disk_free = [&](const fs::path& folder) -> std::optional<std::uint64_t> {
    EXPECT_EQ(folder, dir_);
    return free_bytes;
  };
  EXPECT_TRUE(run("prove"));
  const std::string no_space = std::generic_category().message(ENOSPC);
  EXPECT_EQ(app_.payloads("shell-warning"),
            std::vector<json>{json({{"key", "update.noSpace"}, {"params", {{"version", next_}}}, {"detail", no_space}})});
  EXPECT_EQ(slurp(exe_), kOldBytes);
  EXPECT_EQ(siblings(), std::vector<std::string>{"halvoren"});
  EXPECT_FALSE(fs::exists(update_state_path(cs_.shell->data_dir)));  // the build itself is not at fault

  EXPECT_EQ(shell_pending(*cs_.shell, env_.env), std::nullopt);
  // One byte less than the file's size is still too little, and exactly its size is enough.
  free_bytes = standin_.size() - 1;
  EXPECT_EQ(shell_pending(*cs_.shell, env_.env), std::nullopt);
  free_bytes = standin_.size();
  EXPECT_EQ(shell_pending(*cs_.shell, env_.env), next_);
}

// A shared lock on the aside file means that a build still runs from it. Then the name with the
// pid is chosen and the file stays; without a lock the old file is deleted and the plain name is
// used again.
TEST_F(SelfUpdate, AnAsideNameInUseIsLeftAloneForOneWithThePid) {
  const fs::path old = sibling(".old-" + shell_version());
  for (bool locked : {true, false}) {
    SCOPED_TRACE(locked ? "locked" : "free");
    write_text_file(old, "an earlier build");
    std::optional<HeldFile> lock;
    if (locked) lock = file_lock_shared(old).value();
    const fs::path chosen = aside_path_choose(exe_, shell_version(), 4242);
    if (locked) {
      EXPECT_EQ(chosen, sibling(".old-" + shell_version() + "-4242"));
      EXPECT_EQ(slurp(old), "an earlier build");
    } else {
      EXPECT_EQ(chosen, old);
      EXPECT_FALSE(fs::exists(old));
    }
  }
  // Through the whole procedure.
  write_text_file(old, "an earlier build");
  // Held to the end of the test, so the whole update meets a name in use and must store the
  // running build under the name with the pid.
  HeldFile lock = file_lock_shared(old).value();
  offer(next_);
  EXPECT_FALSE(run("prove"));
  EXPECT_EQ(slurp(sibling(".old-" + shell_version() + "-" + std::to_string(::getpid()))), kOldBytes);
  EXPECT_EQ(slurp(old), "an earlier build");
}

TEST_F(SelfUpdate, TheNewBuildsCleanerLeavesTheRunningBuildAside) {
  // As in the real shell, this "running build" holds its lock on its own file, which follows the
  // file to its aside name; the stand-in runs the real cleaner before it fails.
  offer(next_);
  {
    // The lock belongs to the open file and not to its name. The inner scope releases it before
    // the second part, which runs without one.
    HeldFile own = file_lock_shared(exe_).value();
    EXPECT_TRUE(run("clean"));
  }
  EXPECT_EQ(slurp(exe_), kOldBytes);
  EXPECT_EQ(app_.payloads("shell-warning").at(0)["detail"], "new build exited: exit code: 3");

  // Without any lock the running build is still out of the cleaner's reach: it never leaves
  // the executable's path while the new build proves itself.
  fs::remove(sibling(".bad-" + next_));
  // The state file would make the next run skip this version, and the flag after it would end the
  // run before the check. Both have to go for a second attempt.
  fs::remove(update_state_path(cs_.shell->data_dir));
  cs_.shell->self_update_tried = false;
  EXPECT_TRUE(run("clean"));
  EXPECT_EQ(slurp(exe_), kOldBytes);
  EXPECT_EQ(mode_of(exe_), 0750u);
  EXPECT_EQ(siblings(), (std::vector<std::string>{"halvoren", "halvoren.bad-" + next_}));
}

TEST_F(SelfUpdate, AShellThatFindsAnotherOneUpdatingLeavesItAlone) {
  offer(next_);
  {
    // Holds the update lock of the data folder as a second launcher would. The run then goes on
    // with its own build without a download, and without a warning, since nothing has failed.
    HeldFile other = update_lock_try(cs_.shell->data_dir).value();
    EXPECT_TRUE(run("prove"));
  }
  EXPECT_EQ(channel_.file_requests(), 0u);
  EXPECT_EQ(siblings(), std::vector<std::string>{"halvoren"});
  EXPECT_EQ(cs_.log_count("update " + next_ + " skipped: another launcher is installing it"), 1u) << cs_.log_text();
  EXPECT_TRUE(app_.payloads("shell-warning").empty());
  // The lock is the updating process's only while it runs.
  cs_.shell->self_update_tried = false;
  EXPECT_FALSE(run("prove"));
  EXPECT_EQ(slurp(exe_), standin_);
  EXPECT_FALSE(fs::exists(update_pending_path(cs_.shell->data_dir)));
}

// The update waits for a proof on one thread while the exit path runs on another. The exit must
// settle the swap at once: take the new build if its proof is there, otherwise stop it and keep
// the old one. In both cases no verdict is stored, so the version can be tried again.
TEST_F(SelfUpdate, TheExitPathFinishesASwapThatIsStillProving) {
  offer(next_);
  // Far longer than the ten seconds allowed below, so a quick end can only come from the exit path
  // and not from the time limit.
  env_.proof_timeout = std::chrono::seconds(60);
  for (bool proven : {false, true}) {
    SCOPED_TRACE(proven ? "proven at the exit" : "not proven");
    write_text_file(exe_, kOldBytes);
    // Clears what the round before left. The names come from a finished list, so deleting files
    // does not disturb the loop.
    for (const auto& f : siblings())
      if (f != "halvoren") fs::remove(dir_ / f);
    // Without this the wait below would find the report of the previous round and read the pid of
    // a child that is gone.
    fs::remove(report_);
    cs_.shell->self_update_tried = false;
    std::optional<bool> answer;
    std::thread boot([&] { answer = run("silent"); });
    // A failed ASSERT returns from the test body, and destroying a thread that is still joinable
    // ends the whole program. The destructor joins it on that way out.
    struct Joiner {
      std::thread& t;
      ~Joiner() {
        if (t.joinable()) t.join();  // after a failed check: the proof ends by its time limit
      }
    } joiner{boot};
    ASSERT_TRUE(wait_for_file(report_, std::chrono::seconds(20)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The swap is on record while the new build proves itself.
    const auto swap = pending_read(cs_.shell->data_dir);
    ASSERT_TRUE(swap);
    EXPECT_EQ(swap->exe, exe_);
    EXPECT_EQ(swap->aside, sibling(".old-" + shell_version()));
    EXPECT_EQ(swap->version, next_);
    const int child = report().value("pid", 0);
    // A pid of 0 would make the kill calls below address the test's own process group.
    ASSERT_GT(child, 0);
    if (proven) write_text_file(swap->marker, "ok");

    const auto exit_at = std::chrono::steady_clock::now();
    self_update_at_exit();
    boot.join();
    EXPECT_LT(std::chrono::steady_clock::now() - exit_at, std::chrono::seconds(10));
    EXPECT_EQ(answer, std::optional<bool>(false));  // the process is ending either way
    EXPECT_FALSE(fs::exists(update_pending_path(cs_.shell->data_dir)));
    EXPECT_FALSE(fs::exists(swap->marker));
    EXPECT_FALSE(fs::exists(update_state_path(cs_.shell->data_dir)));  // no verdict on the version
    if (proven) {
      // Handed over: the new build runs on (here it is ended by the test).
      EXPECT_EQ(::kill(child, 0), 0);
      ::kill(child, SIGKILL);
      EXPECT_EQ(slurp(exe_), standin_);
      EXPECT_EQ(cs_.log_count("handed over to " + next_), 1u) << cs_.log_text();
    } else {
      // Signal 0 only asks whether the process exists. An ended child that nobody has waited for
      // still exists, so this also shows that it was reaped.
      EXPECT_NE(::kill(child, 0), 0) << "the unproven build was not stopped";
      EXPECT_EQ(slurp(exe_), kOldBytes);
      EXPECT_EQ(slurp(sibling(".bad-" + next_)), standin_);
      EXPECT_EQ(cs_.log_count("update to " + next_ + " not done: " + std::string(kEndedBeforeProof)), 1u)
          << cs_.log_text();
    }
  }
}

// Covers a start that finds the record of a swap whose process has gone. Who holds the lock,
// whether the proof exists and which files carry the recorded ids decide together whether the
// record is left alone, rolled back or completed.
TEST_F(SelfUpdate, AStartAfterAProcessEndedDuringTheProofFinishesTheUpdate) {
  const fs::path aside = sibling(".old-" + shell_version());
  const fs::path fresh = sibling(".new-4242");
  const fs::path marker = cs_.shell->data_dir / "update" / "ready-4242";
  // Restores the state in the middle of a proof: the old build at its path, the new one beside it
  // and a record of both. The file ids are taken after the files are written, and a child of 0
  // stands for a pid not yet recorded.
  auto recorded = [&](int child = 0) {
    write_text_file(exe_, kOldBytes);
    // A file copy brings the permissions along, so the copy can be started below; a text file
    // written with the same bytes could not.
    fs::copy_file(HV_STANDIN_BUILD_EXE, fresh, fs::copy_options::overwrite_existing);
    PendingSwap swap{4242, next_, exe_, fresh, aside, marker, file_id(exe_).value(), file_id(fresh).value(), child};
    ASSERT_TRUE(pending_write(cs_.shell->data_dir, swap));
  };
  std::vector<std::string> lines;
  auto log = [&](std::string_view l) { lines.emplace_back(l); };

  // The updating process still holds the lock: the record is its own.
  recorded();
  {
    HeldFile owner = update_lock_try(cs_.shell->data_dir).value();
    EXPECT_FALSE(update_pending_finish(cs_.shell->data_dir, log));
  }
  EXPECT_TRUE(fs::exists(update_pending_path(cs_.shell->data_dir)));
  EXPECT_TRUE(lines.empty());

  // It ended without the proof while the new build hangs: that build is stopped and set aside,
  // and the running build never left its place; also when the process ended before it recorded
  // the new build's pid. An unrelated process with a recorded id is not touched.
  ::setenv("HV_STANDIN_BUILD", "silent", 1);
  // Runs through all three cases without being named in the record, and must still be alive at the
  // end.
  ChildProcess other = spawn(SpawnOptions{.program = "/bin/sleep", .args = {"30"}}).value();
  struct Case {
    const char* what;
    bool started_from_fresh;
    bool pid_recorded;
  };
  for (const Case& c : {Case{"another process has the id", false, true}, Case{"the new build runs", true, true},
                        Case{"the new build runs, its pid not yet recorded", true, false}}) {
    SCOPED_TRACE(c.what);
    lines.clear();
    recorded();
    // Started after recorded() because the program file must be in place first. The record is then
    // written again, now that the pid is known.
    ChildProcess hanging = spawn(SpawnOptions{.program = c.started_from_fresh ? fresh : fs::path("/bin/sleep"),
                                              .args = c.started_from_fresh ? std::vector<std::string>{} : std::vector<std::string>{"30"}})
                               .value();
    ASSERT_TRUE(pending_write(cs_.shell->data_dir,
                              PendingSwap{4242, next_, exe_, fresh, aside, marker, file_id(exe_).value(), file_id(fresh).value(),
                                          c.pid_recorded ? hanging.pid() : 0}));
    EXPECT_FALSE(update_pending_finish(cs_.shell->data_dir, log));
    EXPECT_EQ(slurp(exe_), kOldBytes);
    EXPECT_EQ(slurp(sibling(".bad-" + next_)), standin_);
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_FALSE(fs::exists(update_pending_path(cs_.shell->data_dir)));
    EXPECT_EQ(lines, std::vector<std::string>{"update to " + next_ + " not done: " + std::string(kEndedBeforeProof)});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The build started from the recorded file must have ended, while the sleep must live on
    // although its pid is in the record: the pid alone is not enough to stop a process.
    EXPECT_EQ(hanging.try_wait().has_value(), c.started_from_fresh);
    (void)hanging.kill();
    (void)hanging.wait();
  }
  EXPECT_FALSE(other.try_wait());
  (void)other.kill();
  (void)other.wait();

  // The new build proved itself after the old process had gone: it takes the executable's path.
  fs::remove(sibling(".bad-" + next_));
  lines.clear();
  recorded();
  write_text_file(marker, "ok");
  auto changed = update_pending_finish(cs_.shell->data_dir, log);
  // The result names the executable whose file has changed, which is how a caller learns that the
  // path now holds another build. The rollbacks above changed nothing there and gave an empty
  // result.
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->exe, exe_);
  EXPECT_EQ(slurp(exe_), standin_);
  EXPECT_EQ(slurp(aside), kOldBytes);
  EXPECT_FALSE(fs::exists(fresh));
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_FALSE(fs::exists(update_pending_path(cs_.shell->data_dir)));
  EXPECT_EQ(lines, std::vector<std::string>{"handed over to " + next_});

  // A record of an earlier build, which put the new build in place before its proof.
  lines.clear();
  write_text_file(exe_, standin_);
  write_text_file(aside, kOldBytes);
  // The old build's id is read from the aside name and the new one's from the executable's path,
  // the reverse of where recorded() finds them. Without "fresh" and "child" in the record and
  // without a proof, the old build has to be moved back, which does change the executable.
  json legacy = pending_json(PendingSwap{4242, next_, exe_, {}, aside, marker, file_id(aside).value(), file_id(exe_).value()});
  legacy.erase("fresh");
  legacy.erase("child");
  write_text_file(update_pending_path(cs_.shell->data_dir), legacy.dump());
  ASSERT_TRUE(update_pending_finish(cs_.shell->data_dir, log));
  EXPECT_EQ(slurp(exe_), kOldBytes);
  EXPECT_EQ(slurp(sibling(".bad-" + next_)), standin_);
}

TEST_F(SelfUpdate, AStartAfterTheNewBuildTookThePathStopsNothing) {
  // The updating process ended after the new build had taken the executable's path and before
  // it cleared the record, with the proof already taken or not: the update is done. A process
  // that runs that build (here a hanging one, standing for the start that reads the record) is
  // not stopped, and nothing is moved.
  const fs::path aside = sibling(".old-" + shell_version());
  const fs::path marker = cs_.shell->data_dir / "update" / "ready-4242";
  ::setenv("HV_STANDIN_BUILD", "silent", 1);
  for (bool proof_left : {false, true}) {
    SCOPED_TRACE(proof_left ? "the proof is still there" : "the proof was taken");
    write_text_file(aside, kOldBytes);
    fs::copy_file(HV_STANDIN_BUILD_EXE, exe_, fs::copy_options::overwrite_existing);
    ChildProcess running = spawn(SpawnOptions{.program = exe_}).value();
    // The file at the executable's path already has the id recorded for the new build, and nothing
    // exists under the ".new-4242" name. That makes the update count as done even when the proof
    // is gone.
    ASSERT_TRUE(pending_write(cs_.shell->data_dir, PendingSwap{4242, next_, exe_, sibling(".new-4242"), aside, marker,
                                                               file_id(aside).value(), file_id(exe_).value(), running.pid()}));
    if (proof_left) write_text_file(marker, "ok");
    std::vector<std::string> lines;
    auto changed = update_pending_finish(cs_.shell->data_dir, [&](std::string_view l) { lines.emplace_back(l); });
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->exe, exe_);
    EXPECT_EQ(lines, std::vector<std::string>{"handed over to " + next_});
    // Gives a wrongly sent stop time to take effect before the process is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(running.try_wait()) << "the installed build was stopped";
    EXPECT_EQ(slurp(exe_), standin_);
    EXPECT_EQ(slurp(aside), kOldBytes);
    EXPECT_FALSE(fs::exists(sibling(".bad-" + next_)));
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_FALSE(fs::exists(update_pending_path(cs_.shell->data_dir)));
    (void)running.kill();
    (void)running.wait();
  }
}

TEST_F(SelfUpdate, AStartNeverStopsItselfWhateverTheRecordSays) {
  // A record of a build under proof, not proven, that names the very file the reading process
  // runs from (and, by a reused pid, that process itself): the build is set aside, the process
  // lives on.
  const fs::path fresh = sibling(".new-4242");
  fs::copy_file(HV_STANDIN_BUILD_EXE, fresh);
  for (bool pid_recorded : {false, true}) {
    SCOPED_TRACE(pid_recorded ? "its pid is the recorded one" : "no pid recorded");
    // The first round set the build aside under its ".bad" name, so it is moved back to serve the
    // second.
    if (!fs::exists(fresh)) fs::rename(sibling(".bad-" + next_), fresh);
    PendingSwap swap{4242, next_, exe_, fresh, sibling(".old-" + shell_version()), cs_.shell->data_dir / "update" / "ready-4242",
                     file_id(exe_).value(), file_id(fresh).value()};
    ASSERT_TRUE(pending_write(cs_.shell->data_dir, swap));
    SpawnOptions opts{.program = fresh};
    opts.env_set = {{"HV_STANDIN_BUILD", pid_recorded ? "finish-as-child" : "finish"},
                    {"HV_DATA_DIR", cs_.shell->data_dir.string()}};
    ChildProcess reader = spawn(opts).value();
    const ExitStatus ended = reader.wait();
    // A code of 0 means that the reader came to its own end. Had it stopped itself there would be
    // no code, and the message shows the signal.
    EXPECT_EQ(ended.code, std::optional<int>(0)) << "ended by signal " << ended.signal;
    EXPECT_EQ(slurp(exe_), kOldBytes);
    EXPECT_EQ(slurp(sibling(".bad-" + next_)), standin_);
    EXPECT_FALSE(fs::exists(update_pending_path(cs_.shell->data_dir)));
  }
}

TEST_F(SelfUpdate, APlacementKeepsTheExecutablesPathFilledAndMovesOnlyTheRecordedBuild) {
  const fs::path aside = sibling(".old-1");
  const fs::path fresh = sibling(".new-7");
  auto recorded = [&] {
    // Each use starts from an empty folder, so the full listings below hold nothing from an
    // earlier placement.
    for (const auto& f : siblings()) fs::remove(dir_ / f);
    write_text_file(exe_, kOldBytes);
    write_text_file(fresh, standin_);
    return PendingSwap{7, "2", exe_, fresh, aside, sibling(".marker"), file_id(exe_).value(), file_id(fresh).value()};
  };
  // By the exchange of names, and by the copy that a file system without one gets.
  for (bool exchange : {true, false}) {
    SCOPED_TRACE(exchange ? "exchanged" : "copied");
    // Forces the path that copies. It is reset right after the call and ahead of the ASSERT,
    // because the switch outlives this test and would change the ones after it.
    swap_exchange_refused = !exchange;
    PendingSwap swap = recorded();
    const bool placed = static_cast<bool>(swap_place(swap));
    swap_exchange_refused = false;
    ASSERT_TRUE(placed);
    EXPECT_EQ(slurp(exe_), standin_);
    EXPECT_EQ(slurp(aside), kOldBytes);
    EXPECT_EQ(file_id(exe_), swap.placed);
    EXPECT_EQ(siblings(), (std::vector<std::string>{"halvoren", "halvoren.old-1"}));
  }

  // Another file where the new build was: neither placed nor set aside.
  PendingSwap swap = recorded();
  // Written under another name and moved into place, the file gets an identity of its own. Writing
  // straight into the old file would change its text but keep the recorded id.
  write_text_file(sibling(".tmp"), "another build");
  fs::rename(sibling(".tmp"), fresh);
  EXPECT_FALSE(swap_place(swap));
  swap_discard(swap, sibling(".bad-2"));
  EXPECT_EQ(slurp(exe_), kOldBytes);
  EXPECT_EQ(slurp(fresh), "another build");
  EXPECT_FALSE(fs::exists(sibling(".bad-2")));
}

// Checks the small helpers without a running update. An option that takes a value may stand last
// without one, and "--adopt" is then dropped by itself.
TEST(SelfUpdateParts, RestartArgsExitStatusAndExePath) {
  EXPECT_EQ(restart_args({"prog", "--adopt", "C:\\old.exe", "halvoren://play/x"}), std::vector<std::string>{"halvoren://play/x"});
  EXPECT_EQ(restart_args({"prog", "--test-webview2", "a", "--adopt"}), std::vector<std::string>{"a"});
  EXPECT_EQ(restart_args({"prog"}), std::vector<std::string>{});

  EXPECT_EQ(exit_status_text({3, 0}), "exit code: 3");
  EXPECT_EQ(exit_status_text({std::nullopt, 9}), "signal: 9");

  EXPECT_FALSE(running_exe_path(std::nullopt));
  // Linux adds " (deleted)" to the link of a process whose file is gone. Such a path names no
  // usable executable, so it is refused like a missing one.
  EXPECT_FALSE(running_exe_path(fs::path("/opt/halvoren/halvoren (deleted)")));
  EXPECT_EQ(running_exe_path(fs::path("/opt/halvoren/halvoren")).value(), fs::path("/opt/halvoren/halvoren"));

  EXPECT_EQ(sibling_path("/a/halvoren", ".old-1"), fs::path("/a/halvoren.old-1"));

  // A build under proof names the executable's path as its home.
  const EnvLookup proving = [](const char* n) -> std::optional<std::string> {
    return std::string_view(n) == "HV_UPDATE_MARKER" ? std::optional<std::string>("/d/update/ready-42") : std::nullopt;
  };
  const EnvLookup plain = [](const char*) -> std::optional<std::string> { return std::nullopt; };
  // The ending is cut only under proof, and only if a name stands before ".new-" and nothing but
  // digits after it. So "halvoren.new-42" gives "halvoren", while "halvoren.new-4x",
  // "halvoren.new-" and ".new-42" stay as they are.
  struct Case {
    const char* running;
    bool under_proof;
    const char* home;
  } cases[] = {
      {"/opt/hv/halvoren.new-42", true, "/opt/hv/halvoren"},
      {"/opt/hv/halvoren.new-42", false, "/opt/hv/halvoren.new-42"},
      {"/opt/hv/halvoren", true, "/opt/hv/halvoren"},
      {"/opt/hv/halvoren.new-4x", true, "/opt/hv/halvoren.new-4x"},
      {"/opt/hv/halvoren.new-", true, "/opt/hv/halvoren.new-"},
      {"/opt/hv/.new-42", true, "/opt/hv/.new-42"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(update_install_path(fs::path(c.running), c.under_proof ? proving : plain), fs::path(c.home)) << c.running;
  EXPECT_EQ(update_install_path(std::nullopt, proving), std::nullopt);
  // A path that ends in a slash has no file name, so a fixed one takes its place before the
  // suffix.
  EXPECT_EQ(sibling_path("/a/", ".old-1"), fs::path("/a/HALVOREN.old-1"));
}

// The proof is remembered for the whole process. A repeated call succeeds while the file is there;
// once it has been taken, a call answers false and must not create it again, since nobody would
// remove it.
TEST(SelfUpdateParts, TheProofIsWrittenUntilTheOldBuildHasTakenIt) {
  UnitTmp tmp;
  const fs::path marker = tmp.path() / "ready-42";
  const EnvLookup env = [&](const char* n) -> std::optional<std::string> {
    return std::string_view(n) == "HV_UPDATE_MARKER" ? std::optional<std::string>(marker.string()) : std::nullopt;
  };
  EXPECT_TRUE(update_ready_mark(env));
  EXPECT_EQ(slurp(marker), "ok");
  EXPECT_TRUE(update_ready_marked());
  EXPECT_TRUE(update_ready_mark(env));  // a second call before the old build looked
  EXPECT_EQ(slurp(marker), "ok");
  fs::remove(marker);  // the old build took it and ended: the hand-over is done
  EXPECT_FALSE(update_ready_mark(env));
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_FALSE(update_ready_mark([](const char*) -> std::optional<std::string> { return std::nullopt; }));
}

// The inbox file names the pid of the process that owns it. If that is the parent, the link stays
// with this process; pid 1 stands for another owner. A marker in the environment keeps the link
// here whoever owns the inbox.
TEST(SelfUpdateParts, ALinkIsKeptWhenItsInboxBelongsToTheStarterOrAnUpdateIsProving) {
  UnitTmp tmp;
  std::map<std::string, std::string> vars;
  EnvLookup env = [&](const char* n) -> std::optional<std::string> {
    auto it = vars.find(n);
    return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  EXPECT_FALSE(link_kept_here(tmp.path(), env));
  write_text_file(tmp.path() / "link-inbox.json", link_inbox_json(static_cast<std::uint32_t>(::getppid()), 4000, "t"));
  EXPECT_TRUE(link_kept_here(tmp.path(), env));
  write_text_file(tmp.path() / "link-inbox.json", link_inbox_json(1, 4000, "t"));
  EXPECT_FALSE(link_kept_here(tmp.path(), env));
  vars["HV_UPDATE_MARKER"] = "/x/ready-1";
  EXPECT_TRUE(link_kept_here(tmp.path(), env));
}

TEST(Leftovers, BuildsInUseAndLiveDownloadsStay) {
  UnitTmp tmp;
  const fs::path d = tmp.path();
  const std::string own = std::to_string(::getpid());
  // The pid 999999999 is above what Linux hands out, so its downloads count as abandoned, while
  // those with the test's own pid are live. The remaining names check that the match respects
  // case, the program name and the full ".old-" ending.
  for (const std::string& name : std::vector<std::string>{"halvoren.old-0.5.4.1", "halvoren.bad-0.5.4.9", "halvoren.new-999999999",
                                 "halvoren.new-999999999.part-999999999", "halvoren.new-" + own,
                                 "halvoren.new-" + own + ".part-" + own, "halvoren.old-0.5.3", "Halvoren.old-1",
                                 "halvoren.older", "halvoren", "other.old-1"})
    write_text_file(d / name, "x");
  HeldFile busy = file_lock_shared(d / "halvoren.old-0.5.3").value();

  // The result counts the leftovers that could not be removed, not the removed ones. Four files
  // go, and three stay: the locked old build and the two downloads of this process. A folder that
  // cannot be read gives -1.
  EXPECT_EQ(leftovers_clean_pass(d, "halvoren"), 3);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(d)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Halvoren.old-1", "halvoren", "halvoren.new-" + own,
                                            "halvoren.new-" + own + ".part-" + own, "halvoren.old-0.5.3",
                                            "halvoren.older", "other.old-1"}));
  EXPECT_EQ(leftovers_clean_pass(d / "missing", "halvoren"), -1);
}

TEST(Leftovers, ABuildUnderProofKeepsTheBuildsAsideUntilItHasProvedItself) {
  using namespace std::chrono_literals;
  UnitTmp tmp;
  for (const char* name : {"halvoren.old-0.5.4.1", "halvoren.bad-0.5.4.9"}) write_text_file(tmp.path() / name, "x");
  // With the last argument set, the old build stays even though nobody locks it, because a
  // rollback may still need it; the failed build goes. The one kept file makes the result 1.
  EXPECT_EQ(leftovers_clean_pass(tmp.path(), "halvoren", true), 1);
  EXPECT_TRUE(fs::exists(tmp.path() / "halvoren.old-0.5.4.1"));
  EXPECT_FALSE(fs::exists(tmp.path() / "halvoren.bad-0.5.4.9"));

  std::atomic<bool> proven{false};
  std::thread prove([&] {
    std::this_thread::sleep_for(200ms);
    // Looks at the file before the flag is raised, so it must have survived the passes made during
    // these 200 ms.
    EXPECT_TRUE(fs::exists(tmp.path() / "halvoren.old-0.5.4.1"));
    proven = true;
  });
  // Runs on this thread and asks the callback about the proof as it repeats its passes, so it can
  // finish long before the ten seconds are over.
  leftovers_clean_thread(tmp.path(), "halvoren", 10s, 50ms, [&] { return proven.load(); });
  prove.join();
  EXPECT_FALSE(fs::exists(tmp.path() / "halvoren.old-0.5.4.1"));
}

TEST(Leftovers, TheThreadRetriesUntilABuildIsFreeOrTheDeadlinePasses) {
  using namespace std::chrono_literals;
  UnitTmp tmp;
  const fs::path old = tmp.path() / "halvoren.old-1";
  write_text_file(old, "x");
  // Kept in an optional so that the other thread can release the lock early by resetting it.
  std::optional<HeldFile> lock = file_lock_shared(old).value();

  auto started = std::chrono::steady_clock::now();
  // The lock is held throughout, so the passes repeat until the 300 ms are used up and the file is
  // still there afterwards.
  leftovers_clean_thread(tmp.path(), "halvoren", 300ms, 50ms);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
  EXPECT_TRUE(fs::exists(old));

  std::thread release([&] {
    std::this_thread::sleep_for(200ms);
    lock.reset();
  });
  // The lock goes after about 200 ms, and a later pass deletes the file. The thread is joined
  // before the check, so the captured lock is no longer in use when the test ends.
  leftovers_clean_thread(tmp.path(), "halvoren", 10s, 50ms);
  release.join();
  EXPECT_FALSE(fs::exists(old));
}

}  // namespace
}  // namespace hv
