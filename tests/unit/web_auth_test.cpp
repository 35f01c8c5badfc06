// The web sign-in window's logic: which login pages open, which navigations are the redirect,
// and the call's life with a window layer that records what it was asked.
#include <gtest/gtest.h>

#include <future>
#include <map>

#include "desktop/web_auth.hpp"
#include "fake_app.hpp"

using namespace hv;

namespace {

// Keeps the specs of the windows it opens; closing one runs its `closed` as GTK would.
class WebWindowApp : public FakeApp {
 public:
  // A set open_error returns before an id is taken, so last_id counts only windows that really
  // opened. Ids start at 1.
  Result<std::uint64_t> web_window_open(WebWindowSpec spec) override {
    if (open_error) return fail(*open_error);
    std::uint64_t id = ++last_id;
    windows[id] = std::move(spec);
    return id;
  }
  void web_window_close(std::uint64_t id) override {
    auto it = windows.find(id);
    if (it == windows.end()) return;
    // The callback is moved out because erasing the entry destroys the spec that holds it. Erasing
    // before the call also means that a callback which closes the same id again finds nothing and
    // returns, so the count goes up once per window.
    auto closed = std::move(it->second.closed);
    windows.erase(it);
    ++closes;
    closed();
  }

  std::map<std::uint64_t, WebWindowSpec> windows;
  std::uint64_t last_id = 0;
  int closes = 0;
  std::optional<std::string> open_error;
};

// Runs the job on another thread, as a job may have to wait for its window's answer. Once get()
// returns, what the job did to the fake app is visible to the test.
Result<json> wait_job(std::function<Result<json>()> job) {
  auto f = std::async(std::launch::async, std::move(job));
  if (f.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return fail("no answer");
  return f.get();
}

}  // namespace

TEST(WebAuthLoginUrl, SchemesAndLoopbackHttp) {
  struct Case {
    const char* url;
    const char* want;  // the normalised address, or "!" + the error text
  };
  const Case cases[] = {
      {"HTTPS://Login.Example.COM/a?b=1", "https://login.example.com/a?b=1"},
      {"https://login.example.com:443/x", "https://login.example.com/x"},
      {"ftp://login.example.com/", "!only http(s) login pages"},
      // A password in the clear is refused with its own text, which the page can explain.
      {"http://login.example.com/", "!login pages must use https"},
      {"http://10.0.0.1/login", "!login pages must use https"},
      {"http://127.0.0.1:8080/login", "http://127.0.0.1:8080/login"},
      {"http://localhost/login", "http://localhost/login"},
      {"http://[::1]:9/login", "http://[::1]:9/login"},
  };
  for (const auto& c : cases) {
    auto got = web_auth_login_url(c.url);
    // Folds success and failure into one string so a single comparison covers both. No normalised
    // address starts with "!", so the two cannot be confused.
    std::string text = got ? *got : "!" + got.error();
    EXPECT_EQ(text, c.want) << c.url;
  }
  // Without a scheme the parser's own message answers.
  auto bare = web_auth_login_url("login.example.com/x");
  ASSERT_FALSE(bare);
  EXPECT_NE(bare.error(), kOnlyHttpLogin);
  EXPECT_FALSE(bare.error().empty());
}

TEST(WebAuthRedirect, MatchesSchemeHostPortExactlyAndThePathAtASlash) {
  struct Case {
    const char* redirect;
    const char* navigation;
    const char* want;  // the caught text, or "" for no match
  };
  const Case cases[] = {
      {"https://example.com/cb", "https://example.com/cb?code=1#frag", "https://example.com/cb?code=1#frag"},
      {"https://example.com/cb", "https://example.com/cb/more", "https://example.com/cb/more"},
      {"https://example.com/cb", "HTTPS://EXAMPLE.com:443/cb?code=1", "https://example.com/cb?code=1"},
      {"https://Example.com/cb", "https://example.com/cb", "https://example.com/cb"},
      {"https://example.com/cb", "https://example.com/cbx?code=1", ""},
      {"https://example.com/cb", "https://example.com.evil/cb?code=1", ""},
      {"https://example.com", "https://example.com.evil/", ""},
      {"https://example.com/cb", "https://example.com:8443/cb", ""},
      {"https://example.com/cb", "http://example.com/cb", ""},
      {"https://example.com/cb", "https://example.com@evil.example/cb", ""},
      {"https://example.com/cb", "https://evil.example/cb?r=https://example.com/cb", ""},
      {"https://example.com/cb", "not an address", ""},
      {"http://127.0.0.1:8000", "http://127.0.0.1:8000/any/path?code=2", "http://127.0.0.1:8000/any/path?code=2"},
      {"http://127.0.0.1:8000/cb", "http://127.0.0.1:8001/cb?code=2", ""},
      {"http://127.0.0.1:8000/cb/", "http://127.0.0.1:8000/cb/x", "http://127.0.0.1:8000/cb/x"},
      {"https://example.com/cb?state=s1", "https://example.com/cb?state=s1&code=1",
       "https://example.com/cb?state=s1&code=1"},
      {"https://example.com/cb?state=s1", "https://example.com/cb?code=1", ""},
  };
  for (const auto& c : cases) {
    // The redirect is parsed once into a target and the navigation is then matched against it. A
    // bad redirect is an error here, while a navigation that cannot be parsed is simply no match.
    auto target = redirect_target(c.redirect);
    ASSERT_TRUE(target) << c.redirect << ": " << target.error();
    auto got = web_auth_redirect_catch(*target, c.navigation);
    EXPECT_EQ(got.value_or(""), c.want) << c.redirect << " <- " << c.navigation;
  }
  EXPECT_FALSE(redirect_target("no scheme"));
}

TEST(WebAuthCall, AnswersTheFirstRedirectAndClosesItsWindow) {
  WebWindowApp app;
  auto windows = std::make_shared<WebAuthWindows>();
  // The window is already open when this returns. The returned job only delivers the answer, which
  // lets the test act on the window before it runs the job.
  auto job = web_auth_start(app, windows, "HTTPS://Login.Example.com/start", "https://app.example/cb", "Sign in");
  ASSERT_EQ(app.windows.size(), 1u);
  // A reference into the fake's map, valid only while the window is open. It must not be used
  // after the job has answered.
  WebWindowSpec& spec = app.windows.begin()->second;
  EXPECT_EQ(spec.url, "https://login.example.com/start");
  EXPECT_EQ(spec.title, "Sign in");
  // Its window events carry its own label; the window layer hands them to the app-wide handler,
  // whose focus rule counts any window's focus.
  EXPECT_EQ(spec.label, "webauth");
  EXPECT_EQ(spec.width, 520);
  EXPECT_EQ(spec.height, 700);
  // The result tells the window layer whether to stop the navigation: ordinary login pages load,
  // the redirect does not.
  EXPECT_FALSE(spec.refuse("https://login.example.com/next"));
  EXPECT_TRUE(spec.refuse("https://app.example/cb?code=first"));
  EXPECT_TRUE(spec.refuse("https://app.example/cb?code=second"));  // refused too, but too late to count
  // Closing the window runs its `closed` callback, which on its own means a null answer. The
  // redirect was recorded earlier and must win over it.
  auto answer = wait_job(job);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, json("https://app.example/cb?code=first"));
  EXPECT_TRUE(app.windows.empty());
  EXPECT_EQ(app.closes, 1);
  EXPECT_FALSE(windows->current);
}

TEST(WebAuthCall, ClosingTheWindowAnswersNull) {
  WebWindowApp app;
  auto windows = std::make_shared<WebAuthWindows>();
  auto job = web_auth_start(app, windows, "https://login.example.com/", "https://app.example/cb", "t");
  ASSERT_EQ(app.windows.size(), 1u);
  // The fake runs `closed` here, just as a real close would. The job then gives null as a success,
  // so giving up on a login is not reported as an error.
  app.web_window_close(app.windows.begin()->first);  // the user closes it
  auto answer = wait_job(job);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_TRUE(answer->is_null());
  EXPECT_EQ(app.closes, 1);
}

TEST(WebAuthCall, TheCancelClosesTheOpenWindowAndItsCallAnswersNull) {
  WebWindowApp app;
  auto windows = std::make_shared<WebAuthWindows>();
  web_auth_cancel(app, *windows);  // nothing open: nothing to close
  EXPECT_EQ(app.closes, 0);
  auto job = web_auth_start(app, windows, "https://login.example.com/", "https://app.example/cb", "t");
  ASSERT_EQ(app.windows.size(), 1u);
  // A copy, because the cancel erases the map entry and the late redirect below still needs a
  // `refuse` to call.
  WebWindowSpec spec = app.windows.begin()->second;
  web_auth_cancel(app, *windows);
  EXPECT_TRUE(app.windows.empty());
  EXPECT_FALSE(windows->current);
  // The page of the closed window reaching the redirect afterwards hands nothing over.
  spec.refuse("https://app.example/cb?code=late");
  auto answer = wait_job(job);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_TRUE(answer->is_null());
  EXPECT_EQ(app.closes, 1);
  // The call has ended and nothing is current, so a repeated cancel must leave the count at 1.
  web_auth_cancel(app, *windows);
  EXPECT_EQ(app.closes, 1);
}

TEST(WebAuthCall, ASecondCallReplacesTheWindowAndTheFirstAnswersNull) {
  WebWindowApp app;
  auto windows = std::make_shared<WebAuthWindows>();
  auto first = web_auth_start(app, windows, "https://login.example.com/1", "https://app.example/cb", "t");
  // The first job has not been run yet. Its null answer must be kept from the moment its window is
  // replaced until somebody asks for it.
  auto second = web_auth_start(app, windows, "https://login.example.com/2", "https://app.example/cb", "t");
  ASSERT_EQ(app.windows.size(), 1u);
  EXPECT_EQ(app.windows.begin()->second.url, "https://login.example.com/2");
  auto answer = wait_job(first);
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->is_null());
  // The first call's end leaves the second window alone.
  ASSERT_EQ(app.windows.size(), 1u);
  // Ending the first call must not close this window or detach it from the second call, whose
  // redirect still has to be caught.
  EXPECT_TRUE(app.windows.begin()->second.refuse("https://app.example/cb?code=2"));
  EXPECT_EQ(*wait_job(second), json("https://app.example/cb?code=2"));
  EXPECT_TRUE(app.windows.empty());
}

TEST(WebAuthCall, RefusalsOpenNoWindow) {
  WebWindowApp app;
  auto windows = std::make_shared<WebAuthWindows>();
  // Even a refused address comes back as a job, and the error is that job's answer. Callers
  // therefore have one path for all failures.
  auto ftp = wait_job(web_auth_start(app, windows, "ftp://login.example.com/", "https://app.example/cb", "t"));
  ASSERT_FALSE(ftp);
  EXPECT_EQ(ftp.error(), "only http(s) login pages");
  EXPECT_FALSE(wait_job(web_auth_start(app, windows, "https://login.example.com/", "cb", "t")));
  // The fake raises last_id on every successful open and open_error is not set yet, so zero proves
  // that neither refusal reached the window layer. The check has to stand before the next line.
  EXPECT_EQ(app.last_id, 0u);
  app.open_error = "cannot open a window";
  auto broken = wait_job(web_auth_start(app, windows, "https://login.example.com/", "https://app.example/cb", "t"));
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), "cannot open a window");
  // A failed open must not leave a window on record, or a later cancel would act on one that never
  // existed.
  EXPECT_FALSE(windows->current);
}
