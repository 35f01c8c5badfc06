// The player's road in the real shell with the demo core and the stand-in game, pressed from the
// keyboard: a kept sign-in lands on the home screen, the favourite's card installs its client and
// plays it, the game's window is found and the launcher steps aside into the tray until the game
// is closed; a game that runs out of memory ends in the crash view with its diagnosis and support
// code, and its crash event and end event reach the telemetry spool tied by one id; and the demo
// as scripts/run.sh sets it up, signed in from its login screen, plays to the game's window; and
// started again the same way, it finds the player, the language and the installed client as
// they were.
// Screenshots of the home screen, the card installing, the launch downloading, the crash view and
// the demo's game are saved in the test's folder and copied to $HV_SHOTS when it is set.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "common/json.hpp"
#include "harness.hpp"

using namespace hvtest;
using namespace std::chrono_literals;
using hv::json;

namespace {

// Not installed at the start (folder "anarchy"), and installed at the start.
const std::string kAnarchy = "5a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c04";
const std::string kSurvival = "3f0c1a52-6a0e-4c41-9d7e-1b1f6c2d0a01";
// From a page with nothing focused, Tab reaches the top bar's navigation (home, account,
// settings: no console without the right), its help, account, minimise, maximise and close
// buttons, then the favourite's card: its star, description and gear buttons and its main action.
constexpr int kTabsToFavouriteMain = 12;

// Runs one function of scripts/demo-channel.sh, the demo's own set-up that scripts/run.sh runs.
RunResult demo_step(const std::vector<std::string>& call) {
  const fs::path script = fs::path(HV_FIXTURES).parent_path().parent_path() / "scripts" / "demo-channel.sh";
  std::vector<std::string> args{"-c", R"(source "$0" && "$@")", script.string()};
  args.insert(args.end(), call.begin(), call.end());
  ShellProcess bash(on_path("bash")->string(), args, {});
  return bash.result(180s);
}

class RoadEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* t : {"java", "xdotool", "import"})
      if (!on_path(t)) GTEST_SKIP() << "no " << t << " on PATH";
    if (!fs::exists(standin_jar()) || !fs::exists(standin_jar().parent_path() / "standin-game.jar"))
      GTEST_SKIP() << "the stand-in jars are missing: build the standin-core target";
    fs::create_directories(shots_);
  }

  void TearDown() override {
    if (shell_ && shell_->running()) shell_->kill();
    // Asked to end, the window manager gives the screen back as it found it.
    if (wm_ && wm_->running()) {
      ::kill(wm_->pid(), SIGTERM);
      (void)wm_->wait(10s);
    }
    keep_shots(shots_);
  }

  // A player the core kept signed in, the favourite pinned, the clients folder already settled,
  // a tray host on the session bus, then the shell.
  void start(const std::string& scenario, const std::string& favourite) {
    fs::create_directories(data_);
    std::ofstream(data_ / "standin-signin.json") << R"({"username":"demo","token":"kept-by-the-test"})";
    std::ofstream(data_ / "settings.json") << json{{"favourite", favourite}, {"storageSet", true}}.dump();
    tray_ = std::make_unique<ShellProcess>(HV_DESKTOP_PEER, std::vector<std::string>{},
                                           std::map<std::string, std::string>{{"HV_PEER_OUT", tray_out_.string()}});
    ASSERT_TRUE(wait_for_text(tray_out_, "ready", 10s)) << "the tray host did not start";
    auto env = shell_env(tmp_.path());
    env["HV_JAVA"] = on_path("java")->string();
    env["HV_LAUNCHER_JAR"] = standin_jar().string();
    env["HV_STANDIN_RECORD"] = record_.string();
    env["HV_STANDIN_SCENARIO"] = scenario;
    env["HV_CHANNEL_URL"] = kNoChannel;
    env["GTK_USE_PORTAL"] = "0";
    shell_.emplace(HV_SHELL_EXE, std::vector<std::string>{}, env);
  }

  // The demo as scripts/run.sh sets it up, through the same functions: its channel (the core as
  // "Launcher.jar" and the wrapper runtime, signed with the test key) served on loopback, the
  // data folder with the emblem cache filled, and the shell's environment; no Java or core handed
  // to the shell. Under a window manager. The one addition to run.sh's new folder is the
  // favourite pinned, so that the keyboard reaches its card's Play as in the tests above (and
  // with `settled`, the clients folder already chosen, so that an install asks no question).
  void start_demo(const std::string& favourite, bool settled = false) {
    for (const char* t : {"openbox", "bash"})
      if (!on_path(t)) GTEST_SKIP() << "no " << t << " on PATH";
    const fs::path channel = demo_ / "channel";
    auto published = demo_step({"demo_publish", build_dir().string(), HV_TEST_CHANNEL_SECRET_KEY, channel.string()});
    ASSERT_EQ(published.code, 0) << published.out << published.err;
    ASSERT_NO_FATAL_FAILURE(fill_demo_data());
    json settings{{"favourite", favourite}};
    if (settled) settings["storageSet"] = true;
    std::ofstream(data_ / "settings.json") << settings.dump();

    channel_server_.emplace(channel_tool().string(),
                            std::vector<std::string>{"serve", channel.string(), "--port-file", (demo_ / "port").string()},
                            std::map<std::string, std::string>{});
    ASSERT_TRUE(wait_for_text(demo_ / "port", "\n", 20s)) << "the channel server wrote no port file";
    wm_.emplace(on_path("openbox")->string(), std::vector<std::string>{"--sm-disable"},
                std::map<std::string, std::string>{{"HOME", (tmp_.path() / "wm-home").string()},
                                                   {"XDG_CONFIG_HOME", (tmp_.path() / "wm-config").string()},
                                                   {"XDG_CACHE_HOME", (tmp_.path() / "wm-cache").string()}});
    launch_demo_shell();
  }

  // The data folder as scripts/run.sh leaves it before the shell starts: kept when it is there,
  // emptied first when `fresh` (run.sh --fresh).
  void fill_demo_data(bool fresh = false) {
    const fs::path root = fs::path(HV_FIXTURES).parent_path().parent_path();
    std::vector<std::string> call{"demo_data", root.string(), build_dir().string(), data_.string()};
    if (fresh) call.push_back("--fresh");
    auto filled = demo_step(call);
    ASSERT_EQ(filled.code, 0) << filled.out << filled.err;
  }

  // The shell of the demo, in the environment scripts/run.sh gives it, on the served channel.
  void launch_demo_shell() {
    auto shell_env_lines = demo_step({"demo_shell_env", build_dir().string(), demo_.string(), data_.string()});
    ASSERT_EQ(shell_env_lines.code, 0) << shell_env_lines.err;
    std::map<std::string, std::string> env;
    for (const auto& line : lines_of(shell_env_lines.out))
      if (auto eq = line.find('='); eq != std::string::npos) env[line.substr(0, eq)] = line.substr(eq + 1);
    ASSERT_EQ(env["HV_DATA_DIR"], data_.string()) << shell_env_lines.out;
    env["HV_CHANNEL_URL"] = "http://127.0.0.1:" + std::to_string(std::stoi(read_file(demo_ / "port"))) + "/manifest.json";
    for (const char* unset : {"HV_JAVA", "JAVA_HOME", "HV_LAUNCHER_JAR", "HV_LAUNCHER_URL", "HV_UPDATE_MARKER",
                              "HV_UPDATED_FROM", "HV_STANDIN_SCENARIO"})
      env[unset] = "\x01";
    env["HOME"] = (tmp_.path() / "home").string();
    env["HV_STANDIN_RECORD"] = record_.string();
    env["GTK_USE_PORTAL"] = "0";
    demo_env_ = env;
    shell_.emplace(HV_E2E_SHELL_EXE, std::vector<std::string>{}, env);
  }

  std::string log() { return read_file(data_ / "logs" / "shell.log"); }
  // Log messages of the current start only (a kept data folder keeps the log of the one before).
  std::vector<std::string> messages() {
    auto all = log_messages(data_);
    all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(log_from_, all.size())));
    return all;
  }
  std::string record() { return read_file(record_); }
  std::string about() { return log() + "\n--- core record (tail) ---\n" + record().substr(record().size() > 6000 ? record().size() - 6000 : 0); }

  // The first shell log message that starts with the prefix, or empty.
  std::string logged(const std::string& prefix) {
    for (const auto& m : messages())
      if (m.starts_with(prefix)) return m;
    return {};
  }
  bool wait_logged(const std::string& prefix, std::chrono::seconds timeout = 60s) {
    return eventually([&] { return !logged(prefix).empty(); }, timeout);
  }
  std::size_t pushes(const std::string& ev) {
    const std::string tag = R"("ev":")" + ev + "\"";
    std::size_t n = 0;
    for (const auto& l : lines_of(record())) n += l.starts_with("out ") && l.find(tag) != std::string::npos;
    return n;
  }

  // The shell's main window while it is shown (GTK's leader window shares its title, never shown).
  std::string shown_window() {
    auto found = run_on_path("xdotool", {"search", "--onlyvisible", "--pid", std::to_string(shell_->pid()), "--name", "^HALVOREN$"});
    auto ids = lines_of(found.out);
    return ids.empty() ? std::string{} : ids.front();
  }

  void keys(const std::vector<std::string>& list) {
    std::vector<std::string> args{"key", "--delay", "120"};
    args.insert(args.end(), list.begin(), list.end());
    auto r = run_on_path("xdotool", args);
    ASSERT_EQ(r.code, 0) << r.err;
  }

  void focus() {
    ASSERT_TRUE(eventually([&] {
      auto id = shown_window();
      return !id.empty() && run_on_path("xdotool", {"windowfocus", "--sync", id}).code == 0;
    }, 30s)) << log();
  }

  // Signed in and on the home screen with its entrance over and the servers drawn.
  void reach_home() {
    ASSERT_TRUE(wait_logged("[ui] screen home", 90s)) << about();
    ASSERT_TRUE(wait_logged("[ui] intro from ", 30s)) << about();
    ASSERT_TRUE(eventually([&] { return record().find(R"("m":"profiles")") != std::string::npos; }, 30s)) << about();
    focus();
    std::this_thread::sleep_for(1500ms);
  }

  // "demo" / "demo" from the login screen. The method list: after the top bar's four buttons
  // comes login and password, then the fields.
  void sign_in_demo() {
    focus();
    keys({"Tab", "Tab", "Tab", "Tab", "Tab", "Return"});
    std::this_thread::sleep_for(1s);
    for (const auto& step : std::vector<std::vector<std::string>>{
             {"type", "--delay", "80", "demo"}, {"key", "Tab"}, {"type", "--delay", "80", "demo"}, {"key", "Return"}}) {
      auto done = run_on_path("xdotool", step);
      ASSERT_EQ(done.code, 0) << done.err;
    }
  }

  // The favourite card's main action, pressed with the pointer: pinned on the left, out of the
  // ribbon's drift, it lies at the same share of the window at any size. (The keyboard's way
  // depends on the toasts that the first sign-in brings.)
  void click_favourite_main() {
    const std::string id = shown_window();
    std::map<std::string, int> at;
    for (const auto& line : lines_of(run_on_path("xdotool", {"getwindowgeometry", "--shell", id}).out))
      if (auto eq = line.find('='); eq != std::string::npos) at[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
    ASSERT_GT(at["WIDTH"], 0) << "no geometry of " << id;
    auto pressed = run_on_path("xdotool", {"mousemove", "--window", id, std::to_string(at["WIDTH"] / 8),
                                           std::to_string(at["HEIGHT"] * 63 / 100), "click", "1"});
    ASSERT_EQ(pressed.code, 0) << pressed.err;
  }

  // Closed as a window manager closes it, the shell ends, and its core with it.
  void close_shell() {
    auto closed = run_on_path(HV_WM_CLOSE_EXE, {shown_window()});
    ASSERT_EQ(closed.code, 0) << closed.err;
    ASSERT_EQ(shell_->ended(60s), 0) << log();
  }

  // From nothing focused, the keyboard's way to the favourite card's main action, pressed.
  void press_favourite_main() {
    std::vector<std::string> list(kTabsToFavouriteMain, "Tab");
    list.push_back("Return");
    keys(list);
  }

  void shot(const std::string& name) {
    auto id = shown_window();
    ASSERT_FALSE(id.empty()) << "no shown window for " << name;
    auto r = run_on_path("import", {"-window", id, (shots_ / (name + ".png")).string()});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_GT(fs::exists(shots_ / (name + ".png")) ? fs::file_size(shots_ / (name + ".png")) : 0, 10'000u) << name;
  }

  // Telemetry events of a kind, from the spool as it is now and from every batch the page has
  // already drained from it through the core (an acknowledged event leaves the spool).
  std::vector<json> events(const std::string& kind) {
    std::vector<json> all;
    for (const auto& l : lines_of(read_file(data_ / "telemetry" / "spool.jsonl"))) all.push_back(json::parse(l, nullptr, false));
    for (const auto& l : lines_of(record())) {
      if (!l.starts_with("in ") || l.find(R"("m":"telemetry.send")") == std::string::npos) continue;
      json req = json::parse(l.substr(3), nullptr, false);
      if (req.is_object() && req.contains("p") && req["p"].contains("events") && req["p"]["events"].is_array())
        for (const auto& e : req["p"]["events"]) all.push_back(e);
    }
    std::vector<json> out;
    std::vector<std::string> seen;
    for (const auto& e : all) {
      if (!e.is_object() || e.value("kind", "") != kind) continue;
      const std::string id = e.value("id", "");
      if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
      seen.push_back(id);
      out.push_back(e);
    }
    return out;
  }

  TempDir tmp_;
  const fs::path data_ = tmp_.path() / "data";
  fs::path record_ = tmp_.path() / "core-record.txt";
  std::size_t log_from_ = 0;
  const fs::path tray_out_ = tmp_.path() / "tray.txt";
  const fs::path shots_ = tmp_.path() / "shots";
  std::unique_ptr<ShellProcess> tray_;
  std::optional<ShellProcess> shell_;
  const fs::path demo_ = tmp_.path() / "demo";
  std::map<std::string, std::string> demo_env_;
  std::optional<ShellProcess> channel_server_, wm_;
};

}  // namespace

TEST_F(RoadEndToEnd, InstallsPlaysStepsAsideAndFinishes) {
  start("install-slow", kAnarchy);
  reach_home();
  shot("road-home");

  // The favourite is not installed: its main action installs, with the bytes counted up to the end.
  press_favourite_main();
  ASSERT_TRUE(wait_logged("[ui] game: install ", 30s)) << about();
  ASSERT_TRUE(eventually([&] { return pushes("progress") >= 3; }, 30s)) << about();
  std::this_thread::sleep_for(1500ms);
  shot("road-card-installing");
  ASSERT_TRUE(wait_logged("[ui] game: installed ", 120s)) << about();
  std::smatch m;
  const std::string installed = logged("[ui] game: installed ");
  ASSERT_TRUE(std::regex_search(installed, m, std::regex(R"(, (\d+) of (\d+) bytes$)"))) << installed;
  EXPECT_EQ(m[1].str(), m[2].str()) << installed;
  const fs::path client = data_ / "updates" / "anarchy";
  EXPECT_EQ(fs::file_size(client / "client.jar"), 3u << 20);
  EXPECT_TRUE(fs::exists(client / "libraries" / "lwjgl-3.3.1.jar"));

  // A file gone since then is fetched again by the launch, its lines on the card.
  fs::remove(client / "client.jar");
  const std::size_t before = pushes("progress");
  keys({"Return"});  // the focus stayed on the main action, now "Play"
  ASSERT_TRUE(wait_logged("[ui] game: launch ", 30s)) << about();
  ASSERT_TRUE(eventually([&] { return pushes("progress") >= before + 3; }, 30s)) << about();
  std::this_thread::sleep_for(1500ms);
  shot("road-launch-downloading");

  // The game's window is found by its process, and the launcher goes to the tray.
  ASSERT_TRUE(wait_logged("[ui] game: started ", 90s)) << about();
  const std::string started = logged("[ui] game: started ");
  const std::string pid = started.substr(started.rfind(' ') + 1);
  ASSERT_TRUE(wait_logged("[ui] game: window found", 60s)) << about();
  ASSERT_TRUE(wait_logged("[ui] game: after launch: tray", 20s)) << about();
  // The tray icon registers with the host over the session bus after the page's request, so the
  // host may record it a moment after the log line.
  EXPECT_TRUE(eventually([&] { return read_file(tray_out_).find("item ") != std::string::npos; }, 10s))
      << read_file(tray_out_);
  EXPECT_TRUE(eventually([&] { return shown_window().empty(); }, 20s)) << "the launcher is still shown\n" << log();
  EXPECT_EQ(fs::file_size(client / "client.jar"), 3u << 20);  // fetched again whole

  // Closing the game as a window manager would brings the end, and the launcher back.
  auto game = run_on_path("xdotool", {"search", "--onlyvisible", "--pid", pid});
  ASSERT_EQ(game.code, 0) << "no window of the game " << pid;
  auto closed = run_on_path(HV_WM_CLOSE_EXE, {lines_of(game.out).front()});
  ASSERT_EQ(closed.code, 0) << closed.err;
  ASSERT_TRUE(wait_logged("[ui] game: finished ", 30s)) << about();
  EXPECT_TRUE(logged("[ui] game: finished ").ends_with(", code 0")) << log();
  EXPECT_TRUE(logged("[ui] game: crashed").empty()) << log();
  EXPECT_TRUE(eventually([&] { return !shown_window().empty(); }, 20s)) << "the launcher did not come back\n" << log();
  std::this_thread::sleep_for(1500ms);
  shot("road-finished");
  EXPECT_TRUE(eventually([&] {
    auto ends = events("game.end");
    return !ends.empty() && ends.back()["data"].value("outcome", "") == "ok";
  }, 30s)) << about();
}

TEST_F(RoadEndToEnd, TheDemoSignsInAndPlaysToTheGamesWindow) {
  start_demo(kSurvival);
  if (IsSkipped() || HasFatalFailure()) return;
  // The core the shell runs is the channel's, taken into the data folder.
  ASSERT_TRUE(wait_logged("[ui] screen login", 180s)) << about();
  EXPECT_FALSE(logged("Launcher.jar: snapshot from the channel").empty()) << log();
  EXPECT_TRUE(logged("starting core: ").ends_with(" -jar " + (data_ / "Launcher.jar").string())) << log();

  ASSERT_NO_FATAL_FAILURE(sign_in_demo());
  reach_home();
  shot("demo-home");

  ASSERT_NO_FATAL_FAILURE(click_favourite_main());
  ASSERT_TRUE(wait_logged("[ui] game: launch ", 30s)) << about();
  // Started, or failed: the launch's failure, or a game that ended before it started.
  ASSERT_TRUE(eventually([&] {
    return !logged("[ui] game: started ").empty() || !logged("[ui] game: launch of ").empty() ||
           log().find(" ended before it started") != std::string::npos;
  }, 120s)) << about();
  ASSERT_FALSE(logged("[ui] game: started ").empty()) << about();
  const std::string started = logged("[ui] game: started ");
  const std::string pid = started.substr(started.rfind(' ') + 1);
  ASSERT_TRUE(wait_logged("[ui] game: window found", 60s)) << about();
  auto game = run_on_path("xdotool", {"search", "--onlyvisible", "--pid", pid});
  ASSERT_EQ(game.code, 0) << "no window of the game " << pid;
  const std::string game_window = lines_of(game.out).front();
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(run_on_path("import", {"-window", game_window, (shots_ / "demo-game.png").string()}).code, 0);

  // The shell's "halvoren:" handler entry went to the demo's own desktop folders.
  const fs::path desk = demo_ / "desktop";
  EXPECT_TRUE(eventually([&] { return fs::exists(desk / "data" / "applications" / "net.halvoren.shell.desktop"); }, 20s));
  EXPECT_NE(read_file(desk / "config" / "mimeapps.list").find("x-scheme-handler/halvoren=net.halvoren.shell.desktop"),
            std::string::npos);

  // Closed as a window manager closes it, the game ends well.
  auto closed = run_on_path(HV_WM_CLOSE_EXE, {game_window});
  ASSERT_EQ(closed.code, 0) << closed.err;
  ASSERT_TRUE(wait_logged("[ui] game: finished ", 30s)) << about();
  EXPECT_TRUE(logged("[ui] game: finished ").ends_with(", code 0")) << log();

  // A link opened in the demo's environment reaches the running demo through that entry, as
  // scripts/demo-link.sh opens it.
  if (auto gio = on_path("gio")) {
    ShellProcess opened(gio->string(), {"open", "halvoren://home"}, demo_env_);
    ASSERT_EQ(opened.ended(60s), 0);
    EXPECT_TRUE(wait_logged("link: home", 60s)) << log();
    EXPECT_TRUE(wait_logged("link handed to the open launcher", 30s)) << log();
  }
}

TEST_F(RoadEndToEnd, OutOfMemoryShowsTheCrashViewAndSpoolsTheCrash) {
  start("game-oom", kSurvival);
  reach_home();

  press_favourite_main();
  ASSERT_TRUE(wait_logged("[ui] game: launch ", 30s)) << about();
  ASSERT_TRUE(wait_logged("[ui] game: crashed ", 90s)) << about();
  const std::string crashed = logged("[ui] game: crashed ");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(crashed, m, std::regex(R"(, code 1, diagnosis oom, support code (HV-[0-9A-HJKMNP-TV-Z]{5})$)")))
      << crashed;
  const std::string code = m[1];

  // The launcher is shown again with the crash view.
  ASSERT_TRUE(eventually([&] { return !shown_window().empty(); }, 20s)) << log();
  std::this_thread::sleep_for(2s);
  shot("road-crash-view");

  // The crash and the end of the run, tied by the crash's id; the code shown comes from that id.
  json crash, end;
  ASSERT_TRUE(eventually([&] {
    auto crashes = events("game.crash");
    auto ends = events("game.end");
    if (crashes.empty() || ends.empty()) return false;
    crash = crashes.back();
    end = ends.back();
    return true;
  }, 40s)) << about();
  EXPECT_EQ(end["data"].value("outcome", ""), "crash") << end.dump();
  EXPECT_EQ(end["data"].value("crash", ""), crash.value("id", "?")) << end.dump() << "\n" << crash.dump();
  EXPECT_EQ(crash["data"].value("hint", ""), "oom") << crash.dump();
  EXPECT_EQ(crash["data"].value("codeShown", ""), code) << crash.dump();
  EXPECT_NE(crash["data"].value("line", "").find("OutOfMemoryError"), std::string::npos) << crash.dump();
  EXPECT_TRUE(crash["data"].value("bundle", false)) << crash.dump();
}

TEST_F(RoadEndToEnd, ClientWindowSavesTheTypedMemory) {
  start("normal", kSurvival);
  reach_home();

  // The gear of the favourite's card, one before its main action, opens the client window.
  std::vector<std::string> to_gear(kTabsToFavouriteMain - 1, "Tab");
  to_gear.push_back("Return");
  keys(to_gear);
  ASSERT_TRUE(wait_logged("[ui] window client", 20s)) << about();
  ASSERT_TRUE(eventually([&] { return record().find(R"("m":"settings")") != std::string::npos; }, 20s)) << about();
  std::this_thread::sleep_for(1500ms);
  shot("road-client-window");

  // The window takes the focus on its selected tab. The demo's memory starts automatic, so the
  // first stop is the "automatic" switch: off. Back over the slider's thumb to the value, which
  // lets the player type it in megabytes.
  keys({"Tab", "space"});
  ASSERT_TRUE(eventually([&] { return record().find(R"("m":"saveSettings")") != std::string::npos; }, 20s)) << about();
  std::this_thread::sleep_for(500ms);
  keys({"shift+Tab", "shift+Tab", "Return"});
  std::this_thread::sleep_for(500ms);
  auto typed = run_on_path("xdotool", {"type", "--delay", "80", "6144"});
  ASSERT_EQ(typed.code, 0) << typed.err;
  keys({"Return"});

  const fs::path kept = data_ / "standin-client-settings.json";
  ASSERT_TRUE(eventually([&] {
    json saved = json::parse(read_file(kept), nullptr, false);
    return saved.is_object() && saved.contains(kSurvival) && saved[kSurvival].value("ramMb", 0) == 6144;
  }, 20s)) << read_file(kept) << "\n" << about();
  EXPECT_NE(record().find(R"("ramMb":6144)"), std::string::npos);
  std::this_thread::sleep_for(1s);
  shot("road-client-window-saved");
}

// The demo started, the player signed in, the favourite's client installed and the language
// switched to English; the shell closed, and the demo started again as scripts/run.sh starts it
// a second time: the player is still signed in, the page is in English and the client installed.
TEST_F(RoadEndToEnd, TheDemoStartedAgainFindsThePlayerAsTheyLeftIt) {
  start_demo(kAnarchy, true);
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_TRUE(wait_logged("[ui] screen login", 180s)) << about();
  ASSERT_NO_FATAL_FAILURE(sign_in_demo());
  reach_home();

  // The favourite is not installed: its main action installs it.
  ASSERT_NO_FATAL_FAILURE(click_favourite_main());
  ASSERT_TRUE(wait_logged("[ui] game: install ", 30s)) << about();
  ASSERT_TRUE(wait_logged("[ui] game: installed ", 120s)) << about();

  // E steps the top bar's navigation to the account, then the settings, whose screen takes the
  // focus: the "general" section, then the language choice, where the right arrow picks English.
  // The screen's code may still be loading when its line is logged, so the keys can land before
  // the screen has the focus; then the player's way is taken again: round to the settings once
  // more and repeat the keys.
  auto english = [&] {
    json s = json::parse(read_file(data_ / "settings.json"), nullptr, false);
    return s.is_object() && s.value("locale", "") == "en";
  };
  auto settings_shown = [&] {
    return std::ranges::count_if(messages(), [](const std::string& m) { return m.starts_with("[ui] screen settings"); });
  };
  focus();
  bool switched = false;
  for (int round = 0; round < 4 && !switched; ++round) {
    const auto seen = settings_shown();
    ASSERT_TRUE(eventually(
        [&] {
          keys({"e"});
          return eventually([&] { return settings_shown() > seen; }, 2s);
        },
        30s))
        << log();
    std::this_thread::sleep_for(budget(1s));
    keys({"Tab", "Tab", "Right"});
    switched = eventually(english, 10s);
  }
  shot("demo-settings");
  ASSERT_TRUE(switched) << read_file(data_ / "settings.json") << log();
  std::this_thread::sleep_for(1s);
  shot("demo-first-start");

  ASSERT_NO_FATAL_FAILURE(close_shell());

  // The second start, the documented way: the data folder filled as run.sh fills it, then the
  // shell in the demo's environment.
  log_from_ = log_messages(data_).size();
  record_ = tmp_.path() / "core-record-again.txt";
  ASSERT_NO_FATAL_FAILURE(fill_demo_data());
  EXPECT_TRUE(english()) << read_file(data_ / "settings.json");
  ASSERT_NO_FATAL_FAILURE(launch_demo_shell());
  // Signed in at once: the kept sign-in lands on the home screen without the login screen.
  reach_home();
  EXPECT_TRUE(logged("[ui] screen login").empty()) << log();
  EXPECT_TRUE(english()) << read_file(data_ / "settings.json");
  // The core lists the client as installed, and the card offers Play.
  bool installed = false;
  for (const auto& line : lines_of(record())) {
    if (!line.starts_with("out ")) continue;
    json answer = json::parse(line.substr(4), nullptr, false);
    if (!answer.is_object() || !answer.contains("ok") || !answer["ok"].is_array()) continue;
    for (const auto& p : answer["ok"])
      installed |= p.is_object() && p.value("uuid", "") == kAnarchy && p.value("installed", false);
  }
  EXPECT_TRUE(installed) << about();
  std::this_thread::sleep_for(1500ms);
  shot("demo-second-start");

  // run.sh --fresh: nothing of the player is left; the emblem cache is filled again.
  ASSERT_NO_FATAL_FAILURE(close_shell());
  ASSERT_NO_FATAL_FAILURE(fill_demo_data(true));
  for (const char* gone : {"settings.json", "standin-signin.json", "updates", "logs"}) EXPECT_FALSE(fs::exists(data_ / gone)) << gone;
  EXPECT_FALSE(fs::is_empty(data_ / "emblems"));
}
