// The taskbar badge through the real page and the stand-in core: the core's announcement stays
// on screen as a toast and counts 1 on the desktop's launcher entry, and closing the toast
// counts 0. No tray host and no dock hold the session bus here; the shell's own signals must
// still reach it.
#include <gtest/gtest.h>

#include <sstream>

#include "harness.hpp"
#include "notify_server.hpp"

using namespace hvtest;
using namespace std::chrono_literals;

namespace {
// Where the newest toast's close button lies, from the window's top-right corner: on home the
// toasts stand below the small buttons of the cards at the top right.
constexpr int kToastCloseFromRight = 40;
constexpr int kToastCloseFromTop = 188;
}  // namespace

TEST(BadgeEndToEnd, AnAnnouncementCountsOneAndClosingItCountsZero) {
  auto java = on_path("java");
  if (!java) GTEST_SKIP() << "no java on PATH";
  for (const char* tool : {"xdotool", "import"}) ASSERT_TRUE(on_path(tool)) << tool << " is missing";
  ASSERT_TRUE(fs::exists(standin_jar())) << standin_jar() << " is missing: build the standin-core target";
  NotifyServer server;
  ASSERT_TRUE(server.owned());
  TempDir tmp;
  const fs::path shots = tmp.path() / "shots";
  fs::create_directories(shots);
  // The screenshots are kept (under HV_SHOTS) however the test ends.
  struct KeepShots {
    fs::path folder;
    ~KeepShots() { keep_shots(folder); }
  } keep{shots};

  // A listener of the launcher entry's signals only (no tray host on this bus).
  const fs::path seen = tmp.path() / "entry.txt";
  ShellProcess peer(HV_DESKTOP_PEER, {"launcher-only"}, {{"HV_PEER_OUT", seen.string()}});
  ASSERT_TRUE(wait_for_text(seen, "ready", 10s)) << "the launcher entry listener did not start:\n" << peer.err_so_far();

  // The kept sign-in; the demo core announces a fair some seconds after it.
  auto env = standin_shell_env(tmp.path(), tmp.path() / "record.txt", "signed-in");
  env["HV_STANDIN_NOTICES"] = "\x01";
  ShellProcess shell(HV_SHELL_EXE, {}, env);
  const fs::path data = tmp.path() / "data";
  auto report = [&] {
    return "entry signals:\n" + read_file(seen) + "shell log:\n" + read_file(data / "logs" / "shell.log") +
           "standard error:\n" + shell.err_so_far();
  };
  const std::string entry = "launcher application://net.halvoren.shell.desktop ";
  ASSERT_TRUE(wait_for_text(seen, entry + "count=1 count-visible=True", 120s)) << report();
  run_on_path("import", {"-window", "root", (shots / "badge-announced.png").string()});

  // The close button of the newest toast, at the window's top right. The demo's other toasts may
  // lie above the announcement's: they are closed too, until the announcement's is.
  std::string id;
  ASSERT_TRUE(eventually([&] {
    std::istringstream ids(xdo({"search", "--onlyvisible", "--pid", std::to_string(shell.pid()), "--name", "^HALVOREN$"}).out);
    return static_cast<bool>(ids >> id);
  }));
  const WinGeometry g = window_geometry(id);
  const int x = g.x + g.width - kToastCloseFromRight, y = g.y + kToastCloseFromTop;
  ASSERT_TRUE(eventually([&] {
    xdo({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
    xdo({"click", "1"});
    return read_file(seen).find(entry + "count=0 count-visible=False") != std::string::npos;
  }, 20s)) << (run_on_path("import", {"-window", "root", (shots / "badge-not-closed.png").string()}), report());
  run_on_path("import", {"-window", "root", (shots / "badge-closed.png").string()});
  EXPECT_TRUE(shell.running()) << report();
  shell.kill();
}
