// The registration panel in the real shell at the window of the first start (1280 x 750), signed
// out of the demo core, under openbox and with real pointer and key events (xdotool): after a
// submit with the fields left wrong, every message shows and the panel is taller than the room
// between the friezes; the mouse wheel over it brings the back link into the window, and a click
// on it returns to the sign-in methods, whose register link opens the panel again. Screenshots of the
// panel's top and of its bottom with the back link are kept in the test's folder (and $HV_SHOTS).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "harness.hpp"
#include "standin_window.hpp"

using namespace hvtest;
using namespace std::chrono_literals;

namespace {

// Where things are in the window of the first start: the sign-in methods' register link, the
// registration's nickname field, the middle of the panel, and the back link once the panel has
// been scrolled to its end.
constexpr int kRegisterX = 640, kRegisterY = 595;
constexpr int kNickX = 640, kNickY = 309;
constexpr int kPanelX = 640, kPanelY = 400;
constexpr int kBackX = 640, kBackY = 695;

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

class RegisterFit : public StandinWindowTest {
 protected:
  void SetUp() override {
    window_setup({"java", "xdotool", "import", "openbox"});
    if (!set_up()) return;
    // Signed out: the sign-in screen with the demo's password method, which offers registration.
    fs::remove(data_ / "standin-signin.json");
    shell_.emplace(HV_SHELL_EXE, std::vector<std::string>{}, standin_shell_env(tmp_.path(), record_, "normal"));
  }

  std::size_t asked(const std::string& method) { return count_of(read_file(record_), "\"m\":\"" + method + "\""); }
};

}  // namespace

TEST_F(RegisterFit, TheBackLinkOfAWrongRegistrationIsReachedWithTheWheel) {
  if (!set_up()) return;
  ASSERT_TRUE(eventually([&] { return has_line(data_, "[ui] screen login"); }, 120s)) << log();
  ASSERT_TRUE(eventually([&] { return asked("tryAuth") > 0; }, 30s)) << log();
  ASSERT_TRUE(activate_window()) << log();
  const WinGeometry at = window_geometry(id_);
  ASSERT_EQ(at.width, 1280) << at;
  ASSERT_EQ(at.height, 750) << at;

  // The register link (again, while the sign-in methods still rise into place) opens the panel,
  // whose nickname field takes the focus.
  ASSERT_TRUE(eventually([&] {
    shot("sign-in");
    click_at(kRegisterX, kRegisterY);
    return eventually([&] { return asked("reg.challenge") > 0; }, 3s);
  }, 30s)) << read_file(record_) << log();

  // A nickname the core checks (typed again should the click come while the panel still grows),
  // then Enter through the e-mail and both passwords, left empty: the last Enter submits and
  // every field, and the agreement, shows its message.
  ASSERT_TRUE(eventually([&] {
    click_at(kNickX, kNickY);
    xdo_ok({"key", "ctrl+a"});
    xdo_ok({"type", "--delay", "40", "Rook_42"});
    return eventually([&] { return asked("reg.check") > 0; }, 3s);
  }, 30s)) << read_file(record_);
  click_at(kNickX, kNickY);
  for (int i = 0; i < 4; ++i) xdo_ok({"key", "--delay", "120", "Return"});
  shot("register-panel-top");

  // The wheel over the panel scrolls it to its end; the back link there returns to the sign-in
  // methods, whose register link asks the core for a second challenge. A click that came while
  // the scroll or the methods still moved is tried again.
  ASSERT_TRUE(eventually([&] {
    move_to(kPanelX, kPanelY);
    xdo_ok({"click", "--repeat", "10", "--delay", "60", "5"});
    std::this_thread::sleep_for(budget(400ms));
    if (asked("reg.challenge") == 1) shot("register-panel-bottom");
    click_at(kBackX, kBackY);
    std::this_thread::sleep_for(budget(700ms));
    click_at(kRegisterX, kRegisterY);
    return eventually([&] { return asked("reg.challenge") > 1; }, 3s);
  }, 60s)) << "the back link was not reached\n" << log();
  EXPECT_EQ(asked("reg.submit"), 0u) << read_file(record_);
}
