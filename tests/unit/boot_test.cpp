/*
 * Runs backend_start against a recording fake app, a temporary data folder and a local signed
 * channel, and judges it by the events sent, the log lines and the files the script leaves. The
 * BootTest cases arrange options and script first and then call boot(), which returns before the
 * core has ended, so results are read only after waiting for an event or a flag. boot_running is
 * not part of a Shell, so SetUp clears it and TearDown waits for it. The last tests check the log
 * tail and lossy UTF-8 decoding without booting anything.
 */
#include <algorithm>
// The boot and the core process, with /bin/sh scripts standing in for java.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "common/text.hpp"
#include "core/boot.hpp"
#include "core_test_support.hpp"
#include "fake_app.hpp"
#include "platform/exe_path.hpp"
#include "support/signed_channel.hpp"
#include "support/tar_writer.hpp"
#include "unit_tmp.hpp"

using namespace hv;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

void write_file(const fs::path& p, std::string_view text, fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
  fs::create_directories(p.parent_path());
  // The temporary stream closes at the end of this statement, before the mode is set and the file
  // is used; Linux can refuse to run a script that is still open for writing.
  std::ofstream(p, std::ios::binary) << text;
  fs::permissions(p, perms);
}

constexpr auto kExecutable = fs::perms::owner_all;

class BootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A value left by an earlier test would make backend_start do nothing.
    boot_running.store(false);
    channel_.publish({{"format", 1}});  // a channel that offers nothing
    fresh_shell();
  }

  void TearDown() override {
    // No boot thread or watcher of this test may outlive it.
    for (auto& cs : shells_) {
      cs->shell->core_child.with([](std::optional<ChildProcess>& c) {
        if (c) (void)c->kill();
      });
    }
    for (int i = 0; i < 500 && boot_running.load(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(boot_running.load());
    // Three rounds of 20 ms give a watcher time to see that its core is gone.
    std::this_thread::sleep_for(3 * options_.watch_interval);
  }

  // A new Shell with its own data folder, and the options that go with it. The Shells of
  // earlier cases stay alive until the test ends.
  void fresh_shell() {
    shells_.push_back(std::make_unique<test::CoreShell>());
    shells_.back()->shell->link_port = 4321;
    // Clearing everything keeps one case's changes out of the next; java_script therefore has to
    // be called after this function.
    options_ = {};
    options_.java_env.exe_dir = shell().exe_dir;
    options_.java_env.data_dir = shell().data_dir;
    options_.launcher_jar_env = "/opt/core/Launcher.jar";
    shell().channel_url = channel_.manifest_url();
    shell().channel_key = channel_.key_hex();
    shell().channel_sleep = [](std::chrono::milliseconds) {};
    options_.watch_interval = 20ms;
  }

  test::CoreShell& cs() { return *shells_.back(); }
  Shell& shell() { return *shells_.back()->shell; }

  // A java stand-in: the script body runs in the data folder with the core's arguments.
  fs::path java_script(std::string_view body) {
    fs::path p = cs().tmp.path() / "jdk" / "bin" / "java";
    write_file(p, "#!/bin/sh\n" + std::string(body) + "\n", kExecutable);
    options_.java_env.hv_java = p.string();
    return p;
  }

  void boot() { backend_start(app_, shells_.back()->shell, options_); }

  const fs::path& data() { return shell().data_dir; }

  // True from the time the boot hands over the child until its exit has been handled, when the
  // Shell drops it.
  bool core_stored() {
    return shell().core_child.with([](const std::optional<ChildProcess>& c) { return c.has_value(); });
  }

  // Declared before shells_, so it is destroyed after the Shells that hold its address.
  test::SignedChannel channel_;
  std::vector<std::unique_ptr<test::CoreShell>> shells_;
  FakeApp& app_ = lasting_fake_app();
  BootOptions options_;
};

TEST_F(BootTest, StartsTheCoreWithItsArgumentsEnvironmentFolderAndLog) {
  ::setenv("HV_UPDATE_MARKER", "/tmp/marker", 1);
  ::setenv("HV_UPDATED_FROM", "0.5.3", 1);
  ::setenv("HV_BOOT_TEST_INHERITED", "yes", 1);
  write_file(core_log_path(data()), "from an earlier run\n");
  fs::path java = java_script(
      "printf '%s\\n' \"$@\" > args.txt\n"
      "env > env.txt\n"
      "pwd > cwd.txt\n"
      "echo out-1\necho err-1 >&2\necho out-2\n"
      "exit 3");
  boot();
  ASSERT_TRUE(app_.wait_for("backend-exited"));
  ::unsetenv("HV_UPDATE_MARKER");
  ::unsetenv("HV_UPDATED_FROM");
  ::unsetenv("HV_BOOT_TEST_INHERITED");

  EXPECT_EQ(slurp(data() / "args.txt"),
            "-Dlauncher.noJavaCheck=true\n-Dlauncher.waitProcess=true\n-Dlauncher.wrappedLaunch=true\n-jar\n"
            "/opt/core/Launcher.jar\n");
  EXPECT_EQ(fs::canonical(trim(slurp(data() / "cwd.txt"))), fs::canonical(data()));
  // The added newline lets even the first variable be searched for as a whole line, so
  // "\nHV_LINK_PORT=4321\n" cannot match inside a longer name or value.
  std::string env = "\n" + slurp(data() / "env.txt");
  EXPECT_NE(env.find("\nHV_LINK_PORT=4321\n"), std::string::npos);
  EXPECT_NE(env.find("\nHV_LINK_TOKEN=" + std::string(test::kTestToken) + "\n"), std::string::npos);
  EXPECT_NE(env.find("\nHV_LINK_SHELL_PID=" + std::to_string(current_pid()) + "\n"), std::string::npos);
  EXPECT_NE(env.find("\nHV_SHELL_DATA=" + data().string() + "\n"), std::string::npos);
  EXPECT_NE(env.find("\nHV_BOOT_TEST_INHERITED=yes\n"), std::string::npos);
  // The two update variables are set in this process but must not reach the core, while the other
  // inherited one does. The bare names are searched for, so they fail with any value.
  EXPECT_EQ(env.find("HV_UPDATE_MARKER"), std::string::npos);
  EXPECT_EQ(env.find("HV_UPDATED_FROM"), std::string::npos);
  // Both streams are appended, in the order they were written.
  EXPECT_EQ(slurp(core_log_path(data())), "from an earlier run\nout-1\nerr-1\nout-2\n");

  EXPECT_EQ(app_.payloads("backend-exited"), std::vector<json>{3});
  EXPECT_EQ(app_.payloads("shell-status"),
            (std::vector<json>{{{"key", "boot.findJava"}}, {{"key", "boot.startCore"}}}));
  EXPECT_TRUE(app_.payloads("shell-error").empty());
  for (std::string line : {"Java: " + java.string() + " (HV_JAVA)",
                           std::string("Launcher.jar: /opt/core/Launcher.jar (HV_LAUNCHER_JAR)"),
                           "starting core: " + java.string() + " -jar /opt/core/Launcher.jar",
                           std::string("core process exited: Some(3)")})
    EXPECT_EQ(cs().log_count(line), 1u) << line << "\n" << cs().log_text();
  EXPECT_FALSE(core_stored());
}

TEST_F(BootTest, ALiveCoreOrARunningBootIsNotStartedTwice) {
  // exec puts sleep in the shell's place, so the signal sent below ends the process itself and
  // leaves no child behind.
  java_script("exec sleep 30");
  boot();
  // Both conditions are needed, the boot thread done and the child stored; otherwise the next call
  // could be turned away by the running boot instead of the living core.
  for (int i = 0; i < 500 && (boot_running.load() || !core_stored()); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(core_stored());

  boot();  // the core lives
  boot_running.store(true);
  boot();  // a boot runs
  boot_running.store(false);
  // Time for a second start, if one slipped through, to send its status events before they are
  // counted.
  std::this_thread::sleep_for(200ms);
  // One boot: the update check (once per process), findJava and startCore.
  EXPECT_EQ(app_.payloads("shell-status").size(), 3u);

  // Stopped by a signal: no code.
  shell().core_child.with([](std::optional<ChildProcess>& c) { ASSERT_TRUE(c->kill()); });
  ASSERT_TRUE(app_.wait_for("backend-exited"));
  // A process ended by a signal has no exit code, which arrives as JSON null.
  EXPECT_EQ(app_.payloads("backend-exited"), std::vector<json>{nullptr});
  EXPECT_TRUE(cs().wait_log("core process exited: None"));

  // Once it has gone, the next call boots again.
  java_script("exit 0");
  boot();
  ASSERT_TRUE(app_.wait_for("backend-exited", 2));
  EXPECT_EQ(app_.payloads("backend-exited").back(), json(0));
  std::size_t starts = 0;
  for (const auto& l : cs().log()) starts += l.starts_with("starting core: ");
  EXPECT_EQ(starts, 2u) << cs().log_text();
}

TEST_F(BootTest, FailuresAreLoggedAndSentAsShellErrors) {
  // arrange runs after java_script has set up a working Java, so a case only has to undo what it
  // needs missing.
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string error;
    std::vector<std::string> log;
  } cases[] = {
      {"no java at all", [&] { options_.java_env.hv_java.reset(); }, "noJava", {}},
      {"only a Java 17 in the data folder (21 needed)",
       [&] {
         options_.java_env.hv_java.reset();
         // The version has to come from this release file: the java script beside it prints
         // nothing.
         write_file(data() / "jre" / "release", "JAVA_VERSION=\"17.0.2\"\nOS_ARCH=\"x86_64\"\n");
         write_file(data() / "jre" / "bin" / "java", "#!/bin/sh\n", kExecutable);
       },
       "noJava",
       {}},
      {"no Launcher.jar", [&] { options_.launcher_jar_env.reset(); }, "launcherDownloadFailed",
       {"launcher download failed: the channel has no Launcher.jar"}},
      {"no Java and no channel",
       [&] {
         options_.java_env.hv_java.reset();
         shell().channel_url = channel_.server.url("/nothing/manifest.json");
       },
       "javaDownloadFailed",
       // Asked by the self-update step, by the boot's update check and by the Java download:
       // nothing is ever held.
       std::vector<std::string>(3, "channel " + channel_.server.url("/nothing/manifest.json") + ": " +
                                       channel_.server.url("/nothing/manifest.json") + ": HTTP 404")},
      {"java cannot be started",
       [&] { fs::permissions(java_script("exit 0"), fs::perms::owner_read | fs::perms::owner_write); },
       "javaStartFailed", {"java start failed: Permission denied"}},
      {"core.log cannot be opened", [&] { fs::create_directories(core_log_path(data())); }, "Is a directory", {}},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.name);
    fresh_shell();
    java_script("exit 0");
    k.arrange();
    // The fake app is shared by all cases and keeps earlier events, so the wait is for one more
    // than there were.
    const std::size_t errors = app_.payloads("shell-error").size();
    boot();
    ASSERT_TRUE(app_.wait_for("shell-error", errors + 1));
    EXPECT_EQ(app_.payloads("shell-error").back(), json(k.error));
    k.log.push_back("start failed: " + k.error);
    // The boot's update check runs on a thread of its own; its log line counts once it ended.
    for (int i = 0; i < 500 && shell().check_running.load(); ++i) std::this_thread::sleep_for(10ms);
    // A line listed three times must be logged three times, as in the case without a channel: its
    // count in k.log is the expected count.
    for (const auto& line : k.log)
      EXPECT_EQ(cs().log_count(line), static_cast<std::size_t>(std::count(k.log.begin(), k.log.end(), line)))
          << line << "\n" << cs().log_text();
    // The error event can arrive before the boot thread has cleared its flag.
    for (int i = 0; i < 500 && boot_running.load(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(boot_running.load());
    EXPECT_FALSE(core_stored());
  }
}

TEST_F(BootTest, LauncherJarFromTheDataFolder) {
  // Both cases must end with the core started from the jar in the data folder. The mark only
  // decides whether that jar is taken as it is: without it the channel is asked first, offers
  // none, and the old jar is kept.
  struct Case {
    bool marked;  // "launcher.json" beside the jar
    std::string log;
  } cases[] = {
      {true, "Launcher.jar: the one in the data dir (Gravit keeps it current)"},
      {false, "keeping the old Launcher.jar: the channel has no Launcher.jar"},
  };
  for (auto& k : cases) {
    fresh_shell();
    options_.launcher_jar_env.reset();
    write_file(data() / "Launcher.jar", "PK\x03\x04");
    if (k.marked) write_file(data() / "launcher.json", "{\"source\":\"channel\"}");
    java_script("printf '%s\\n' \"$@\" > args.txt");
    const std::size_t exits = app_.payloads("backend-exited").size();
    boot();
    ASSERT_TRUE(app_.wait_for("backend-exited", exits + 1));
    EXPECT_EQ(cs().log_count(k.log), 1u) << cs().log_text();
    EXPECT_NE(slurp(data() / "args.txt").find("-jar\n" + (data() / "Launcher.jar").string() + "\n"), std::string::npos);
  }
}

TEST_F(BootTest, AMachineWithoutJavaOrJarGetsBothFromTheChannel) {
  // The runtime's java records how the core was started.
  const fs::path built = cs().tmp.path() / "runtime.tar.gz";
  // The archive wraps the runtime in "jdk-21.0.2/", yet java is later expected at jre/bin/java, so
  // unpacking must drop that top folder. The java entry is marked executable because the core is
  // started from the unpacked copy.
  test::write_targz(built, {test::tar_dir("jdk-21.0.2/"),
                            test::tar_file("jdk-21.0.2/release", "JAVA_VERSION=\"21.0.2\"\n"),
                            test::tar_file("jdk-21.0.2/bin/java", "#!/bin/sh\nprintf '%s\\n' \"$@\" > args.txt\n", 0755)});
  const std::string jar = "PK\x03\x04 the core";
  channel_.publish({{"format", 1},
                    {"java", {{"version", "21.0.2"}, {"minMajor", 21},
                              {"files", {{"linux-x86_64", channel_.file("jre.tar.gz", slurp(built))}}}}},
                    {"launcher", channel_.file("Launcher.jar", jar)}});
  options_.java_env.hv_java.reset();
  options_.launcher_jar_env.reset();
  boot();
  ASSERT_TRUE(app_.wait_for("backend-exited")) << cs().log_text();

  std::vector<json> keys;
  for (const auto& s : app_.payloads("shell-status")) keys.push_back(s["key"]);
  EXPECT_EQ(keys, (std::vector<json>{"boot.checkUpdate", "boot.findJava", "boot.downloadJava", "boot.unpackJava",
                                     "boot.downloadLauncher", "boot.startCore"}));
  const fs::path java = data() / "jre" / "bin" / "java";
  EXPECT_EQ(cs().log_count("Java: " + java.string() + " (downloaded now from the channel)"), 1u) << cs().log_text();
  EXPECT_EQ(cs().log_count("Launcher.jar: snapshot from the channel (first start)"), 1u);
  EXPECT_EQ(slurp(data() / "Launcher.jar"), jar);
  EXPECT_NE(slurp(data() / "args.txt").find("-jar\n" + (data() / "Launcher.jar").string() + "\n"), std::string::npos);
  EXPECT_EQ(app_.payloads("backend-exited"), std::vector<json>{0});
  // The manifest was fetched once and is held.
  EXPECT_EQ(channel_.server.hits("/ch/manifest.json"), 1u);

  // The next boot finds both at once and asks the channel for nothing.
  const std::size_t requests = channel_.server.requests().size();
  boot();
  ASSERT_TRUE(app_.wait_for("backend-exited", 2));
  EXPECT_EQ(cs().log_count("Java: " + java.string() + " (downloaded earlier by the shell, Java 21)"), 1u);
  EXPECT_EQ(cs().log_count("Launcher.jar: the one in the data dir (Gravit keeps it current)"), 1u);
  EXPECT_EQ(channel_.server.requests().size(), requests);
}

TEST_F(BootTest, TheRequiredMajorComesFromTheHeldManifest) {
  write_file(data() / "jre" / "release", "JAVA_VERSION=\"17.0.2\"\n");
  write_file(data() / "jre" / "bin" / "java", "#!/bin/sh\n", kExecutable);
  options_.java_env.hv_java.reset();
  Manifest held;
  // With no Java requirement from a manifest the boot wants Java 21, as the failure case above
  // shows; this one lowers it to 17. Only the major number counts: the installed 17.0.2 is
  // accepted although the manifest names 17.0.9.
  held.java = JavaEntry{"17.0.9", 17, {}};
  shell().manifest.set(held);
  boot();
  ASSERT_TRUE(app_.wait_for("backend-exited"));
  EXPECT_EQ(cs().log_count("Java: " + (data() / "jre" / "bin" / "java").string() +
                           " (downloaded earlier by the shell, Java 17)"),
            1u)
      << cs().log_text();
  EXPECT_EQ(channel_.server.requests().size(), 0u);
}

TEST_F(BootTest, ALargeCoreLogIsRotatedAtTheStart) {
  write_file(core_log_path(data()), "old");
  // Growing the file by resizing avoids writing 20 MiB, or 20,971,520 bytes, by hand. That size is
  // already enough to cause the rotation: the old file becomes core.old.log and the new log begins
  // empty.
  fs::resize_file(core_log_path(data()), 20u * 1024 * 1024);
  java_script("echo fresh");
  boot();
  ASSERT_TRUE(app_.wait_for("backend-exited"));
  EXPECT_EQ(fs::file_size(data() / "logs" / "core.old.log"), 20u * 1024 * 1024);
  EXPECT_EQ(slurp(core_log_path(data())), "fresh\n");
}

TEST_F(BootTest, CoreLogIsOpenedOnceForTheCore) {
  // The log has to exist before a watch can be put on it.
  write_file(core_log_path(data()), "");
  // Non-blocking, so that read fails once the queue is empty and ends the loop below.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // Closes are watched too: the kernel merges identical events in a row, so two opens would show
  // as one unless a close falls between them.
  ASSERT_GE(::inotify_add_watch(watch, core_log_path(data()).c_str(), IN_OPEN | IN_CLOSE_WRITE), 0);
  java_script("echo out; echo err >&2");
  boot();
  ASSERT_TRUE(app_.wait_for("backend-exited"));
  int opens = 0;
  alignas(inotify_event) char buf[4096];
  for (ssize_t n; (n = ::read(watch, buf, sizeof buf)) > 0;) {
    for (char* at = buf; at < buf + n;) {
      auto* ev = reinterpret_cast<inotify_event*>(at);
      opens += (ev->mask & IN_OPEN) != 0;
      // Records vary in length: a fixed header followed by len bytes of name.
      at += sizeof(inotify_event) + ev->len;
    }
  }
  ::close(watch);
  // One open serves both output streams of the script.
  EXPECT_EQ(opens, 1);
  EXPECT_EQ(slurp(core_log_path(data())), "out\nerr\n");
}

TEST(CoreLogTail, LastSixtyLinesOfTheLastSixtyFourKibibytes) {
  test::CoreShell cs;
  const fs::path log = core_log_path(cs.shell->data_dir);
  EXPECT_EQ(backend_log_tail(cs.shell->data_dir), "");  // missing

  std::string ten;
  for (int i = 1; i <= 10; ++i) ten += "line " + std::to_string(i) + (i < 10 ? "\r\n" : "");
  write_file(log, ten);
  EXPECT_EQ(backend_log_tail(cs.shell->data_dir),
            "line 1\nline 2\nline 3\nline 4\nline 5\nline 6\nline 7\nline 8\nline 9\nline 10");

  // 100,000 bytes of 2,000-byte lines: the last 65,536 bytes hold 32 whole lines and a cut one.
  std::string big;
  for (int i = 0; i < 50; ++i) big += std::string(1999, static_cast<char>('A' + i % 26)) + "\n";
  write_file(log, big);
  std::string tail = backend_log_tail(cs.shell->data_dir);
  std::vector<std::string> lines;
  std::istringstream in(tail);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 33u);
  // 65,536 - 64,000 leaves 1,536 bytes of the cut line, of which one is its newline, so 1,535
  // characters.
  EXPECT_EQ(lines.front().size(), 65'536u - 32 * 2000 - 1);
  // 49 % 26 is 23, so the last line is made of the letter X.
  EXPECT_EQ(lines.back(), std::string(1999, 'A' + 49 % 26));

  // Short lines: only the last sixty, and invalid bytes become U+FFFD.
  std::string many;
  // With the line added below there are 101 lines; keeping the last sixty leaves out 41, so the
  // tail begins at n42.
  for (int i = 1; i <= 100; ++i) many += "n" + std::to_string(i) + "\n";
  write_file(log, many + "bad \xff\xe2\x82 end\n");
  tail = backend_log_tail(cs.shell->data_dir);
  EXPECT_TRUE(tail.starts_with("n42\nn43\n")) << tail.substr(0, 20);
  EXPECT_TRUE(tail.ends_with("n100\nbad \xEF\xBF\xBD\xEF\xBF\xBD end"));
}

TEST(Utf8Lossy, EachMaximalInvalidPartBecomesOneReplacement) {
  const std::string r = "\xEF\xBF\xBD";
  // A prefix that could still have become a character counts as one part, so F0 9F 98 gives one
  // replacement. In F4 90 80 80 the 90 cannot follow F4, so the lead stands alone and each later
  // byte is invalid by itself, which makes four.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"a\xE2\x82", "a" + r},              // cut at the end
      {"\xE2\x82z", r + "z"},              // cut in the middle
      {"\x80\x80", r + r},                 // lone continuation bytes
      {"\xC0\xAF", r + r},                 // overlong lead
      {"\xED\xA0\x80", r + r + r},         // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r}, // above U+10FFFF
      {"\xF0\x9F\x98", r},
  };
  for (const auto& k : cases) EXPECT_EQ(utf8_lossy(k.in), k.out) << k.in;
}

}  // namespace
