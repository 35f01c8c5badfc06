/*
 * Checks the tray icon, the badge and the progress state against a fake app. Most steps send a
 * named command through a registry and dispatcher, then compare both the reply and what the fake
 * recorded, because several commands answer null (success) even when there is no window to act on.
 * The badge count is a global shared by the process, so the test that sets it also puts it back to
 * zero.
 */
#include <gtest/gtest.h>

#include <memory>

#include "desktop/tray.hpp"
#include "shell/commands.hpp"
#include "window_fake.hpp"

namespace hv {
namespace {

// Members are built in declaration order, so the registry and the shell exist before the
// dispatcher gets them; the commands are registered last, in the constructor body. The lambda
// captures this, so an instance must stay where it was made.
struct Commands {
  CommandRegistry registry;
  std::shared_ptr<Shell> shell = std::make_shared<Shell>();
  CommandDispatcher dispatcher{registry, [this] { return shell; }};
  Commands() { register_shell_commands(registry); }
  Result<json> call(App& app, const std::string& cmd, json args = json::object()) {
    auto reply = std::make_shared<CapturedReply>();
    dispatcher.dispatch(app, Invocation{cmd, std::move(args), reply});
    return reply->get();
  }
};

TEST(Tray, CreatedWithTheDefaultMenuAndRelabelled) {
  Commands c;
  WindowFakeApp app;
  // Relabelling before the tray exists must come back as an error, so this call has to stay ahead
  // of tray_create.
  EXPECT_EQ(c.call(app, "tray_labels", {{"open", "Open"}, {"quit", "Quit"}}), Result<json>(fail("no tray")));
  ASSERT_TRUE(tray_create(app));
  ASSERT_TRUE(app.tray);
  EXPECT_EQ(app.tray->id, "main");
  EXPECT_EQ(app.tray->tooltip, "HALVOREN");
  // Reads the menu anew on each call, so the same lambda serves before and after relabelling.
  auto labels = [&] {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& i : app.tray->items) out.emplace_back(i.id, i.label);
    return out;
  };
  using Items = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(labels(), (Items{{"show", "Открыть HALVOREN"}, {"quit", "Выход"}}));
  // An empty label is stored as given, with no fallback to the default; the "open" argument
  // changes the item whose id is "show".
  EXPECT_EQ(c.call(app, "tray_labels", {{"open", ""}, {"quit", "Quit"}}), Result<json>(nullptr));
  EXPECT_EQ(labels(), (Items{{"show", ""}, {"quit", "Quit"}}));

  // "show" brings the window forward in the fixed order; other ids do nothing.
  tray_menu_event(app, "other");
  EXPECT_TRUE(app.calls.empty());
  app.tray->on_menu("show");
  EXPECT_EQ(app.calls, (std::vector<std::string>{"show", "unminimize", "focus"}));
}

TEST(Tray, NoTrayHostIsAnError) {
  WindowFakeApp app;
  app.tray_host = false;
  auto made = tray_create(app);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), "no StatusNotifierWatcher on the session bus");
}

TEST(Tray, SetBadgeStoresTheCappedCountAndSendsIt) {
  Commands c;
  WindowFakeApp app;
  struct Case {
    // The count comes in with 64 bits and is stored with 32: 4000000000 is kept as 99, while 99
    // itself passes unchanged.
    std::uint64_t count;
    std::uint32_t stored;
  } cases[] = {{7, 7}, {10, 10}, {99, 99}, {4000000000u, 99}, {0, 0}};
  for (const auto& k : cases) {
    ASSERT_EQ(c.call(app, "set_badge", {{"count", k.count}}), Result<json>(nullptr));
    EXPECT_EQ(badge_count.load(), k.stored);
    EXPECT_EQ(app.counts.back(), k.stored);
  }
  // Without a main window the launcher entry is not touched.
  app.has_window = false;
  app.counts.clear();
  EXPECT_EQ(c.call(app, "set_badge", {{"count", 3}}), Result<json>(nullptr));
  EXPECT_TRUE(app.counts.empty());
  badge_count.store(0);
}

TEST(Tray, ProgressStatesMapExactly) {
  using P = std::pair<ProgressState, std::optional<std::uint64_t>>;
  struct Case {
    const char* state;
    std::optional<std::uint64_t> value;
    // The value is capped (250 becomes 100) and dropped for "indeterminate". State names are
    // case-sensitive: "Normal" gives None and loses its 40.
    P want;
  } cases[] = {
      {"normal", 250, {ProgressState::Normal, 100}},
      {"normal", std::nullopt, {ProgressState::Normal, std::nullopt}},
      {"paused", 40, {ProgressState::Paused, 40}},
      {"error", 0, {ProgressState::Error, 0}},
      {"indeterminate", 40, {ProgressState::Indeterminate, std::nullopt}},
      {"Normal", 40, {ProgressState::None, std::nullopt}},
      {"", std::nullopt, {ProgressState::None, std::nullopt}},
  };
  for (const auto& k : cases) EXPECT_EQ(progress_map(k.state, k.value), k.want) << k.state;

  Commands c;
  WindowFakeApp app;
  EXPECT_EQ(c.call(app, "win_progress", {{"state", "normal"}, {"value", 250}}), Result<json>(nullptr));
  ASSERT_EQ(app.progress.size(), 1u);
  EXPECT_EQ(app.progress[0], (P{ProgressState::Normal, 100}));
  app.has_window = false;
  EXPECT_EQ(c.call(app, "win_progress", {{"state", "normal"}}), Result<json>(nullptr));
  // Still one entry, from the first call: without a window the command succeeds but sends nothing.
  EXPECT_EQ(app.progress.size(), 1u);
}

TEST(Tray, WindowCommandsWithAndWithoutTheWindow) {
  Commands c;
  WindowFakeApp app;
  app.focused = true;
  EXPECT_EQ(c.call(app, "request_attention"), Result<json>(nullptr));
  EXPECT_FALSE(app.attention);
  app.focused = false;
  EXPECT_EQ(c.call(app, "request_attention"), Result<json>(nullptr));
  EXPECT_TRUE(app.attention);
  // Without a tray icon the window stays where it is and the page is told (it minimises).
  EXPECT_EQ(c.call(app, "window_to_tray"), Result<json>(fail("no tray")));
  EXPECT_FALSE(app.hidden);
  ASSERT_TRUE(tray_create(app));
  EXPECT_EQ(c.call(app, "window_to_tray"), Result<json>(nullptr));
  EXPECT_TRUE(app.hidden);

  app.has_window = false;
  EXPECT_EQ(c.call(app, "window_to_tray"), Result<json>(fail("no window")));
  EXPECT_EQ(c.call(app, "window_show"), Result<json>(nullptr));
  EXPECT_TRUE(app.calls.empty());
}

}  // namespace
}  // namespace hv
