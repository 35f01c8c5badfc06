// A downloaded interface package switched into the running shell while its window is hidden,
// and the window shown again by the page that the package serves.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "common/json.hpp"
#include "harness.hpp"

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

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// The package's page: says where it comes from and what it was handed, reports ready and shows
// the window.
constexpr const char* kPackageScript = R"(if (window === window.top) run();
async function run() {
  const hv = window.__HV__;
  const info = await hv.invoke("shell_info", {});
  const resume = await hv.invoke("ui_resume", {});
  await hv.invoke("ui_log", { msg: `package page ui ${info.ui} resume ${JSON.stringify(resume)}` });
  await hv.invoke("shell_ready", {});
  await hv.invoke("window_show", {});
  await hv.invoke("ui_log", { msg: "package page shown" });
}
)";

TEST(InterfaceSwitch, PackageSwitchedInWhileHiddenThenShown) {
  TempDir tmp;
  const fs::path data = tmp.path() / "data";
  const std::string version = "9.0.0";
  auto env = shell_env(tmp.path());
  // Shown, asked to switch only while hidden (after the 4 s reveal has passed), then hidden and
  // asked again.
  hv::json resume = {{"screen", "news"}};
  hv::json plan = hv::json::array({
      {{"cmd", "window_show"}},
      {{"sleep", 5000}},
      {{"cmd", "ui_state"}},
      {{"cmd", "ui_apply"}, {"args", {{"onlyHidden", true}, {"resume", resume}}}},
      {{"cmd", "window_to_tray"}},
      {{"cmd", "ui_apply"}, {"args", {{"onlyHidden", true}, {"resume", resume}}}},
  });
  env["HV_TEST_PLAN"] = plan.dump();
  // The window goes to the tray, so a tray host is there.
  const fs::path peer_out = tmp.path() / "peer.txt";
  ShellProcess tray_host(HV_DESKTOP_PEER, {}, {{"HV_PEER_OUT", peer_out.string()}});
  ASSERT_TRUE(wait_for_text(peer_out, "ready", 10s)) << "the desktop peer did not start";
  ShellProcess shell(HV_DESKTOP_SHELL_EXE, {}, env);
  ASSERT_TRUE(wait_line(data, "[ui] taken []")) << read_file(data / "logs" / "shell.log");

  // The package arrives while the built-in page runs.
  const fs::path pkg = data / "ui" / version;
  write(pkg / "assets" / "pkg.js", kPackageScript);
  write(pkg / "index.html",
        "<!doctype html><html><head><meta charset=\"utf-8\"><script type=\"module\" src=\"./assets/pkg.js\">"
        "</script></head><body>package</body></html>");
  write(data / "ui" / "active.json", R"({"requiresShell":"0.5.4","version":")" + version + "\"}");

  ASSERT_TRUE(wait_line(data, "[ui] package page shown", 40s)) << read_file(data / "logs" / "shell.log");
  const std::string log = read_file(data / "logs" / "shell.log");
  EXPECT_TRUE(has_line(data, "[ui] answer ui_state {\"pending\":true,\"serving\":null,\"version\":\"9.0.0\"}")) << log;
  EXPECT_TRUE(has_line(data, "[ui] answer ui_apply \"visible\"")) << log;
  EXPECT_TRUE(has_line(data, "interface 9.0.0 applied without a restart (was built into the exe)")) << log;
  EXPECT_TRUE(has_line(data, "[ui] package page ui 9.0.0 resume {\"screen\":\"news\"}")) << log;
  EXPECT_TRUE(has_line(data, "window ready (interface 9.0.0)")) << log;
  auto xdotool = on_path("xdotool");
  ASSERT_TRUE(xdotool);
  ShellProcess search(xdotool->string(), {"search", "--sync", "--onlyvisible", "--pid", std::to_string(shell.pid())}, {});
  EXPECT_EQ(search.ended(20s), 0);
  for (const auto& m : log_messages(data)) EXPECT_EQ(m.find("refused a navigation"), std::string::npos) << m;
  shell.kill();
  tray_host.kill();
}

}  // namespace
