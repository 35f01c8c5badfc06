// The web sign-in of the demo core in the real shell, with real keys under openbox: the launcher's
// Cancel closes the sign-in window it opened, and the player stays on the login screen, signed
// out. A stand-in site on loopback plays the outside login page. Screenshots of the open window
// and of the screen after the cancel are kept in the test's folder (and $HV_SHOTS when set).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "harness.hpp"
#include "login_pages.hpp"
#include "standin_window.hpp"

using namespace hvtest;
using namespace std::chrono_literals;

namespace {

// The sign-in window's title in the page's first language.
const std::string kSignInTitle = "Вход в HALVOREN";

class WebSignIn : public StandinWindowTest {
 protected:
  void SetUp() override {
    window_setup({"java", "xdotool", "import", "openbox"});
    if (!set_up()) return;
    std::filesystem::remove(data_ / "standin-signin.json");  // the player starts signed out
    serve_login_pages(site_, "", "c0de-7");
    auto env = standin_shell_env(tmp_.path(), record_, "normal");
    const std::string redirect = site_.url("/callback");
    env["HV_STANDIN_WEB_LOGIN"] = site_.url("/login?redirect=" + url_encode(redirect));
    env["HV_STANDIN_WEB_REDIRECT"] = redirect;
    shell_.emplace(HV_SHELL_EXE, std::vector<std::string>{}, env);
  }

  bool recorded(const std::string& text) { return read_file(record_).find(text) != std::string::npos; }

  // The first visible window of the shell's process with that exact title; empty when none.
  std::string window_named(const std::string& title) {
    auto found = xdo({"search", "--all", "--onlyvisible", "--pid", std::to_string(shell_->pid()), "--name", "^" + title + "$"});
    auto ids = lines_of(found.out);
    return ids.empty() ? std::string{} : ids.front();
  }

  hv::test::LoopbackHttpServer site_;
};

TEST_F(WebSignIn, TheLaunchersCancelClosesTheWindowAndSignsNobodyIn) {
  if (!set_up()) return;
  ASSERT_TRUE(eventually([&] { return logged("[ui] screen login"); }, 120s)) << log();
  ASSERT_TRUE(activate_window()) << log();
  std::this_thread::sleep_for(budget(1500ms));  // the login screen's entrance

  // The method list: after the top bar's four buttons come the methods; the web one is the fifth.
  keys({"Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Return"});
  ASSERT_TRUE(eventually([&] { return recorded(R"("m":"selectAuth")") && recorded(R"("name":"web")"); }, 30s))
      << read_file(record_);
  // The web view's one button, under the hint in the middle of the window, opens the sign-in window.
  std::this_thread::sleep_for(budget(1s));  // the method's view coming in
  click_at(640, 489);
  std::string sign_in;
  ASSERT_TRUE(eventually([&] { return !(sign_in = window_named(kSignInTitle)).empty(); }, 30s)) << log();
  ASSERT_TRUE(eventually([&] {
    auto reqs = site_.requests();
    return std::any_of(reqs.begin(), reqs.end(), [](const auto& r) { return r.target.starts_with("/login"); });
  }, 30s)) << log() << read_file(record_);
  // Moved aside, as a player would, to reach the launcher's Cancel under it.
  ASSERT_EQ(xdo({"windowmove", "--sync", sign_in, "0", "0"}).code, 0);
  std::this_thread::sleep_for(500ms);
  shot("web-sign-in-open", "root");

  // The waiting view's Cancel, where the button stood.
  ASSERT_EQ(xdo({"windowactivate", "--sync", id_}).code, 0);
  click_at(640, 504);
  EXPECT_TRUE(eventually([&] { return window_named(kSignInTitle).empty(); }, 20s)) << "the sign-in window stayed open\n" << log();
  std::this_thread::sleep_for(500ms);
  shot("web-sign-in-cancelled", "root");
  EXPECT_FALSE(recorded(R"("m":"auth")")) << read_file(record_);
  EXPECT_FALSE(logged("[ui] screen home")) << log();
  EXPECT_TRUE(shell_->running());
}

}  // namespace
