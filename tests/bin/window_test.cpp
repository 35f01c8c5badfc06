// The window layer against the desktop: the tray item on a stand-in tray host, the launcher
// entry's signals, and the window's geometry kept across starts.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "common/json.hpp"
#include "harness.hpp"

using namespace hvtest;
using namespace std::chrono_literals;

namespace {

std::string command_output(const std::string& cmd) {
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  return out;
}

// The stand-in tray host and launcher-entry listener, writing what it sees to peer.txt.
struct Peer {
  fs::path out;
  std::unique_ptr<ShellProcess> process;
  Peer(const fs::path& root, std::vector<std::string> args = {}) : out(root / "peer.txt") {
    process = std::make_unique<ShellProcess>(HV_DESKTOP_PEER, args,
                                             std::map<std::string, std::string>{{"HV_PEER_OUT", out.string()}});
    EXPECT_TRUE(wait_for_text(out, "ready", 10s)) << "the desktop peer did not start";
  }
  ~Peer() { process->kill(); }
  std::string text() const { return read_file(out); }
};

// The visible top-level X window of the process, as xdotool names it.
std::string window_of(int pid) {
  for (int i = 0; i < 200; ++i) {
    std::string id = command_output("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null");
    if (auto nl = id.find('\n'); nl != std::string::npos && nl > 0) return id.substr(0, nl);
    std::this_thread::sleep_for(100ms);
  }
  return {};
}

struct Geometry {
  int x = -1, y = -1, w = -1, h = -1;
};

Geometry geometry_of(const std::string& window) {
  std::string out = command_output("xdotool getwindowgeometry " + window);
  std::smatch m;
  Geometry g;
  if (std::regex_search(out, m, std::regex(R"(Position: (-?\d+),(-?\d+))"))) {
    g.x = std::stoi(m[1]);
    g.y = std::stoi(m[2]);
  }
  if (std::regex_search(out, m, std::regex(R"(Geometry: (\d+)x(\d+))"))) {
    g.w = std::stoi(m[1]);
    g.h = std::stoi(m[2]);
  }
  return g;
}

// Waits until the window has the wanted place and size (the window system settles late).
Geometry settled(const std::string& window, Geometry want) {
  Geometry g;
  for (int i = 0; i < 50; ++i) {
    g = geometry_of(window);
    if (g.x == want.x && g.y == want.y && g.w == want.w && g.h == want.h) break;
    std::this_thread::sleep_for(100ms);
  }
  return g;
}

}  // namespace

TEST(Tray, RegistersBothLabelsAndItsQuitEndsTheShell) {
  TempDir tmp;
  fs::path go = tmp.path() / "click";
  Peer peer(tmp.path(), {"click-quit=" + go.string()});
  // A runtime folder of the test's own, to see what the shell leaves in it.
  const fs::path run = tmp.path() / "run";
  fs::create_directories(run);
  fs::permissions(run, fs::perms::owner_all);
  auto env = shell_env(tmp.path());
  env["XDG_RUNTIME_DIR"] = run.string();
  ShellProcess shell(HV_SHELL_EXE, {}, env);
  ASSERT_TRUE(wait_for_text(peer.out, "menu ", 30s))
      << peer.text() << read_file(tmp.path() / "data" / "logs" / "shell.log") << "standard error:\n" << shell.err_so_far();
  auto listing = [&] {
    std::string names;
    for (const auto& e : fs::recursive_directory_iterator(run)) names += e.path().lexically_relative(run).string() + "\n";
    return names;
  };
  EXPECT_NE(listing().find("halvoren-tray-"), std::string::npos) << listing();
  std::string seen = peer.text();
  EXPECT_NE(seen.find("item "), std::string::npos) << seen;
  EXPECT_TRUE(std::regex_search(seen, std::regex(R"(menu \d+=Открыть HALVOREN \d+=Выход\n)"))) << seen;
  std::ofstream(go) << "go";
  ASSERT_EQ(shell.ended(20s), 0) << peer.text();
  // The exit path ran: the marker is gone and the geometry saved.
  EXPECT_FALSE(fs::exists(tmp.path() / "data" / "telemetry" / "running"));
  EXPECT_TRUE(fs::exists(tmp.path() / "data" / "window.json"));
  // Nothing of the shell's stays in the runtime folder: not the tray's icon folder, nor WebKit's
  // sandbox descriptions; WebKit's own shared folder may stay, empty. Its bus proxies end a moment
  // after the web process they served, and take their sockets with them.
  std::string left;
  for (int i = 0; i < 50; ++i) {
    left = listing();
    if (left == "" || left == "webkitgtk\n") break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(left == "" || left == "webkitgtk\n") << left;
}

TEST(Tray, LauncherEntryGetsCountAndProgress) {
  TempDir tmp;
  Peer peer(tmp.path());
  ShellProcess shell(HV_WINDOW_SHELL_EXE, {}, shell_env(tmp.path()));
  fs::path log = tmp.path() / "data" / "logs" / "shell.log";
  ASSERT_TRUE(wait_for_text(log, "[ui] window calls done", 40s)) << read_file(log);
  ASSERT_TRUE(wait_for_text(peer.out, "count=99", 5s)) << peer.text();
  std::string uri = "launcher application://net.halvoren.shell.desktop ";
  std::vector<std::string> want = {
      uri + "count=3 count-visible=True",
      uri + "progress=0.4 progress-visible=True",
      uri + "progress-visible=True",
      uri + "count=99 count-visible=True",
      uri + "progress-visible=False",
  };
  std::vector<std::string> lines;
  std::istringstream in(peer.text());
  for (std::string l; std::getline(in, l);)
    if (l.starts_with("launcher ")) lines.push_back(l);
  EXPECT_EQ(lines, want) << peer.text();
  EXPECT_EQ(read_file(log).find("FAIL"), std::string::npos) << read_file(log);
}

TEST(WindowGeometry, ComesBackWhereItWasLeftAndCentresOffScreenPlaces) {
  TempDir tmp;
  fs::path go = tmp.path() / "click";
  fs::path data = tmp.path() / "data";
  {
    Peer peer(tmp.path(), {"click-quit=" + go.string()});
    ShellProcess shell(HV_SHELL_EXE, {}, shell_env(tmp.path()));
    std::string win = window_of(shell.pid());
    ASSERT_FALSE(win.empty());
    // The first start on a 1920 x 1080 screen: the default size raised to the minimum, centred.
    Geometry first = settled(win, {320, 165, 1280, 750});
    EXPECT_EQ(first.x, 320);
    EXPECT_EQ(first.w, 1280);
    command_output("xdotool windowsize " + win + " 1400 900 windowmove " + win + " 200 150");
    Geometry moved = settled(win, {200, 150, 1400, 900});
    ASSERT_EQ(moved.x, 200);
    ASSERT_EQ(moved.h, 900);
    ASSERT_TRUE(wait_for_text(peer.out, "menu ", 30s)) << peer.text() << "standard error:\n" << shell.err_so_far();
    std::ofstream(go) << "go";
    ASSERT_EQ(shell.ended(20s), 0);
  }
  EXPECT_EQ(read_file(data / "window.json"), R"({"width":1400.0,"height":900.0,"maximized":false,"x":200,"y":150})");

  {
    ShellProcess shell(HV_SHELL_EXE, {}, shell_env(tmp.path()));
    std::string win = window_of(shell.pid());
    ASSERT_FALSE(win.empty());
    Geometry again = settled(win, {200, 150, 1400, 900});
    EXPECT_EQ(again.x, 200);
    EXPECT_EQ(again.y, 150);
    EXPECT_EQ(again.w, 1400);
    EXPECT_EQ(again.h, 900);
    // Without a tray host the shell goes on and says why.
    EXPECT_TRUE(wait_for_text(data / "logs" / "shell.log", "tray unavailable: no StatusNotifierWatcher", 5s));
    shell.kill();
  }

  // A place on no monitor: the saved size, centred.
  std::ofstream(data / "window.json", std::ios::trunc)
      << R"({"width":1400.0,"height":900.0,"maximized":false,"x":5000,"y":150})";
  ShellProcess shell(HV_SHELL_EXE, {}, shell_env(tmp.path()));
  std::string win = window_of(shell.pid());
  ASSERT_FALSE(win.empty());
  Geometry centred = settled(win, {260, 90, 1400, 900});
  EXPECT_EQ(centred.x, 260);
  EXPECT_EQ(centred.y, 90);
  EXPECT_EQ(centred.w, 1400);
  shell.kill();
}

TEST(Tray, LauncherEntryNamesTheEntryThatStartsTheWindow) {
  TempDir tmp;
  Peer peer(tmp.path());
  auto env = shell_env(tmp.path());
  // A count before the menu shortcut exists, then the shortcut, then a count and a progress.
  env["HV_TEST_PLAN"] = hv::json::array({{{"cmd", "window_show"}},
                                          {{"cmd", "set_badge"}, {"args", {{"count", 3}}}},
                                          {{"cmd", "shortcut_create"}, {"args", {{"kind", "menu"}}}},
                                          {{"cmd", "set_badge"}, {"args", {{"count", 5}}}},
                                          {{"cmd", "win_progress"}, {"args", {{"state", "normal"}, {"value", 50}}}}})
                            .dump();
  ShellProcess shell(HV_DESKTOP_SHELL_EXE, {}, env);
  fs::path log = tmp.path() / "data" / "logs" / "shell.log";
  ASSERT_TRUE(wait_for_text(log, "[ui] plan done", 40s)) << read_file(log);
  ASSERT_TRUE(wait_for_text(peer.out, "progress=0.5", 5s)) << peer.text();
  std::vector<std::string> lines;
  std::istringstream in(peer.text());
  for (std::string l; std::getline(in, l);)
    if (l.starts_with("launcher ")) lines.push_back(l.substr(0, l.find(' ', 9)));
  // Without a menu entry the link handler's entry is the one that starts the window; once the
  // menu entry exists, that one is.
  EXPECT_EQ(lines, (std::vector<std::string>{"launcher application://net.halvoren.shell.desktop",
                                             "launcher application://HALVOREN.desktop",
                                             "launcher application://HALVOREN.desktop"}))
      << peer.text();

  // Both entries tie the window to themselves: their StartupWMClass is the window's class, and
  // the window's class and instance are the application id.
  const fs::path apps = tmp.path() / "xdg-data" / "applications";
  ASSERT_TRUE(wait_for_text(apps / "net.halvoren.shell.desktop", "StartupWMClass", 10s));
  for (const char* entry : {"net.halvoren.shell.desktop", "HALVOREN.desktop"})
    EXPECT_NE(read_file(apps / entry).find("\nStartupWMClass=net.halvoren.shell\n"), std::string::npos)
        << entry << "\n" << read_file(apps / entry);
  std::string win = window_of(shell.pid());
  ASSERT_FALSE(win.empty());
  std::string by_class =
      command_output("xdotool search --onlyvisible --class '^net\\.halvoren\\.shell$' 2>/dev/null");
  std::string by_instance =
      command_output("xdotool search --onlyvisible --classname '^net\\.halvoren\\.shell$' 2>/dev/null");
  EXPECT_NE(by_class.find(win), std::string::npos) << by_class;
  EXPECT_NE(by_instance.find(win), std::string::npos) << by_instance;
  shell.kill();
}

// The tray host (a panel) starts after the shell, and restarts: each host it meets gets the
// item, with its menu, and while no host is there the window does not go to the tray.
TEST(Tray, RegistersWithAHostThatComesLaterAndAgainAfterItRestarts) {
  TempDir tmp;
  auto env = shell_env(tmp.path());
  env["HV_TEST_PLAN"] = hv::json::array({{{"cmd", "window_show"}}, {{"cmd", "window_to_tray"}}}).dump();
  ShellProcess shell(HV_DESKTOP_SHELL_EXE, {}, env);
  const fs::path data = tmp.path() / "data";
  const fs::path log = data / "logs" / "shell.log";
  ASSERT_TRUE(wait_for_text(log, "[ui] plan done", 40s)) << read_file(log);
  EXPECT_TRUE(has_line(data, "tray unavailable: no StatusNotifierWatcher on the session bus")) << read_file(log);
  EXPECT_TRUE(has_line(data, "[ui] error window_to_tray no tray")) << read_file(log);

  for (int host = 1; host <= 2; ++host) {
    const fs::path place = tmp.path() / std::to_string(host);
    fs::create_directories(place);
    Peer peer(place);
    EXPECT_TRUE(wait_for_text(peer.out, "menu ", 30s))
        << "host " << host << ":\n" << peer.text() << "standard error:\n" << shell.err_so_far();
    EXPECT_TRUE(std::regex_search(peer.text(), std::regex(R"(menu \d+=Открыть HALVOREN \d+=Выход\n)"))) << peer.text();
  }
  EXPECT_TRUE(shell.running()) << "standard error:\n" << shell.err_so_far();
  shell.kill();
}
