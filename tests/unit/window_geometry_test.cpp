/*
 * Follows the main window's geometry from calculation to disk. restore_plan turns a monitor, a
 * saved record and the monitor list into sizes and a place; window_size_json and window_size_parse
 * carry the record to and from text; window_state_restore, window_state_track and
 * window_state_save join these to the application and to shell->window_size, the one record they
 * share. Restore and track fill that record and save writes it, so saving without a record leaves
 * the file alone. The rule for checks on focus and the save made by app_restart are tested at the
 * end.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>

#include "desktop/window_geometry.hpp"
#include "desktop/window_state.hpp"
#include "shell/commands.hpp"
#include "unit_tmp.hpp"
#include "window_fake.hpp"

namespace hv {
namespace {

using namespace std::chrono_literals;

// Takes the size first and the corner last, unlike the struct itself, because most cases use a
// monitor at the origin with scale 1.
MonitorInfo monitor(int w, int h, double s = 1.0, int x = 0, int y = 0) { return {x, y, w, h, s}; }

// One restore_plan call and its full result. `position` is a saved corner that is used again and
// `centred` is a computed place; no row has both, and without a monitor there is neither.
struct PlanCase {
  const char* name;
  std::optional<MonitorInfo> monitor;
  std::optional<WindowSize> saved;
  std::vector<MonitorInfo> all;
  double min_w, min_h, w, h;
  std::optional<std::pair<int, int>> position;
  std::optional<std::pair<double, double>> centred;
  bool maximize;
};

TEST(RestorePlan, SizesPlacesAndRecordsAsThePartsNumbersSay) {
  const MonitorInfo fhd = monitor(1920, 1080);
  // Centring halves the spare space: (1920 - 1280) / 2 = 320 and (1080 - 750) / 2 = 165. At scale
  // 2 a 3840 x 2160 monitor is first reduced to 1920 x 1080, giving the same place, and a monitor
  // starting at x 1920 gives 1920 + 320 = 2240. A saved corner is kept only if a probe point 120
  // to its right is on a monitor: -8 gives 112, which is on, while 1800 gives 1920, which is
  // already past the edge.
  const PlanCase cases[] = {
      {"fhd default raised to minimum", fhd, std::nullopt, {fhd}, 1280, 750, 1280, 750, {}, std::pair{320.0, 165.0}, false},
      {"qhd default", monitor(2560, 1440), std::nullopt, {}, 1280, 750, 1548, 929, {}, std::pair{506.0, 255.5}, false},
      {"small monitor minimum is the size", monitor(1366, 768), std::nullopt, {}, 1229, 691, 1229, 691, {},
       std::pair{68.5, 38.5}, false},
      {"scale 2 uses logical sizes", monitor(3840, 2160, 2.0), std::nullopt, {}, 1280, 750, 1280, 750, {},
       std::pair{320.0, 165.0}, false},
      {"no monitor", std::nullopt, std::nullopt, {}, 1280, 750, 1280, 800, {}, {}, false},
      {"too wide cut to the monitor", fhd, WindowSize{5000, 800, false, {}, {}}, {}, 1280, 750, 1920, 800, {},
       std::pair{0.0, 140.0}, false},
      {"too narrow raised to minimum", fhd, WindowSize{300, 800, false, {}, {}}, {}, 1280, 750, 1280, 800, {},
       std::pair{320.0, 140.0}, false},
      {"saved corner on a monitor", fhd, WindowSize{1300, 800, true, 100, 50}, {fhd}, 1280, 750, 1300, 800,
       std::pair{100, 50}, {}, true},
      {"probe point of (-8,-8) lies on the monitor", fhd, WindowSize{1300, 800, false, -8, -8}, {fhd}, 1280, 750,
       1300, 800, std::pair{-8, -8}, {}, false},
      {"unplugged monitor: centred", fhd, WindowSize{1300, 800, false, 2000, 100}, {fhd}, 1280, 750, 1300, 800, {},
       std::pair{310.0, 140.0}, false},
      {"probe exactly at the right edge is off", fhd, WindowSize{1300, 800, false, 1800, 0}, {fhd}, 1280, 750, 1300,
       800, {}, std::pair{310.0, 140.0}, false},
      {"second monitor on the left", fhd, WindowSize{1300, 800, false, -1900, 10},
       {fhd, monitor(1920, 1080, 1.0, -1920, 0)}, 1280, 750, 1300, 800, std::pair{-1900, 10}, {}, false},
      {"x without y: centred", fhd, WindowSize{1300, 800, false, 10, {}}, {fhd}, 1280, 750, 1300, 800, {},
       std::pair{310.0, 140.0}, false},
      {"centred on a monitor that is not at the origin", monitor(1920, 1080, 1.0, 1920, 0), std::nullopt, {}, 1280,
       750, 1280, 750, {}, std::pair{2240.0, 165.0}, false},
  };
  // Each row also checks `stored`, because that record is what a later save would write if the
  // user never touched the window.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RestorePlan p = restore_plan(c.monitor, c.saved, c.all);
    EXPECT_EQ(p.min_width, c.min_w);
    EXPECT_EQ(p.min_height, c.min_h);
    EXPECT_EQ(p.width, c.w);
    EXPECT_EQ(p.height, c.h);
    EXPECT_EQ(p.position, c.position);
    EXPECT_EQ(p.centred_position, c.centred);
    EXPECT_EQ(p.maximize, c.maximize);
    // The record as applied: the clamped size, the saved flag, the corner only when used.
    EXPECT_EQ(p.stored, (WindowSize{c.w, c.h, c.maximize, c.position ? std::optional(c.position->first) : std::nullopt,
                                    c.position ? std::optional(c.position->second) : std::nullopt}));
  }
}

TEST(RestorePlan, FailedMonitorListCentres) {
  // The corner 0,0 would be fine on this monitor, but without a list it cannot be confirmed and is
  // dropped. The saved size is still used: (1920 - 1300) / 2 = 310 and (1080 - 800) / 2 = 140.
  RestorePlan p = restore_plan(monitor(1920, 1080), WindowSize{1300, 800, false, 0, 0}, fail("gone"));
  EXPECT_FALSE(p.position);
  EXPECT_EQ(p.centred_position, (std::pair{310.0, 140.0}));
}

TEST(WindowFile, WritesKeysInOrderWithFractions) {
  // Width and height are written with a fraction even when whole, x and y as integers. An empty x
  // or y is left out, each independently of the other.
  struct Case {
    WindowSize size;
    const char* text;
  } cases[] = {
      {{1280, 750, false, {}, {}}, R"({"width":1280.0,"height":750.0,"maximized":false})"},
      {{1161.6, 1548.8, true, -8, 20}, R"({"width":1161.6,"height":1548.8,"maximized":true,"x":-8,"y":20})"},
      {{1280, 800, false, 5, {}}, R"({"width":1280.0,"height":800.0,"maximized":false,"x":5})"},
      {{1280, 800, false, {}, 7}, R"({"width":1280.0,"height":800.0,"maximized":false,"y":7})"},
  };
  for (const auto& c : cases) EXPECT_EQ(window_size_json(c.size), c.text);
  // Shortest form that still reads back as the same double.
  WindowSize odd{0.1 + 0.2, 1000.0 / 3.0, false, {}, {}};
  // 0.1 + 0.2 is not the double nearest to 0.3, and 1000 / 3 has no finite decimal form. Rounding
  // to a few digits would therefore break the exact comparison below.
  auto back = window_size_parse(window_size_json(odd));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, odd);
}

TEST(WindowFile, ReadsOnlyWhatFollowsTheRules) {
  // One broken rule rejects the whole file; there is no partial record. Unknown keys and a null x
  // or y are accepted, but a repeated key is not, even inside an unknown key's value. Width and
  // height may be written as integers, while x and y must be: 10.0 is refused. They must also fit
  // 32 bits, so 2147483647 passes and 2147483648 does not.
  struct Case {
    const char* text;
    std::optional<WindowSize> want;
  } cases[] = {
      {R"({"width":1300,"height":800.5,"maximized":true,"x":-8,"y":null,"extra":[1]})",
       WindowSize{1300, 800.5, true, -8, {}}},
      {R"({"width":1300.0,"height":800,"maximized":false,"x":2147483647,"y":-2147483648})",
       WindowSize{1300, 800, false, 2147483647, -2147483648}},
      {R"({"width":1,"height":2,"maximized":false,"width":3})", std::nullopt},
      {R"({"width":1,"height":2,"maximized":false,"extra":{"a":1,"a":2}})", std::nullopt},
      {R"({"width":1,"height":2})", std::nullopt},
      {R"({"width":"1","height":2,"maximized":false})", std::nullopt},
      {R"({"width":1,"height":2,"maximized":0})", std::nullopt},
      {R"({"width":1,"height":2,"maximized":false,"x":10.5})", std::nullopt},
      {R"({"width":1,"height":2,"maximized":false,"x":10.0})", std::nullopt},
      {R"({"width":1,"height":2,"maximized":false,"y":2147483648})", std::nullopt},
      {R"({"width":1,"height":2,"maximized":false,"x":"5"})", std::nullopt},
      {R"([1280,750,false])", std::nullopt},
      {R"({"width":1,"height":2,"maximized":false)", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(window_size_parse(c.text), c.want) << c.text;
}

// A shell with its own data folder and an application with a single 1920 x 1080 monitor, which is
// at once the current one, the primary one and the whole list. The helpers build the events that
// the window layer would send.
struct Fixture {
  UnitTmp tmp;
  std::shared_ptr<Shell> shell = std::make_shared<Shell>();
  WindowFakeApp app;
  Fixture() {
    shell->data_dir = tmp.path();
    app.current = app.primary = monitor(1920, 1080);
    app.all = std::vector{monitor(1920, 1080)};
  }
  // The size is in physical pixels, before any scale is applied. The label can be changed to act
  // as another window.
  WindowEvent resized(unsigned w, unsigned h, std::string label = "main") {
    WindowEvent e;
    e.kind = WindowEvent::Kind::Resized;
    e.label = std::move(label);
    e.width = w;
    e.height = h;
    return e;
  }
  WindowEvent moved(int x, int y) {
    WindowEvent e;
    e.kind = WindowEvent::Kind::Moved;
    e.label = "main";
    e.x = x;
    e.y = y;
    return e;
  }
};

TEST(WindowState, RestoreAppliesTheSavedFileAndStoresIt) {
  Fixture f;
  // The corner 40,30 lies on the fixture's monitor, so the exact position is applied and the
  // centred one must stay unset.
  write_text_file(f.tmp.path() / "window.json", R"({"width":1400.0,"height":900.0,"maximized":true,"x":40,"y":30})");
  window_state_restore(f.app, *f.shell);
  EXPECT_EQ(f.app.min_size, (std::pair{1280.0, 750.0}));
  EXPECT_EQ(f.app.size, (std::pair{1400.0, 900.0}));
  EXPECT_EQ(f.app.position, (std::pair{40, 30}));
  EXPECT_FALSE(f.app.logical_position);
  EXPECT_TRUE(f.app.maximize_called);
  EXPECT_EQ(f.shell->window_size.get(), (WindowSize{1400, 900, true, 40, 30}));
}

TEST(WindowState, RestoreWithAnInvalidFileCentresTheDefault) {
  Fixture f;
  // The missing "maximized" makes the file invalid as a whole, so not even its readable 1400 x 900
  // is used.
  write_text_file(f.tmp.path() / "window.json", R"({"width":1400.0,"height":900.0})");
  window_state_restore(f.app, *f.shell);
  EXPECT_EQ(f.app.size, (std::pair{1280.0, 750.0}));
  EXPECT_EQ(f.app.logical_position, (std::pair{320.0, 165.0}));
  EXPECT_FALSE(f.app.maximize_called);
  EXPECT_EQ(f.shell->window_size.get(), (WindowSize{1280, 750, false, {}, {}}));
}

TEST(WindowState, WithoutAMainWindowNothingIsStoredOrSaved) {
  Fixture f;
  f.app.has_window = false;
  // Not a valid record, only a text that would be lost if anything were written.
  write_text_file(f.tmp.path() / "window.json", "keep");
  window_state_restore(f.app, *f.shell);
  window_state_save(*f.shell);
  EXPECT_FALSE(f.shell->window_size.get());
  EXPECT_EQ(slurp(f.tmp.path() / "window.json"), "keep");
}

TEST(WindowState, TrackingFollowsNormalSizeAndPlace) {
  Fixture f;
  // No record yet: a move is dropped, a resize makes a record without a place.
  window_state_track(f.app, *f.shell, f.moved(10, 10));
  EXPECT_FALSE(f.shell->window_size.get());
  // Sizes are divided by the scale and places are not: 2600 x 1700 becomes 1300 x 850, while the
  // move to -8,1200 is stored as it came.
  f.app.scale = 2.0;
  window_state_track(f.app, *f.shell, f.resized(2600, 1700));
  EXPECT_EQ(f.shell->window_size.get(), (WindowSize{1300, 850, false, {}, {}}));
  window_state_track(f.app, *f.shell, f.moved(-8, 1200));
  EXPECT_EQ(f.shell->window_size.get(), (WindowSize{1300, 850, false, -8, 1200}));

  // Maximised: only the flag changes; moves while maximised are dropped.
  f.app.maximized = true;
  // The maximised size would be 1920 x 1080 at this scale. The record keeps 1300 x 850 so that the
  // window has its normal size to return to.
  window_state_track(f.app, *f.shell, f.resized(3840, 2160));
  window_state_track(f.app, *f.shell, f.moved(0, 0));
  EXPECT_EQ(f.shell->window_size.get(), (WindowSize{1300, 850, true, -8, 1200}));
  // This changes the fake only. The record stays maximised until a usable resize arrives, which is
  // why the next expected value still says true.
  f.app.maximized = false;

  // Minimised windows, far-off moves, zero sizes, other windows and a failed scale.
  f.app.minimized = true;
  window_state_track(f.app, *f.shell, f.resized(100, 100));
  window_state_track(f.app, *f.shell, f.moved(5, 5));
  f.app.minimized = false;
  // Dropped for its distance alone, as the window no longer reports itself minimised. The resize
  // after it is dropped because one side is zero.
  window_state_track(f.app, *f.shell, f.moved(-32000, -32000));
  window_state_track(f.app, *f.shell, f.resized(0, 500));
  window_state_track(f.app, *f.shell, f.resized(100, 100, "signin"));
  EXPECT_EQ(f.shell->window_size.get(), (WindowSize{1300, 850, true, -8, 1200}));
  // Without a scale the size is taken as it is, as if the scale were 1. This first accepted resize
  // since the window left the maximised state also clears the flag and keeps the earlier place.
  f.app.scale = fail("no scale");
  window_state_track(f.app, *f.shell, f.resized(1333, 777));
  EXPECT_EQ(f.shell->window_size.get(), (WindowSize{1333, 777, false, -8, 1200}));
}

TEST(WindowState, SaveWritesTheRecordAsJson) {
  Fixture f;
  // Set directly, with no application involved, since saving needs only the shell's record and its
  // data folder.
  f.shell->window_size.set(WindowSize{1161.6, 800, false, 3, 4});
  window_state_save(*f.shell);
  EXPECT_EQ(slurp(f.tmp.path() / "window.json"), R"({"width":1161.6,"height":800.0,"maximized":false,"x":3,"y":4})");
}

TEST(FocusRule, AsksForACheckOnlyAfterAQuietSpell) {
  // One reading serves both sides of each comparison, so the result does not depend on how fast
  // the test runs. The limit is inclusive: exactly 180 s asks for a check and 179.9 s does not.
  // Without an earlier time there is no spell to measure, and the answer is no.
  auto now = std::chrono::steady_clock::now();
  EXPECT_FALSE(focus_wants_check(std::nullopt, now));
  EXPECT_FALSE(focus_wants_check(now - 179900ms, now));
  EXPECT_TRUE(focus_wants_check(now - 180s, now));
  EXPECT_TRUE(focus_wants_check(now - 200s, now));
}

}  // namespace
}  // namespace hv

namespace hv {
namespace {

// app_restart saves the geometry before it restarts; the fake cannot restart, so the call
// answers that error, and the process that runs on has its plain marker again.
TEST(WindowState, RestartSavesTheGeometryFirst) {
  UnitTmp tmp;
  auto shell = std::make_shared<Shell>();
  shell->data_dir = tmp.path();
  // Without a record the save would write nothing, and the file check below could not tell whether
  // it had run.
  shell->window_size.set(WindowSize{1300, 800, false, {}, {}});
  CommandRegistry registry;
  register_shell_commands(registry);
  // The command goes through the real registry and dispatcher, so its registration under
  // "app_restart" is tested along with the save.
  CommandDispatcher dispatcher(registry, [&] { return shell; });
  WindowFakeApp app;
  auto reply = std::make_shared<CapturedReply>();
  dispatcher.dispatch(app, Invocation{"app_restart", json::object(), reply});
  // The error has to reach the caller through the reply, and the geometry must be on disk in spite
  // of it.
  EXPECT_EQ(reply->get(), Result<json>(fail("no restart in tests")));
  EXPECT_EQ(slurp(tmp.path() / "window.json"), R"({"width":1300.0,"height":800.0,"maximized":false})");
  // Only the start is compared, because the process number differs on every run.
  EXPECT_TRUE(slurp(tmp.path() / "telemetry" / "running").starts_with("pid "));
}

}  // namespace
}  // namespace hv
