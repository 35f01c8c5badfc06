// Notifications: what is handed to the notification layer and what an activation does,
// through a notification layer that the test drives.
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

#include "core_test_support.hpp"
#include "desktop/link_inbox.hpp"
#include "desktop/notify.hpp"
#include "fake_app.hpp"

using namespace hv;
using namespace std::chrono_literals;

namespace {

// Stands in for the desktop's notification service. A waiter thread blocks in wait() until the
// test calls finish() with the same id, so the test decides when and how each toast ends.
class ScriptedNotifier : public Notifier {
 public:
  Result<std::uint64_t> show(const std::string& title, const std::string& body) override {
    std::lock_guard lock(mu_);
    // With an error set, nothing is recorded and no id is given out.
    if (!error.empty()) return fail(error);
    shown.push_back({title, body});
    // Ids count from 1 in the order shown, so the first toast is finished with finish(1, ...).
    return static_cast<std::uint64_t>(shown.size());
  }
  NotifyOutcome wait(std::uint64_t id) override {
    std::unique_lock lock(mu_);
    ++waits;
    // One condition variable serves both directions: this wakes a test in wait_waits, while
    // finish() wakes the waiters. Each side checks its own condition again, so a wake-up meant for
    // the other does no harm.
    cv_.notify_all();
    // An outcome stored before the wait began is found at once, so finish() may come first.
    cv_.wait(lock, [&] { return outcomes.contains(id); });
    return outcomes[id];
  }
  void finish(std::uint64_t id, NotifyOutcome outcome) {
    std::lock_guard lock(mu_);
    outcomes[id] = outcome;
    cv_.notify_all();
  }
  bool wait_waits(int n) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, 5s, [&] { return waits >= n; });
  }
  int wait_count() {
    std::lock_guard lock(mu_);
    return waits;
  }

  std::string error;
  std::vector<std::pair<std::string, std::string>> shown;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::uint64_t, NotifyOutcome> outcomes;
  int waits = 0;
};

// A notifier that outlives the waiter threads of its test (kept reachable until exit).
ScriptedNotifier& lasting_notifier() {
  // The vector is allocated and never deleted, so no destructor runs at exit under a thread that
  // is still blocked in wait(). The unique_ptr keeps each notifier at its address when the vector
  // grows.
  static auto* all = new std::vector<std::unique_ptr<ScriptedNotifier>>;
  static std::mutex mu;
  std::lock_guard lock(mu);
  all->push_back(std::make_unique<ScriptedNotifier>());
  return *all->back();
}

// Polls for up to about 5 seconds, 500 rounds of 10 ms, for results that come from another thread.
bool wait_until(const std::function<bool()>& f) {
  for (int i = 0; i < 500; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

}  // namespace

TEST(Notify, BodyIsEscapedForMarkup) {
  EXPECT_EQ(markup_escape(R"(<b>Tom & "Jerry"</b> it's)"), "&lt;b&gt;Tom &amp; &quot;Jerry&quot;&lt;/b&gt; it&apos;s");
  EXPECT_EQ(markup_escape("Сервер готов"), "Сервер готов");
}

TEST(Notify, ActivationDependsOnTheLink) {
  struct Case {
    std::optional<std::string> link;
    NotifyOutcome outcome;
    std::vector<std::string> queued;
    int shown;
  } cases[] = {
      {"halvoren://news", NotifyOutcome::Activated, {"halvoren://news"}, 1},
      {std::nullopt, NotifyOutcome::Activated, {}, 1},
      // Links that fail the link test are dropped: activating only shows the window.
      {"https://example.com/", NotifyOutcome::Activated, {}, 1},
      {"halvoren://a\nb", NotifyOutcome::Activated, {}, 1},
      {"halvoren://news", NotifyOutcome::Dismissed, {}, 0},
      {"halvoren://news", NotifyOutcome::Failed, {}, 0},
  };
  for (const auto& c : cases) {
    test::CoreShell core;
    FakeApp& app = lasting_fake_app();
    app.has_window = true;
    ScriptedNotifier* notifier = &lasting_notifier();
    ASSERT_TRUE(notify_show(app, core.shell, *notifier, "Title <1>", "a & b", c.link));
    ASSERT_EQ(notifier->shown.size(), 1u);
    // The title is passed on as it is, while only the body is escaped for markup.
    EXPECT_EQ(notifier->shown[0], (std::pair<std::string, std::string>{"Title <1>", "a &amp; b"}));
    ASSERT_TRUE(notifier->wait_waits(1));
    notifier->finish(1, c.outcome);
    // The waiter has to be gone before its effects are checked, and the counter is global, so each
    // case must also bring it back to 0 for the next one.
    ASSERT_TRUE(wait_until([&] { return notify_waiters.load() == 0; }));
    EXPECT_EQ(app.shown(), c.shown) << c.link.value_or("none");
    // An accepted link has to arrive twice: in the queue that the page empties and as an event to
    // the page.
    EXPECT_EQ(deep_link_take(*core.shell), c.queued);
    EXPECT_EQ(app.payloads("deep-link").size(), c.queued.size());
  }
}

TEST(Notify, LayerErrorIsTheAnswer) {
  test::CoreShell core;
  ScriptedNotifier notifier;
  notifier.error = "org.freedesktop.DBus.Error.ServiceUnknown: no server";
  auto r = notify_show(lasting_fake_app(), core.shell, notifier, "t", "b", std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), notifier.error);
  // A failed show starts no waiter, which is why a notifier on the stack is enough in this test.
  EXPECT_EQ(notify_waiters.load(), 0);
}

TEST(Notify, SeventeenthToastHasNoWaiter) {
  test::CoreShell core;
  FakeApp& app = lasting_fake_app();
  ScriptedNotifier* notifier = &lasting_notifier();
  for (int i = 0; i < 17; ++i) ASSERT_TRUE(notify_show(app, core.shell, *notifier, "t", "b", std::nullopt));
  ASSERT_TRUE(notifier->wait_waits(16));
  // Gives a seventeenth waiter time to appear. Without the pause the count could read 16 merely
  // because that thread had not started yet.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(notifier->wait_count(), 16);
  EXPECT_EQ(notify_waiters.load(), 16);
  // Activated is chosen because it would show the window if anyone were waiting, and the last
  // check expects no window shown.
  notifier->finish(17, NotifyOutcome::Activated);  // no one waits for it
  // Ends all 16 threads, so that the global count is back at 0 for other tests.
  for (std::uint32_t id = 1; id <= 16; ++id) notifier->finish(id, NotifyOutcome::Dismissed);
  ASSERT_TRUE(wait_until([&] { return notify_waiters.load() == 0; }));
  EXPECT_EQ(app.shown(), 0);
}
