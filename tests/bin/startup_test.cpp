// The real shell started as a user would, observed through its output, files and log.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "harness.hpp"
#include "platform/socket.hpp"
#include "shell/version.hpp"

using namespace hvtest;
using namespace std::chrono_literals;

// The probe must answer from its arguments alone: even with a link after the flag it prints one
// line, exits with 0 and leaves the temporary folder empty.
TEST(Probe, PrintsTheLineAndTouchesNothing) {
  TempDir tmp;
  auto env = shell_env(tmp.path());
  // A data folder that cannot be created does not matter to the probe.
  env["HV_DATA_DIR"] = "/proc/self/cannot-create/data";
  ShellProcess p(HV_SHELL_EXE, {"--probe", "halvoren://play"}, env);
  auto r = p.result(10s);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "HALVOREN 0.5.4 ok\n");
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

// The flag counts only as the first argument. In second place it is ignored and the shell starts
// normally, which shows as the started line in the log and a process that is still alive.
TEST(Probe, LaterArgumentIsNotAProbe) {
  TempDir tmp;
  ShellProcess p(HV_SHELL_EXE, {"--other", "--probe"}, shell_env(tmp.path()));
  fs::path data = tmp.path() / "data";
  EXPECT_TRUE(wait_for_text(data / "logs" / "shell.log", "shell " + hv::shell_version() + " started", 20s));
  EXPECT_EQ(p.wait(0ms), std::nullopt);
}

TEST(Startup, FirstLineAndPlaceholderShowsWindowAndIsReady) {
  TempDir tmp;
  auto env = shell_env(tmp.path());
  fs::path marker = tmp.path() / "ready-marker";
  env["HV_UPDATE_MARKER"] = marker.string();
  ShellProcess p(HV_SHELL_EXE, {}, env);
  fs::path data = tmp.path() / "data";
  // The marker is waited for first because it is written once the shell is ready, so the log lines
  // checked below are already there.
  ASSERT_TRUE(wait_for_text(marker, "ok", 30s)) << read_file(data / "logs" / "shell.log");
  auto lines = log_messages(data);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "shell " + hv::shell_version() + " started");
  EXPECT_TRUE(has_line(data, "window ready (interface built into the exe)"));
  // The data folder is private to its owner.
  EXPECT_EQ(fs::status(data).permissions() & fs::perms::all, fs::perms::owner_all);
}

// The web process's memory helper is written into the cache folder and loaded by WebKit, inside
// its sandbox; a damaged copy left there is replaced rather than handed to the web process.
TEST(Startup, WebProcessLoadsTheMemoryHelperFromAGoodCopy) {
  TempDir tmp;
  auto env = shell_env(tmp.path());
  fs::path marker = tmp.path() / "ready-marker";
  env["HV_UPDATE_MARKER"] = marker.string();
  fs::path folder = tmp.path() / "cache" / "net.halvoren.shell" / "web-extension";
  fs::path lib = folder / "libhv-web-memory.so";
  fs::create_directories(folder);
  // The bad copy has to be in place before the shell starts, since the test is about what startup
  // does with a file it finds.
  std::ofstream(lib) << "not a library";
  ShellProcess p(HV_SHELL_EXE, {}, env);
  ASSERT_TRUE(wait_for_text(marker, "ok", 30s)) << read_file(tmp.path() / "data" / "logs" / "shell.log");
  // An ELF file begins with the byte 0x7f and the letters ELF. The literal is split because E is a
  // hex digit and would otherwise be read as part of the \x escape.
  EXPECT_EQ(read_file(lib).substr(0, 4), "\x7f" "ELF");
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  // The web process has its own pid, which the test does not know, so the memory maps of all
  // processes are searched for the library's full path. The path lies in this test's temporary
  // folder, so another shell's copy cannot match.
  auto loaded = [&] {
    for (const auto& proc : fs::directory_iterator("/proc")) {
      if (read_file(proc.path() / "maps").find(lib.string()) != std::string::npos) return true;
    }
    return false;
  };
  // Polled, because the ready marker does not say that the web process has mapped the library yet.
  EXPECT_TRUE(eventually(loaded, 20s));
}

// A regular file named logs stands where the log folder belongs, so setup cannot finish. The shell
// must then exit with an error and without announcing a link inbox.
TEST(Startup, LogsFileMakesSetupFail) {
  TempDir tmp;
  fs::path data = tmp.path() / "data";
  fs::create_directories(data);
  std::ofstream(data / "logs") << "not a folder";
  ShellProcess p(HV_SHELL_EXE, {}, shell_env(tmp.path()));
  auto r = p.result(20s);
  ASSERT_FALSE(r.code.running) << describe(r.code);
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.err.find("error while building HALVOREN shell"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(data / "link-inbox.json"));
}

TEST(Startup, OversizeLogIsRotatedBeforeTheFirstLine) {
  TempDir tmp;
  fs::path logs = tmp.path() / "data" / "logs";
  fs::create_directories(logs);
  {
    // The inner scope closes the stream, so the text is on disk before the file is resized.
    std::ofstream f(logs / "shell.log");
    f << "old line\n";
  }
  // Growing the file pads it with zero bytes after the old line, giving 16777217 bytes, one more
  // than 16 MiB.
  fs::resize_file(logs / "shell.log", 16 * 1024 * 1024 + 1);
  std::ofstream(logs / "shell.old.log") << "older generation";
  ShellProcess p(HV_SHELL_EXE, {}, shell_env(tmp.path()));
  ASSERT_TRUE(wait_for_text(logs / "shell.log", "started", 20s));
  // The earlier old log held only a few bytes, so this size proves that it was replaced by the
  // oversize log and not kept or appended to.
  EXPECT_EQ(fs::file_size(logs / "shell.old.log"), 16u * 1024 * 1024 + 1);
  EXPECT_EQ(read_file(logs / "shell.log").find("old line"), std::string::npos);
}

// A loopback inbox standing in for a running shell.
class FakeInbox {
 public:
  explicit FakeInbox(std::string answer) : answer_(std::move(answer)) {
    listener_ = std::move(*hv::TcpListener::bind_loopback());
    port_ = *listener_.local_port();
    // Started in the constructor's body, when all members are initialised, including those
    // declared after the thread. It serves a single connection and then ends.
    thread_ = std::thread([this] {
      auto conn = listener_.accept();
      if (!conn) return;
      accepted_ = true;
      (void)conn->set_read_timeout(std::chrono::seconds(3));
      char buf[2048];
      std::string got;
      while (got.find('\n') == std::string::npos || got.find('\n') == got.rfind('\n')) {
        auto n = conn->read_some(buf);
        if (!n || *n == 0) break;
        got.append(buf, *n);
      }
      // Stored before the answer goes out, so a shell that ends after reading the answer leaves
      // the full text behind. A timeout or early close stores whatever had arrived.
      received_ = got;
      (void)conn->write_all(answer_);
    });
  }
  // The thread must be joined before the members go away, and it would wait in accept for good if
  // no shell ever connected.
  ~FakeInbox() {
    if (!accepted_) {
      // Unblock the accept with a connection of our own.
      (void)hv::TcpStream::connect_loopback(port_, std::chrono::milliseconds(500));
    }
    thread_.join();
  }
  std::uint16_t port() const { return port_; }
  bool accepted() const { return accepted_; }
  std::string received() const { return received_; }

 private:
  std::string answer_;
  hv::TcpListener listener_;
  std::uint16_t port_ = 0;
  std::thread thread_;
  // Atomic because the inbox thread sets it while the test's thread may be reading it.
  std::atomic<bool> accepted_{false};
  std::string received_;
};

TEST(DeepLinkHandOff, RunningShellThatAnswersOkTakesTheLink) {
  TempDir tmp;
  fs::path data = tmp.path() / "data";
  fs::create_directories(data);
  FakeInbox inbox("ok\n");
  std::ofstream(data / "link-inbox.json") << R"({"pid":1,"port":)" << inbox.port() << R"(,"token":"tok123"})";
  ShellProcess p(HV_SHELL_EXE, {"--x", "halvoren://play/one", "halvoren://second"}, shell_env(tmp.path()));
  ASSERT_EQ(p.ended(15s), 0);
  EXPECT_EQ(inbox.received(), "tok123\nhalvoren://play/one\n");
  EXPECT_EQ(log_messages(data), std::vector<std::string>{"link handed to the open launcher"});
  EXPECT_FALSE(fs::exists(data / "telemetry" / "running"));
}

// In turn: a port above 65535, a negative port, a port given as a string, a missing token, and
// text that is not JSON. The string port and the missing token carry the inbox's real port, so a
// connection made in spite of them would be noticed.
TEST(DeepLinkHandOff, UnusableInboxFilesTryNoConnection) {
  FakeInbox inbox("ok\n");
  std::string port = std::to_string(inbox.port());
  for (const std::string& content : std::vector<std::string>
       {R"({"pid":1,"port":70000,"token":"t"})", R"({"pid":1,"port":-1,"token":"t"})",
        R"({"pid":1,"port":")" + port + R"(","token":"t"})", R"({"pid":1,"port":)" + port + "}",
        std::string("not json")}) {
    TempDir tmp;
    fs::path data = tmp.path() / "data";
    fs::create_directories(data);
    std::ofstream(data / "link-inbox.json") << content;
    ShellProcess p(HV_SHELL_EXE, {"halvoren://play"}, shell_env(tmp.path()));
    // With no usable inbox the shell starts up itself, and by its started line the decision about
    // the hand-off has been made.
    EXPECT_TRUE(wait_for_text(data / "logs" / "shell.log", "started", 20s)) << content;
    EXPECT_FALSE(inbox.accepted()) << content;
  }
}

TEST(Bridge, CallsFromThePageGetTheExactAnswers) {
  TempDir tmp;
  ShellProcess p(HV_BRIDGE_SHELL_EXE, {}, shell_env(tmp.path()));
  fs::path data = tmp.path() / "data";
  fs::path log = data / "logs" / "shell.log";
  ASSERT_TRUE(wait_for_text(log, "[ui] checks done", 40s)) << read_file(log);
  std::vector<std::string> expected = {
      "missing-key", "wrong-type", "unknown-name", "case-differs", "trailing-space", "u32-negative",
      "async-does-not-block", "event-from-worker", "shell-info", "null-answer", "remote-image-blocked",
      "data-image-shown", "remote-fetch-blocked", "root-serves-index", "unknown-path-serves-index"};
  auto lines = log_messages(data);
  for (const auto& name : expected) {
    bool ok = false;
    // The whole line is compared, so a check that logs anything besides ok does not count as
    // passed. The order of the checks does not matter.
    for (const auto& l : lines) ok = ok || l == "[ui] check " + name + " ok";
    EXPECT_TRUE(ok) << name << "\n" << read_file(log);
  }
  // Also catches failing checks that are not in the list above.
  for (const auto& l : lines) EXPECT_EQ(l.find("FAIL"), std::string::npos) << l;
}

// The page is reloaded while a worker streams events into it and its wait for events is held:
// the shell drops the old page's wait and lives on, and the new page's events (several
// thousand, sent one by one, many of them queued while no wait was held) are all handed out in
// order before the answer of the call that sent them.
TEST(Bridge, EventsReachTheReloadedPageInOrderBeforeTheAnswer) {
  TempDir tmp;
  auto env = shell_env(tmp.path());
  env["HV_TEST_RELOAD"] = "1";
  ShellProcess p(HV_BRIDGE_SHELL_EXE, {}, env);
  fs::path data = tmp.path() / "data";
  fs::path log = data / "logs" / "shell.log";
  // Matches the order line whatever its verdict, so a wrong order shows up in the comparison below
  // and not as a timeout.
  ASSERT_TRUE(wait_for_text(log, "[ui] reload-check order", 40s)) << read_file(log);
  std::vector<std::string> checks;
  // The prefix is 18 characters long, its last space included, so only the verdict is kept.
  for (const auto& l : log_messages(data))
    if (l.rfind("[ui] reload-check ", 0) == 0) checks.push_back(l.substr(18));
  // Exactly these two lines in this order: a second reload or an extra check line fails the test
  // too.
  EXPECT_EQ(checks, (std::vector<std::string>{"reloading", "order ok after 1 reload"})) << read_file(log);
}

TEST(Bridge, WindowNobodyShowsIsShownAfterFourSeconds) {
  TempDir tmp;
  // Taken before the process is launched, so the measured time includes startup. It can only be
  // longer than the shell's own delay, which is why just the lower bound is checked.
  auto started = std::chrono::steady_clock::now();
  ShellProcess p(HV_BRIDGE_SHELL_EXE, {}, shell_env(tmp.path()));
  fs::path log = tmp.path() / "data" / "logs" / "shell.log";
  // The check page never shows the window; it logs when the document becomes visible.
  ASSERT_TRUE(wait_for_text(log, "[ui] check reveal-after-ms", 20s)) << read_file(log);
  auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_GE(elapsed, 4s);
  for (const auto& l : log_messages(tmp.path() / "data")) {
    if (l.rfind("[ui] check reveal-after-ms ", 0) == 0) {
      // The page must have begun hidden; a window visible from the start would otherwise pass on a
      // slow launch.
      EXPECT_NE(l.find("(was hidden)"), std::string::npos) << l;
    }
  }
}
