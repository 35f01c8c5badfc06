/*
 * Checks the shell's command layer from its table of commands up to a finished reply. The first
 * two tests need no dispatcher: they read rows of `command_table()` and hand them to `decode_args`
 * to pin the exact rejection texts. The others fill a registry, build a dispatcher on it, send an
 * `Invocation` and read the outcome from a `CapturedReply`, which yields either a JSON value or an
 * error text. The dispatcher gets its shell through a callback, here one that returns the test's
 * own.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "fake_app.hpp"
#include "shell/commands.hpp"

using namespace hv;

namespace {
// Throws on an unknown name, so a renamed or dropped command ends the test that asked for it.
const CommandSpec& spec(std::string_view name) {
  for (const auto& s : command_table())
    if (s.name == name) return s;
  throw std::runtime_error("no such command");
}
}  // namespace

TEST(CommandTable, HoldsTheFortyThreeCommandsWithElevenTasks) {
  std::set<std::string_view> names;
  int tasks = 0;
  for (const auto& s : command_table()) {
    // A set keeps a repeated name once, so the 43 below counts distinct names, not rows.
    names.insert(s.name);
    // Both ends are inclusive: `ui_log` has 6 characters and `game_window_cancel` has 18.
    EXPECT_GE(s.name.size(), 6u) << s.name;
    EXPECT_LE(s.name.size(), 18u) << s.name;
    tasks += s.runs == Runs::Task;
  }
  EXPECT_EQ(names.size(), 43u);
  EXPECT_EQ(tasks, 11);
  // The count alone would miss one command becoming a task while another stops being one; naming
  // the eleven catches such a swap.
  for (auto n : {"game_window", "pick_open", "pick_save", "pick_png", "pick_folder", "os_notify", "web_auth",
                 "shortcut_create", "emblem_get", "emblem_check", "emblem_sheets"})
    EXPECT_EQ(spec(n).runs, Runs::Task) << n;
}

TEST(CommandDecode, RejectionTexts) {
  // Null and absent are told apart: `msg` refuses both, `event` accepts null but must be present,
  // and `maxBytes` may be either. For a u32, 4294967296 (one past the largest) and -1 are invalid
  // values, while 1.5 is an invalid type.
  struct Case {
    const char* cmd;
    json args;
    std::string error;  // empty: accepted
  } cases[] = {
      {"ui_log", json::object(), "invalid args `msg` for command `ui_log`: command ui_log missing required key msg"},
      {"ui_log", {{"msg", 5}}, "invalid args `msg` for command `ui_log`: invalid type: integer `5`, expected a string"},
      {"ui_log", {{"msg", nullptr}}, "invalid args `msg` for command `ui_log`: invalid type: null, expected a string"},
      {"ui_log", {{"msg", "hi"}, {"extra", 1}}, ""},
      {"telemetry_take", json::object(), ""},
      {"telemetry_take", {{"maxBytes", nullptr}}, ""},
      {"telemetry_take", {{"maxBytes", "5"}},
       "invalid args `maxBytes` for command `telemetry_take`: invalid type: string \"5\", expected u64"},
      {"set_badge", {{"count", -1}}, "invalid args `count` for command `set_badge`: invalid value: integer `-1`, expected u32"},
      {"set_badge", {{"count", 1.5}},
       "invalid args `count` for command `set_badge`: invalid type: floating point `1.5`, expected u32"},
      {"set_badge", {{"count", 4294967296ull}},
       "invalid args `count` for command `set_badge`: invalid value: integer `4294967296`, expected u32"},
      {"set_badge", {{"count", 99}}, ""},
      // The first failing argument in table order decides.
      {"pick_save", {{"ext", 1}}, "invalid args `title` for command `pick_save`: command pick_save missing required key title"},
      {"telemetry_ack", {{"ids", {"a", 2}}},
       "invalid args `ids` for command `telemetry_ack`: invalid type: integer `2`, expected a string"},
      {"telemetry_add", {{"event", nullptr}}, ""},
      {"telemetry_add", json::object(),
       "invalid args `event` for command `telemetry_add`: command telemetry_add missing required key event"},
      {"ui_apply", {{"onlyHidden", "yes"}},
       "invalid args `onlyHidden` for command `ui_apply`: invalid type: string \"yes\", expected a boolean"},
      {"emblem_sheets",
       {{"base", "b"}, {"rev", "r"}, {"frames", 1}, {"cols", 1}, {"rows", 1}, {"delays", {100, 1.5}}, {"sizes", {"x"}}},
       "invalid args `sizes` for command `emblem_sheets`: invalid type: string \"x\", expected f64"},
  };
  for (const auto& c : cases) {
    auto r = decode_args(spec(c.cmd), c.args);
    // A call accepted by mistake is compared as the text "accepted", so the mismatch is readable
    // in the output.
    if (c.error.empty())
      EXPECT_TRUE(r.has_value()) << c.cmd << " " << c.args.dump() << ": " << r.error();
    else
      EXPECT_EQ(r ? std::string("accepted") : r.error(), c.error) << c.cmd << " " << c.args.dump();
  }
}

TEST(CommandDispatch, UnknownAndUnregisteredNamesAreNotFound) {
  CommandRegistry registry;
  register_shell_commands(registry);
  auto shell = std::make_shared<Shell>();
  CommandDispatcher d(registry, [&] { return shell; });
  FakeApp app;
  // Lookup is exact: upper case or a trailing space turns the real `ui_log` into an unknown name.
  for (std::string name : {"nope", "UI_LOG", "ui_log ", "settings_load_"}) {
    auto reply = std::make_shared<CapturedReply>();
    d.dispatch(app, Invocation{name, json::object(), reply});
    EXPECT_EQ(reply->get().error(), "Command " + name + " not found");
  }
}

TEST(CommandDispatch, GameWindowCancelAdvancesTheGeneration) {
  CommandRegistry registry;
  register_shell_commands(registry);
  auto shell = std::make_shared<Shell>();
  CommandDispatcher d(registry, [&] { return shell; });
  FakeApp app;
  // The counter is global and other code may have moved it, so the test compares with the value
  // found here, not with zero.
  auto before = game_window_generation.load();
  auto reply = std::make_shared<CapturedReply>();
  d.dispatch(app, Invocation{"game_window_cancel", json::object(), reply});
  EXPECT_EQ(*reply->get(), json(nullptr));
  EXPECT_EQ(game_window_generation.load(), before + 1);
}

TEST(CommandDispatch, TaskBodiesRunOffTheCallingThread) {
  CommandRegistry registry;
  // A default id matches no running thread, so the inequality below would hold even if the body
  // never ran. The reply of 42 is what proves that it did, and that the id was written before it
  // is read.
  std::thread::id body_thread;
  registry.add_extra({"test_task", {{"n", ArgType::U32}}, Runs::Task}, [&](const CommandCall& c) {
    body_thread = std::this_thread::get_id();
    return Result<json>(c.uint("n") + 1);
  });
  auto shell = std::make_shared<Shell>();
  CommandDispatcher d(registry, [&] { return shell; });
  FakeApp app;
  auto reply = std::make_shared<CapturedReply>();
  d.dispatch(app, Invocation{"test_task", {{"n", 41}}, reply});
  EXPECT_EQ(*reply->get(), json(42));
  EXPECT_NE(body_thread, std::this_thread::get_id());
  // A bad argument is answered with the decoder's text, also for a command added at run time.
  auto bad = std::make_shared<CapturedReply>();
  d.dispatch(app, Invocation{"test_task", {{"n", "x"}}, bad});
  EXPECT_EQ(bad->get().error(), "invalid args `n` for command `test_task`: invalid type: string \"x\", expected u32");
}
