// The frameless main window under openbox: its edges and corners show the resize cursors and
// resize it when dragged, never below its minimum and not while it is maximised, and the size
// it is left at is the one "window.json" keeps.
#include <gtest/gtest.h>

#include <sstream>

#include "harness.hpp"

using namespace hvtest;
using namespace std::chrono_literals;

namespace {

std::string cursor_name() {
  ShellProcess p(HV_TEST_XPOINTER_EXE, {"cursor"}, {});
  auto r = p.wait(10s);
  if (!r || r->code != 0) return "(unreadable)";
  std::string name = r->out;
  while (!name.empty() && (name.back() == '\n')) name.pop_back();
  return name;
}

// Moves the pointer there and waits until the server shows the wanted cursor; the last name
// seen otherwise.
std::string cursor_at(int x, int y, const std::string& want) {
  std::string seen;
  eventually(
      [&] {
        xdo({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
        seen = cursor_name();
        return seen == want;
      },
      10s);
  return seen;
}

// Presses the left button there, moves the pointer by (dx, dy) in steps, and lets go.
void drag(int x, int y, int dx, int dy) {
  xdo({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
  xdo({"mousedown", "1"});
  for (int step = 1; step <= 4; ++step)
    xdo({"mousemove", "--sync", std::to_string(x + dx * step / 4), std::to_string(y + dy * step / 4)});
  xdo({"mouseup", "1"});
}

void shoot(const fs::path& file) { run_on_path("import", {"-window", "root", file.string()}); }

}  // namespace

class WindowEdges : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"openbox", "xdotool", "import"}) ASSERT_TRUE(on_path(tool)) << tool << " is missing";
    ASSERT_TRUE(manager_start(wm_, tmp_.path())) << "openbox did not take the screen";
    fs::create_directories(shots_);
  }
  void TearDown() override {
    if (shell_) shell_->kill();
    manager_stop(wm_);
    keep_shots(shots_);
  }

  // Starts the shell (its boot stops at its failure view: no Java, no channel) and answers its
  // window once it is shown and has stopped moving.
  std::string start() {
    fs::create_directories(tmp_.path() / "home");
    auto env = shell_env(tmp_.path());
    env["HOME"] = (tmp_.path() / "home").string();
    env["HV_CHANNEL_URL"] = "http://127.0.0.1:9/manifest.json";
    for (const char* unset : {"HV_JAVA", "JAVA_HOME", "HV_LAUNCHER_JAR", "HV_LAUNCHER_URL"}) env[unset] = "\x01";
    shell_.emplace(HV_SHELL_EXE, std::vector<std::string>{}, env);
    std::string id;
    eventually([&] {
      std::istringstream ids(xdo({"search", "--onlyvisible", "--pid", std::to_string(shell_->pid()), "--name", "^HALVOREN$"}).out);
      return static_cast<bool>(ids >> id);
    });
    WinGeometry last{-1, -1, -1, -1};
    eventually([&] {
      auto now = window_geometry(id);
      bool still = now == last;
      last = now;
      return still;
    });
    return id;
  }

  // Waits until the window has the size.
  WinGeometry sized(const std::string& id, int w, int h) {
    WinGeometry g;
    eventually([&] {
      g = window_geometry(id);
      return g.width == w && g.height == h;
    }, 10s);
    return g;
  }

  // Closes the window as the window manager does and waits for the shell's end.
  void close_window(const std::string& id) {
    ShellProcess close(HV_WM_CLOSE_EXE, {id}, {});
    ASSERT_TRUE(close.wait(10s));
    auto r = shell_->wait(20s);
    ASSERT_TRUE(r) << "the shell did not end; standard error:\n" << shell_->err_so_far();
    EXPECT_EQ(r->code, 0) << "(no code: ended by a signal); standard error:\n" << r->err;
    shell_.reset();
  }

  TempDir tmp_;
  fs::path shots_ = tmp_.path() / "shots";
  std::optional<ShellProcess> wm_;
  std::optional<ShellProcess> shell_;
};

TEST_F(WindowEdges, TheCornerDragResizesWithinTheMinimumAndTheSizeIsKept) {
  const std::string id = start();
  const WinGeometry g = window_geometry(id);
  ASSERT_EQ(g.width, 1280);  // the minimum on the 1920 x 1080 screen
  ASSERT_EQ(g.height, 750);

  // Each edge and corner shows its cursor within a few pixels; further in, the page's own.
  const int right = g.x + g.width - 1, bottom = g.y + g.height - 1, mid_x = g.x + g.width / 2, mid_y = g.y + g.height / 2;
  struct Spot {
    int x, y;
    const char* cursor;
  } spots[] = {
      {g.x + 1, g.y + 1, "nw-resize"},      {mid_x, g.y + 2, "n-resize"},         {right - 1, g.y + 1, "ne-resize"},
      {right - 2, mid_y, "e-resize"},       {right - 1, bottom - 1, "se-resize"}, {mid_x, bottom - 2, "s-resize"},
      {g.x + 1, bottom - 1, "sw-resize"},   {g.x + 2, mid_y, "w-resize"},
  };
  for (const auto& s : spots) EXPECT_EQ(cursor_at(s.x, s.y, s.cursor), s.cursor) << s.x << "," << s.y;
  // Past the band the page has the pointer again.
  const std::string inside = cursor_at(right - 12, bottom - 12, "left_ptr");
  EXPECT_EQ(inside.find("-resize"), std::string::npos) << inside;
  shoot(shots_ / "edges-before.png");

  // Out by 200 x 150 from the bottom-right corner; then far in, where the minimum holds it.
  drag(right - 1, bottom - 1, 200, 150);
  EXPECT_EQ(sized(id, 1480, 900), (WinGeometry{g.x, g.y, 1480, 900}));
  drag(g.x + 1480 - 2, g.y + 900 - 2, -600, -400);
  EXPECT_EQ(sized(id, 1280, 750), (WinGeometry{g.x, g.y, 1280, 750}));
  drag(right - 1, bottom - 1, 120, 80);
  EXPECT_EQ(sized(id, 1400, 830), (WinGeometry{g.x, g.y, 1400, 830}));
  shoot(shots_ / "edges-after.png");

  close_window(id);
  const std::string saved = read_file(tmp_.path() / "data" / "window.json");
  EXPECT_TRUE(saved.starts_with(R"({"width":1400.0,"height":830.0,"maximized":false,)")) << saved;
}

TEST_F(WindowEdges, AMaximisedWindowHasNoEdgesToDrag) {
  const std::string id = start();
  {
    ShellProcess max(HV_TEST_XPOINTER_EXE, {"maximize", id}, {});
    auto r = max.wait(10s);
    ASSERT_TRUE(r && r->code == 0) << max.err_so_far();
  }
  std::istringstream screen(xdo({"getdisplaygeometry"}).out);
  int sw = 0, sh = 0;
  screen >> sw >> sh;
  ASSERT_EQ(sized(id, sw, sh).width, sw);
  // The bottom-right corner of the screen is the window's: no resize cursor there, and a drag
  // from it leaves the window as it is.
  EXPECT_EQ(cursor_at(sw - 2, sh - 2, "left_ptr"), "left_ptr");
  drag(sw - 2, sh - 2, -300, -200);
  EXPECT_EQ(window_geometry(id), (WinGeometry{0, 0, sw, sh}));
  shoot(shots_ / "edges-maximised.png");
}
