// Deep links, notifications and the game-window search, with the real shell under Xvfb and a
// private session bus, observed through files, the shell log, the page's log lines, a
// notification server stand-in and the desktop's own tools.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <thread>

#include "common/json.hpp"
#include "harness.hpp"
#include "notify_server.hpp"

using namespace hvtest;
using namespace std::chrono_literals;

namespace {

bool wait_line(const fs::path& data, const std::string& msg, std::chrono::milliseconds timeout = 30s) {
  auto until = deadline_in(timeout);
  while (std::chrono::steady_clock::now() < until) {
    if (has_line(data, msg)) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// Runs a tool to its end and answers its output.
RunResult run_tool(const std::string& tool, const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& env = {}) {
  auto exe = on_path(tool);
  if (!exe) return {std::nullopt, "", tool + " missing"};
  ShellProcess p(exe->string(), args, env);
  return p.result(20s);
}

std::map<std::string, std::string> with_plan(std::map<std::string, std::string> env, const hv::json& plan) {
  env["HV_TEST_PLAN"] = plan.dump();
  return env;
}

// A property of the process's visible window (found by its _NET_WM_PID) as X11 holds it.
std::string window_property(int pid, const std::string& name) {
  auto found = run_tool("xdotool", {"search", "--sync", "--onlyvisible", "--pid", std::to_string(pid)});
  if (found.code != 0) return {};
  auto win = static_cast<xcb_window_t>(std::stoul(found.out));
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  std::string out;
  if (!xcb_connection_has_error(c)) {
    auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
                                       nullptr);
    if (atom) {
      auto* prop = xcb_get_property_reply(c, xcb_get_property(c, 0, win, atom->atom, XCB_ATOM_ANY, 0, 1024), nullptr);
      if (prop) {
        out.assign(static_cast<const char*>(xcb_get_property_value(prop)),
                   static_cast<std::size_t>(xcb_get_property_value_length(prop)));
        free(prop);
      }
      free(atom);
    }
  }
  xcb_disconnect(c);
  return out;
}

}  // namespace

TEST(DeepLinks, RegisteredHandedOverAndQueued) {
  TempDir tmp;
  auto env = shell_env(tmp.path());
  fs::path data = tmp.path() / "data";
  fs::create_directories(tmp.path() / "config");
  std::ofstream(tmp.path() / "config" / "mimeapps.list") << "[Default Applications]\ntext/html=web.desktop;\n";

  // The first start keeps its own link as the first queued one.
  ShellProcess shell(HV_DESKTOP_SHELL_EXE, {"halvoren://home"}, env);
  ASSERT_TRUE(wait_line(data, "[ui] taken [\"halvoren://home\"]")) << read_file(data / "logs" / "shell.log");
  fs::path entry = tmp.path() / "xdg-data" / "applications" / "net.halvoren.shell.desktop";
  ASSERT_TRUE(wait_for_text(tmp.path() / "config" / "mimeapps.list", "halvoren", 10s));

  // GIO resolves the scheme to the entry, the other default stays, the entry is valid and its
  // command is the quoted executable.
  std::map<std::string, std::string> xdg = {{"XDG_DATA_HOME", env["XDG_DATA_HOME"]},
                                            {"XDG_CONFIG_HOME", env["XDG_CONFIG_HOME"]}};
  auto mime = run_tool("gio", {"mime", "x-scheme-handler/halvoren"}, xdg);
  EXPECT_NE(mime.out.find("net.halvoren.shell.desktop"), std::string::npos) << mime.out << mime.err;
  EXPECT_NE(read_file(tmp.path() / "config" / "mimeapps.list").find("text/html=web.desktop;"), std::string::npos);
  auto valid = run_tool("desktop-file-validate", {entry.string()});
  EXPECT_EQ(valid.code, 0) << valid.out << valid.err;
  EXPECT_NE(read_file(entry).find("Exec=\"" + fs::canonical(HV_DESKTOP_SHELL_EXE).string() + "\" %u\n"),
            std::string::npos)
      << read_file(entry);

  // A second start hands its link over and ends; the running shell queues it and tells the page.
  auto marker = read_file(data / "telemetry" / "running");
  // The second start came from the desktop with a startup id: the running window presents
  // itself with it.
  auto second_env = env;
  second_env["DESKTOP_STARTUP_ID"] = "hvtest-1_TIME4242";
  ShellProcess second(HV_DESKTOP_SHELL_EXE, {"halvoren://play/x"}, second_env);
  ASSERT_EQ(second.ended(20s), 0);
  EXPECT_TRUE(has_line(data, "link handed to the open launcher"));
  EXPECT_EQ(read_file(data / "telemetry" / "running"), marker);  // the second start wrote no marker
  EXPECT_TRUE(wait_line(data, "link: play"));
  EXPECT_TRUE(wait_line(data, "[ui] taken [\"halvoren://play/x\"]")) << read_file(data / "logs" / "shell.log");
  EXPECT_EQ(window_property(shell.pid(), "_NET_STARTUP_ID"), "hvtest-1_TIME4242");
}

TEST(Notifications, ShownUnderTheEntryAndActivatedIntoTheQueue) {
  NotifyServer server;
  ASSERT_TRUE(server.owned());
  TempDir tmp;
  fs::path data = tmp.path() / "data";
  hv::json plan = hv::json::array(
      {{{"cmd", "os_notify"}, {"args", {{"title", "Match <ready>"}, {"body", "Tom & <b>Jerry</b>"}, {"link", "halvoren://news"}}}},
       {{"cmd", "os_notify"}, {"args", {{"title", "Web"}, {"body", "x"}, {"link", "https://example.com/"}}}}});
  ShellProcess shell(HV_DESKTOP_SHELL_EXE, {}, with_plan(shell_env(tmp.path()), plan));
  ASSERT_TRUE(wait_line(data, "[ui] plan done")) << read_file(data / "logs" / "shell.log");
  EXPECT_TRUE(has_line(data, "[ui] answer os_notify null"));
  auto calls = server.wait_calls(2, 5s);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].summary, "Match <ready>");
  EXPECT_EQ(calls[0].body, "Tom &amp; &lt;b&gt;Jerry&lt;/b&gt;");
  EXPECT_EQ(calls[0].desktop_entry, "net.halvoren.shell");
  EXPECT_EQ(calls[0].icon, "net.halvoren.shell");
  ASSERT_FALSE(calls[0].actions.empty());
  EXPECT_EQ(calls[0].actions[0], "default");

  // Activating the one with a deep link queues the link and tells the page.
  server.activate(calls[0].id);
  EXPECT_TRUE(wait_line(data, "link: news"));
  EXPECT_TRUE(wait_line(data, "[ui] taken [\"halvoren://news\"]")) << read_file(data / "logs" / "shell.log");
  // The web address was dropped: activating that one only shows the window, nothing is queued.
  server.activate(calls[1].id);
  auto visible = run_tool("xdotool", {"search", "--sync", "--onlyvisible", "--pid", std::to_string(shell.pid())});
  EXPECT_EQ(visible.code, 0) << visible.err;
  std::this_thread::sleep_for(500ms);
  int taken = 0;
  for (const auto& m : log_messages(data)) taken += m.starts_with("[ui] taken [\"");
  EXPECT_EQ(taken, 1);
}

TEST(Notifications, ServiceRestartEndsTheOldWaitsAndClicksStillWork) {
  // Sixteen notifications wait for their outcome when the service goes away (as a desktop's
  // notification daemon does when it restarts); a notification of the new service still has a
  // waiter, and its click still arrives.
  auto first = std::make_unique<NotifyServer>();
  ASSERT_TRUE(first->owned());
  TempDir tmp;
  fs::path data = tmp.path() / "data";
  hv::json plan = hv::json::array();
  for (int i = 0; i < 16; ++i) plan.push_back({{"cmd", "os_notify"}, {"args", {{"title", "t"}, {"body", "b"}}}});
  plan.push_back({{"sleep", 5000}});
  plan.push_back({{"cmd", "os_notify"}, {"args", {{"title", "after"}, {"body", "b"}, {"link", "halvoren://news"}}}});
  ShellProcess shell(HV_DESKTOP_SHELL_EXE, {}, with_plan(shell_env(tmp.path()), plan));
  ASSERT_EQ(first->wait_calls(16, 30s).size(), 16u) << read_file(data / "logs" / "shell.log");
  first.reset();  // the service's name loses its owner
  NotifyServer second;
  ASSERT_TRUE(second.owned());
  auto calls = second.wait_calls(1, 20s);
  ASSERT_EQ(calls.size(), 1u) << read_file(data / "logs" / "shell.log");
  EXPECT_EQ(calls[0].summary, "after");
  second.activate(calls[0].id);
  EXPECT_TRUE(wait_line(data, "link: news", 10s)) << read_file(data / "logs" / "shell.log");
  EXPECT_TRUE(wait_line(data, "[ui] taken [\"halvoren://news\"]", 10s)) << read_file(data / "logs" / "shell.log");
}

TEST(Notifications, NoServerIsAnErrorAnswer) {
  TempDir tmp;
  fs::path data = tmp.path() / "data";
  hv::json plan = hv::json::array({{{"cmd", "os_notify"}, {"args", {{"title", "t"}, {"body", "b"}}}}});
  ShellProcess shell(HV_DESKTOP_SHELL_EXE, {}, with_plan(shell_env(tmp.path()), plan));
  ASSERT_TRUE(wait_line(data, "[ui] plan done")) << read_file(data / "logs" / "shell.log");
  bool error = false;
  for (const auto& m : log_messages(data)) error = error || m.starts_with("[ui] error os_notify ");
  EXPECT_TRUE(error) << read_file(data / "logs" / "shell.log");
}

namespace {

// True when the process's window (found by its _NET_WM_PID) is not a child of the root: a
// manager has put it into a frame of its own.
bool inside_a_frame(int pid) {
  auto found = run_tool("xdotool", {"search", "--sync", "--pid", std::to_string(pid)});
  if (found.code != 0) return false;
  auto win = static_cast<xcb_window_t>(std::stoul(found.out));
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  bool framed = false;
  if (!xcb_connection_has_error(c)) {
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    if (auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, win), nullptr)) {
      framed = tree->parent != root;
      free(tree);
    }
  }
  xcb_disconnect(c);
  return framed;
}

// The searches the page makes for a test window: found, too small, and a search cancelled.
void run_game_window_searches(bool with_manager) {
  TempDir tmp;
  fs::path data = tmp.path() / "data";
  std::optional<ShellProcess> wm;
  if (with_manager) {
    auto twm = on_path("twm");
    ASSERT_TRUE(twm) << "twm missing";
    // Windows placed at once (no interactive placement) and only the server's own font.
    std::ofstream(tmp.path() / "twmrc") << "RandomPlacement\nUsePPosition \"on\"\n"
                                           "TitleFont \"fixed\"\nResizeFont \"fixed\"\nMenuFont \"fixed\"\n"
                                           "IconFont \"fixed\"\nIconManagerFont \"fixed\"\n";
    wm.emplace(twm->string(), std::vector<std::string>{"-f", (tmp.path() / "twmrc").string()},
               std::map<std::string, std::string>{});
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(wm->running());
  }
  ShellProcess game(HV_TEST_XWIN_EXE, {"320", "240"}, {});
  ShellProcess splash(HV_TEST_XWIN_EXE, {"190", "600"}, {});
  EXPECT_EQ(inside_a_frame(game.pid()), with_manager);
  hv::json plan = hv::json::array({
      {{"cmd", "game_window"}, {"args", {{"pid", game.pid()}, {"timeoutMs", 15000}}}},
      {{"cmd", "game_window"}, {"args", {{"pid", splash.pid()}, {"timeoutMs", 1000}}}},
      {{"cmd", "game_window"}, {"args", {{"pid", 1}, {"timeoutMs", 60000}}}, {"wait", false}},
      {{"sleep", 600}},
      {{"cmd", "game_window_cancel"}},
  });
  ShellProcess shell(HV_DESKTOP_SHELL_EXE, {}, with_plan(shell_env(tmp.path()), plan));
  ASSERT_TRUE(wait_line(data, "[ui] plan done", 60s)) << read_file(data / "logs" / "shell.log");
  auto log = log_messages(data);
  std::vector<std::string> answers;
  for (const auto& m : log)
    if (m.starts_with("[ui] answer game_window")) answers.push_back(m);
  // The cancelled search answers shortly after the cancel's own answer, in either order.
  if (answers.size() == 4) std::sort(answers.begin() + 2, answers.end());
  EXPECT_EQ(answers, (std::vector<std::string>{"[ui] answer game_window \"found\"",
                                               "[ui] answer game_window \"timeout\"",
                                               "[ui] answer game_window \"cancelled\"",
                                               "[ui] answer game_window_cancel null"}))
      << read_file(data / "logs" / "shell.log");
  if (wm) wm->kill();
}

}  // namespace

TEST(GameWindow, FoundWithoutAWindowManager) { run_game_window_searches(false); }
TEST(GameWindow, FoundInsideAReparentingManagersFrame) { run_game_window_searches(true); }
