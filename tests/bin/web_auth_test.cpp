// The web sign-in window in the real shell under Xvfb: the desktop test page calls web_auth
// through the command bridge and logs the answer; a stand-in sign-in site on loopback plays
// the outside login page and records what the window fetched from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "common/json.hpp"
#include "harness.hpp"
#include "login_pages.hpp"

using namespace hvtest;
using namespace std::chrono_literals;

namespace {

constexpr const char* kTitle = "HALVOREN sign-in check";

std::optional<std::string> wait_answer(const fs::path& data, std::chrono::milliseconds timeout = 30s) {
  auto until = deadline_in(timeout);
  while (std::chrono::steady_clock::now() < until) {
    for (const auto& m : log_messages(data))
      if (m.starts_with("[ui] answer web_auth ") || m.starts_with("[ui] error web_auth ")) return m;
    std::this_thread::sleep_for(50ms);
  }
  return std::nullopt;
}

// Requests the site saw whose path is `path` (the query aside).
std::size_t hits(const hv::test::LoopbackHttpServer& site, std::string_view path) {
  auto reqs = site.requests();
  return static_cast<std::size_t>(std::count_if(reqs.begin(), reqs.end(), [&](const hv::test::HttpRequest& r) {
    return r.target.substr(0, r.target.find('?')) == path;
  }));
}

bool wait_hit(const hv::test::LoopbackHttpServer& site, std::string_view path, std::chrono::milliseconds timeout = 30s) {
  auto until = deadline_in(timeout);
  while (std::chrono::steady_clock::now() < until) {
    if (hits(site, path) > 0) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

RunResult run_tool(const std::string& exe, const std::vector<std::string>& args) {
  ShellProcess p(exe, args, {});
  return p.result(20s);
}

// The X window id of the sign-in window, found by its title; empty when there is none.
std::string sign_in_window(bool wait) {
  auto xdotool = on_path("xdotool");
  if (!xdotool) return {};
  std::vector<std::string> args = {"search"};
  if (wait) args.push_back("--sync");
  args.insert(args.end(), {"--name", std::string("^") + kTitle + "$"});
  auto r = run_tool(xdotool->string(), args);
  if (r.code != 0) return {};
  return r.out.substr(0, r.out.find('\n'));
}

// A shell whose page makes the given calls of web_auth (then the rest of the plan).
struct AuthShell {
  explicit AuthShell(const hv::json& plan) {
    auto env = shell_env(tmp.path());
    env["HV_TEST_PLAN"] = plan.dump();
    shell.emplace(HV_DESKTOP_SHELL_EXE, std::vector<std::string>{}, env);
  }
  std::string log() const { return read_file(data / "logs" / "shell.log"); }

  TempDir tmp;
  fs::path data = tmp.path() / "data";
  std::optional<ShellProcess> shell;
};

hv::json web_auth(const std::string& url, const std::string& redirect, bool wait = true) {
  hv::json step = {{"cmd", "web_auth"}, {"args", {{"url", url}, {"redirect", redirect}, {"title", kTitle}}}};
  if (!wait) step["wait"] = false;
  return step;
}

}  // namespace

// The site's form goes to the agreed address with a code: the call answers that address, the
// site never sees a request for it, and the window is gone.
TEST(WebAuthWindow, TheRedirectIsAnsweredWithoutBeingLoaded) {
  hv::test::LoopbackHttpServer site;
  serve_login_pages(site, "", "c0de-1");
  std::string redirect = site.url("/callback");
  AuthShell s(hv::json::array({web_auth(site.url("/login?auto=1&redirect=" + url_encode(redirect)), redirect)}));
  auto answer = wait_answer(s.data);
  ASSERT_TRUE(answer) << s.log();
  EXPECT_EQ(*answer, "[ui] answer web_auth " + hv::json(redirect + "?code=c0de-1").dump());
  EXPECT_EQ(hits(site, "/submit"), 1u);
  EXPECT_EQ(hits(site, "/callback"), 0u);
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(sign_in_window(false), "");
}

// A page in the window looks for the command bridge and reports what it found through the
// redirect: nothing.
TEST(WebAuthWindow, APageInTheWindowFindsNoBridge) {
  hv::test::LoopbackHttpServer site;
  serve_login_pages(site, "", "x");
  std::string redirect = site.url("/callback");
  AuthShell s(hv::json::array({web_auth(site.url("/probe?redirect=" + url_encode(redirect)), redirect)}));
  auto answer = wait_answer(s.data);
  ASSERT_TRUE(answer) << s.log();
  EXPECT_EQ(*answer, "[ui] answer web_auth " + hv::json(redirect + "?bridge=none").dump());
}

// Addresses that only begin like the agreed one load as any other page; closing the window
// then answers null.
TEST(WebAuthWindow, LookAlikeAddressesDoNotMatchAndClosingAnswersNull) {
  ASSERT_TRUE(on_path("xdotool")) << "xdotool is needed (scripts/install-deps.sh installs it)";
  struct Case {
    std::string goes_to;   // where the site's form sends the window
    std::string redirect;  // what the call waits for
    std::string seen;      // the site's path that shows the address was loaded ("": none to see)
  };
  for (int i = 0; i < 3; ++i) {
    hv::test::LoopbackHttpServer site;
    hv::test::LoopbackHttpServer other;
    serve_login_pages(site, "", "x");
    const Case cases[] = {
        {site.url("/callback"), other.url("/callback"), "/callback"},   // another port
        {site.url("/callbackx"), site.url("/callback"), "/callbackx"},  // not at a "/"
        {"https://example.com.evil/cb", "https://example.com", ""},     // a longer host name
    };
    const Case& c = cases[i];
    AuthShell s(hv::json::array({web_auth(site.url("/login?auto=1&redirect=" + url_encode(c.goes_to)), c.redirect)}));
    ASSERT_TRUE(wait_hit(site, "/submit")) << s.log();
    if (!c.seen.empty()) EXPECT_TRUE(wait_hit(site, c.seen)) << c.goes_to;
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(wait_answer(s.data, 10ms)) << c.goes_to << "\n" << s.log();
    std::string window = sign_in_window(true);
    ASSERT_FALSE(window.empty());
    ASSERT_EQ(run_tool(HV_WM_CLOSE_EXE, {window}).code, 0);
    auto answer = wait_answer(s.data);
    ASSERT_TRUE(answer) << s.log();
    EXPECT_EQ(*answer, "[ui] answer web_auth null") << c.goes_to;
    EXPECT_TRUE(s.shell->running());  // the main window stays
  }
}

// Quitting the application while the window waits ends the process with code 0. The page quits
// a while after opening the window, long enough for its login page to be fetched first.
TEST(WebAuthWindow, QuittingWhileItIsOpenEndsTheProcess) {
  hv::test::LoopbackHttpServer site;
  serve_login_pages(site, "", "x");
  std::string redirect = site.url("/callback");
  AuthShell s(hv::json::array({web_auth(site.url("/login"), redirect, false), {{"sleep", 8000}},
                               {{"cmd", "app_quit"}}}));
  ASSERT_TRUE(wait_hit(site, "/login")) << s.log();
  EXPECT_FALSE(sign_in_window(true).empty());
  EXPECT_EQ(s.shell->ended(30s), 0) << "after app_quit\n" << s.log();
}

namespace {

// The processes below `pid` as (pid, parent, name) from /proc.
struct ProcInfo {
  int pid, ppid;
  std::string comm;
};
std::vector<ProcInfo> process_table() {
  std::vector<ProcInfo> out;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::string stat = read_file(e.path() / "stat");
    auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size()) continue;
    int ppid = std::atoi(stat.c_str() + close + 4);
    out.push_back({std::stoi(name), ppid, stat.substr(open + 1, close - open - 1)});
  }
  return out;
}

// How many web processes of the shell run inside bubblewrap: bwrap children of the shell with a
// WebKit web process below them.
int sandboxed_web_processes(int shell_pid) {
  auto table = process_table();
  auto below = [&](int root, auto&& self) -> bool {
    for (const auto& p : table)
      if (p.ppid == root && (p.comm.starts_with("WebKitWebProces") || self(p.pid, self))) return true;
    return false;
  };
  int n = 0;
  for (const auto& p : table)
    if (p.ppid == shell_pid && p.comm == "bwrap" && below(p.pid, below)) ++n;
  return n;
}

}  // namespace

// A site that hands the window files (an attachment, a type no view shows, a link with
// "download"): none of them is saved, and the sign-in goes on. The window's web process, like
// the main window's, runs in WebKit's sandbox.
TEST(WebAuthWindow, RemoteFilesAreNeverSavedAndWebProcessesAreSandboxed) {
  hv::test::LoopbackHttpServer site;
  site.serve_path("/attach", [](const hv::test::HttpRequest&) {
    hv::test::CannedResponse r;
    r.headers.emplace_back("Content-Type", "text/plain");
    r.headers.emplace_back("Content-Disposition", "attachment; filename=\"attach.txt\"");
    r.body = "saved?";
    return r;
  });
  site.serve_path("/blob", [](const hv::test::HttpRequest&) {
    hv::test::CannedResponse r;
    r.headers.emplace_back("Content-Type", "application/x-hv-unknown");
    r.body = "saved?";
    return r;
  });
  std::string redirect = site.url("/callback");
  site.serve_path("/files", [redirect](const hv::test::HttpRequest&) {
    return html_page(
        "<body><script>\n"
        "const a = document.createElement('a'); a.href = '/blob?link=1'; a.download = 'link.bin';\n"
        "document.body.append(a); a.click();\n"
        "setTimeout(() => { location.href = '/attach'; }, 700);\n"
        "setTimeout(() => { location.href = '/blob'; }, 1400);\n"
        "setTimeout(() => { location.href = " + hv::json(redirect + "?done=1").dump() + "; }, 4000);\n"
        "</script></body>");
  });
  for (bool sandbox : {true, false}) {
    TempDir tmp;
    auto env = shell_env(tmp.path());
    // The desktop's download folder, where a download would land.
    env["HOME"] = (tmp.path() / "home").string();
    fs::create_directories(tmp.path() / "config");
    fs::create_directories(tmp.path() / "home" / "dl");
    std::ofstream(tmp.path() / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/dl\"\n";
    if (!sandbox) env["HV_WEB_SANDBOX"] = "off";
    env["HV_TEST_PLAN"] = hv::json::array({web_auth(site.url("/files"), redirect)}).dump();
    ShellProcess shell(HV_DESKTOP_SHELL_EXE, {}, env);
    const fs::path data = tmp.path() / "data";
    ASSERT_TRUE(wait_hit(site, "/files")) << read_file(data / "logs" / "shell.log");
    // The main window's web process and the sign-in window's.
    EXPECT_EQ(sandboxed_web_processes(shell.pid()), sandbox ? 2 : 0);
    auto answer = wait_answer(data);
    ASSERT_TRUE(answer) << read_file(data / "logs" / "shell.log");
    EXPECT_EQ(*answer, "[ui] answer web_auth " + hv::json(redirect + "?done=1").dump());
    EXPECT_GE(hits(site, "/attach"), 1u);
    EXPECT_GE(hits(site, "/blob"), 1u);
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(tmp.path() / "home", ec)) {
      const std::string name = e.path().filename().string();
      EXPECT_EQ(name.find("attach"), std::string::npos) << e.path();
      EXPECT_EQ(name.find("blob"), std::string::npos) << e.path();
      EXPECT_EQ(name.find("link"), std::string::npos) << e.path();
    }
    EXPECT_TRUE(fs::is_empty(tmp.path() / "home" / "dl", ec));
    shell.kill();
  }
}
