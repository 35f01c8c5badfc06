// The top bar's window buttons in the real shell with its real page, under a window manager that
// honours the desktop's window-state requests (openbox; Xvfb alone has none, so there the buttons
// could change nothing). The buttons are pressed as a keyboard user would (Tab to the button,
// Return), and the result is read from the X server as any desktop tool sees it: the window's
// _NET_WM_STATE and WM_STATE properties and its geometry. Needs openbox, xdotool and xprop.
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "harness.hpp"

using namespace hvtest;
using namespace std::chrono_literals;

namespace {

// Generous: the runs share the machine with a whole test suite.
constexpr auto kStartTimeout = 120s;
constexpr auto kStateTimeout = 15s;

// One property of a window (or of the root window when the id is empty) as xprop prints it.
std::string property(const std::string& id, const std::string& name) {
  auto shown = id.empty() ? run_on_path("xprop", {"-root", name}) : run_on_path("xprop", {"-id", id, name});
  return shown.out + shown.err;
}

struct Size {
  int width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Size& s) { return out << s.width << "x" << s.height; }

Size window_size(const std::string& id) {
  std::istringstream in(run_on_path("xdotool", {"getwindowgeometry", "--shell", id}).out);
  Size s;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("WIDTH=", 0) == 0) s.width = std::atoi(line.c_str() + 6);
    if (line.rfind("HEIGHT=", 0) == 0) s.height = std::atoi(line.c_str() + 7);
  }
  return s;
}

Size screen_size() {
  std::istringstream in(run_on_path("xdotool", {"getdisplaygeometry"}).out);
  Size s;
  in >> s.width >> s.height;
  return s;
}

bool maximised(const std::string& id) {
  const auto state = property(id, "_NET_WM_STATE");
  return state.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos &&
         state.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
}

bool iconic(const std::string& id) {
  return property(id, "WM_STATE").find("window state: Iconic") != std::string::npos ||
         property(id, "_NET_WM_STATE").find("_NET_WM_STATE_HIDDEN") != std::string::npos;
}

class WindowButtons : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"openbox", "xdotool", "xprop"}) ASSERT_TRUE(on_path(tool)) << tool << " is missing";
    ASSERT_TRUE(manager_start(wm_, tmp_.path())) << "openbox did not take the screen";

    // A machine with no Java and a channel that cannot be reached: the boot stops at its
    // failure view, and the page holds still while the buttons are pressed.
    fs::create_directories(tmp_.path() / "home");
    auto env = shell_env(tmp_.path());
    env["HOME"] = (tmp_.path() / "home").string();
    env["HV_CHANNEL_URL"] = "http://127.0.0.1:9/manifest.json";
    for (const char* unset : {"HV_JAVA", "JAVA_HOME", "HV_LAUNCHER_JAR", "HV_LAUNCHER_URL"}) env[unset] = "\x01";
    shell_.emplace(HV_E2E_SHELL_EXE, std::vector<std::string>{}, env);
  }

  void TearDown() override {
    if (shell_) shell_->kill();
    manager_stop(wm_);
  }

  // The shell's main window (titled "HALVOREN", owned by the shell's process), once it is shown.
  std::optional<std::string> window() {
    std::string id;
    eventually(
        [&] {
          auto found = run_on_path("xdotool", {"search", "--onlyvisible", "--pid", std::to_string(shell_->pid()),
                                            "--name", "^HALVOREN$"});
          std::istringstream ids(found.out);
          return found.code == 0 && static_cast<bool>(ids >> id);
        },
        kStartTimeout);
    if (id.empty()) return std::nullopt;
    return id;
  }

  // Presses keys in the window, after making it the active one.
  void keys(const std::string& id, const std::vector<std::string>& names) {
    auto active = run_on_path("xdotool", {"windowactivate", "--sync", id});
    ASSERT_EQ(active.code, 0) << active.err;
    std::vector<std::string> args{"key", "--clearmodifiers", "--delay", "100"};
    args.insert(args.end(), names.begin(), names.end());
    auto pressed = run_on_path("xdotool", args);
    ASSERT_EQ(pressed.code, 0) << pressed.err;
  }

  std::string log_text() { return read_file(tmp_.path() / "data" / "logs" / "shell.log"); }

  TempDir tmp_;
  std::optional<ShellProcess> wm_;
  std::optional<ShellProcess> shell_;
};

}  // namespace

TEST_F(WindowButtons, MaximiseRestoresAndMinimiseChangeTheWindowsState) {
  ASSERT_TRUE(wait_for_text(tmp_.path() / "data" / "logs" / "shell.log", "[ui] boot failed: ", kStartTimeout))
      << log_text();
  auto id = window();
  ASSERT_TRUE(id) << "no window titled HALVOREN of pid " << shell_->pid() << "\n" << log_text();
  const Size screen = screen_size();
  const Size normal = window_size(*id);
  ASSERT_FALSE(maximised(*id)) << property(*id, "_NET_WM_STATE");
  ASSERT_FALSE(iconic(*id)) << property(*id, "WM_STATE");
  ASSERT_LT(normal.width, screen.width) << "the window starts as large as the screen: nothing to grow";

  // The top bar's buttons are the first focusable elements: help, minimise, maximise, close.
  keys(*id, {"Tab", "Tab", "Tab", "Return"});
  EXPECT_TRUE(eventually([&] { return maximised(*id); }, kStateTimeout)) << property(*id, "_NET_WM_STATE");
  // A frameless window fills the screen when maximised.
  EXPECT_TRUE(eventually([&] { return window_size(*id) == screen; }, kStateTimeout))
      << window_size(*id) << " on a screen of " << screen;

  // The same button, pressed again, restores the size the window had.
  keys(*id, {"Return"});
  EXPECT_TRUE(eventually([&] { return !maximised(*id); }, kStateTimeout)) << property(*id, "_NET_WM_STATE");
  EXPECT_TRUE(eventually([&] { return window_size(*id) == normal; }, kStateTimeout))
      << window_size(*id) << ", was " << normal;

  // The button before it minimises: the manager marks the window iconic.
  keys(*id, {"shift+Tab", "Return"});
  EXPECT_TRUE(eventually([&] { return iconic(*id); }, kStateTimeout))
      << property(*id, "WM_STATE") << property(*id, "_NET_WM_STATE");
  EXPECT_TRUE(shell_->running()) << "minimising ended the shell\n" << log_text();
}
