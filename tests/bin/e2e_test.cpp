// The real shell with its real page, end to end, on the demo's path: a fresh data folder, a signed
// loopback channel shaped like the one scripts/run.sh publishes (the stand-in core as
// "Launcher.jar" and a small runtime whose java hands over to the machine's), and no Java the
// shell may find by itself. Observed as a user and the peers would see it: the shell log with the
// page's own lines ("[ui] ..."), the channel server's request log, what the stand-in core received,
// and the screen. Needs xdotool and ImageMagick's import/identify besides the display.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/java_find.hpp"
#include "harness.hpp"

using namespace hvtest;
using namespace std::chrono_literals;

namespace {

// Generous: the runs share the machine with a whole test suite.
constexpr auto kBootTimeout = 180s;


RunResult run(const fs::path& exe, const std::vector<std::string>& args) {
  ShellProcess p(exe.string(), args, {});
  return p.result(60s);
}

RunResult run_tool(const std::string& name, const std::vector<std::string>& args) {
  auto exe = on_path(name);
  if (!exe) return RunResult{std::nullopt, "", name + " is not on PATH"};
  return run(*exe, args);
}

// The major version of the machine's java, from its home's release file as scripts/run.sh
// reads it.
std::string java_major(const fs::path& java) {
  std::error_code ec;
  const fs::path home = fs::canonical(java, ec).parent_path().parent_path();
  if (ec) return "";
  const auto check = hv::java_home_check(home, 0);
  return check.major ? std::to_string(check.major) : "";
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Index of the first line from `from` on that starts with `prefix`; none when there is none.
std::optional<std::size_t> find_line(const std::vector<std::string>& lines, const std::string& prefix,
                                     std::size_t from = 0) {
  for (std::size_t i = from; i < lines.size(); ++i)
    if (lines[i].rfind(prefix, 0) == 0) return i;
  return std::nullopt;
}

// The page's boot texts, in the order it showed them, from line `from` on.
std::vector<std::string> boot_texts(const std::vector<std::string>& lines, std::size_t from = 0) {
  const std::string prefix = "[ui] boot shows: ";
  std::vector<std::string> out;
  for (std::size_t i = from; i < lines.size(); ++i)
    if (lines[i].rfind(prefix, 0) == 0) out.push_back(lines[i].substr(prefix.size()));
  return out;
}

// Polls the shell log until a line from `from` on starts with `prefix`; its index, none on time-out.
std::optional<std::size_t> wait_for_line(const fs::path& data, const std::string& prefix, std::size_t from = 0,
                                         std::chrono::seconds timeout = kBootTimeout) {
  for (auto deadline = deadline_in(timeout); std::chrono::steady_clock::now() < deadline;
       std::this_thread::sleep_for(50ms))
    if (auto at = find_line(log_messages(data), prefix, from)) return at;
  return std::nullopt;
}

// The methods of the requests the stand-in core received, in order.
std::vector<std::string> core_requests(const fs::path& record) {
  std::vector<std::string> out;
  std::istringstream in(read_file(record));
  const std::string key = R"("m":")";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("in ", 0) != 0) continue;
    const auto at = line.find(key);
    if (at == std::string::npos) continue;
    const auto start = at + key.size();
    out.push_back(line.substr(start, line.find('"', start) - start));
  }
  return out;
}

// The Russian texts of the page's boot (the page starts in Russian without saved settings).
const std::string kStarting = "Запуск…";
const std::string kCheckUpdate = "Проверка обновлений…";
const std::string kFindJava = "Поиск Java…";
const std::string kUnpackJava = "Распаковка Java…";
const std::string kDownloadLauncher = "Загрузка ядра лаунчера…";
const std::string kStartCore = "Запуск ядра…";
const std::string kConnecting = "Подключение к серверу…";
const std::string kLauncherFailed = "Не удалось скачать ядро лаунчера с сервера";

// One run's world: the channel as the demo publishes it, served on loopback, and the machine the
// shell runs on (its own data, XDG and home folders; no Java settings).
class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    auto java = on_path("java");
    if (!java) GTEST_SKIP() << "no java on PATH";
    ASSERT_TRUE(fs::exists(standin_jar())) << standin_jar() << " is missing: build the standin-core target";
    major_ = java_major(*java);
    ASSERT_FALSE(major_.empty()) << "cannot read the Java version of " << *java;

    // The wrapper runtime exactly as scripts/run.sh builds it, packed by tar.
    const fs::path ch = tmp_.path() / "channel";
    const fs::path runtime = ch / "java" / "runtime";
    fs::create_directories(runtime / "bin");
    fs::copy_file(standin_jar(), ch / "Launcher.jar");
    std::ofstream(runtime / "bin" / "java") << "#!/bin/sh\nexec \"" << fs::canonical(*java).string() << "\" \"$@\"\n";
    fs::permissions(runtime / "bin" / "java", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                  fs::perms::others_read | fs::perms::others_exec);
    std::ofstream(runtime / "release") << "JAVA_VERSION=\"" << major_ << "\"\nOS_ARCH=\"x86_64\"\n";
    auto packed = run_tool("tar", {"-czf", (ch / "java" / "runtime.tar.gz").string(), "-C", (ch / "java").string(),
                                   "runtime"});
    ASSERT_EQ(packed.code, 0) << packed.err;
    fs::remove_all(runtime);
    auto made = run(channel_tool(), {"manifest", ch.string(), "--launcher", (ch / "Launcher.jar").string(), "--java",
                                     (ch / "java" / "runtime.tar.gz").string(), "--java-version", major_,
                                     "--java-min-major", major_, "--issued", "e2e-test"});
    ASSERT_EQ(made.code, 0) << made.err;
    auto signed_ = run(channel_tool(), {"sign", HV_TEST_CHANNEL_SECRET_KEY, (ch / "manifest.json").string()});
    ASSERT_EQ(signed_.code, 0) << signed_.err;

    server_.emplace(channel_tool().string(),
                    std::vector<std::string>{"serve", ch.string(), "--port-file", (tmp_.path() / "port").string(),
                                             "--faults", faults_.string(), "--log", requests_.string()},
                    std::map<std::string, std::string>{});
    ASSERT_TRUE(wait_for_text(tmp_.path() / "port", "\n", 20s)) << "the channel server wrote no port file";
    port_ = std::stoi(read_file(tmp_.path() / "port"));

    fs::create_directories(tmp_.path() / "home");
    fs::create_directories(tmp_.path() / "appdata");
    env_ = shell_env(tmp_.path());
    env_["HV_CHANNEL_URL"] = "http://127.0.0.1:" + std::to_string(port_) + "/manifest.json";
    env_["HOME"] = (tmp_.path() / "home").string();
    env_["APPDATA"] = (tmp_.path() / "appdata").string();
    for (const char* unset : {"HV_JAVA", "JAVA_HOME", "HV_LAUNCHER_JAR", "HV_LAUNCHER_URL"}) env_[unset] = "\x01";
    env_["HV_STANDIN_SCENARIO"] = "normal";
    env_["HV_STANDIN_RECORD"] = record_.string();
  }

  void start_shell() { shell_.emplace(HV_E2E_SHELL_EXE, std::vector<std::string>{}, env_); }

  // The faults file is read on every request: replaced whole by a rename.
  void set_faults(const std::string& json) {
    const fs::path next = tmp_.path() / "faults.next";
    std::ofstream(next) << json;
    fs::rename(next, faults_);
  }

  // The shell's main window (titled "HALVOREN", owned by the shell's process); none when absent.
  std::optional<std::string> window() {
    auto found = run_tool("xdotool", {"search", "--all", "--pid", std::to_string(shell_->pid()), "--name", "^HALVOREN$"});
    std::istringstream ids(found.out);
    std::string id;
    if (found.code != 0 || !(ids >> id)) return std::nullopt;
    return id;
  }

  // "WxH+X+Y" of the window on the screen, from xdotool.
  std::string geometry(const std::string& id) {
    auto shown = run_tool("xdotool", {"getwindowgeometry", "--shell", id});
    std::map<std::string, std::string> v;
    std::istringstream in(shown.out);
    for (std::string line; std::getline(in, line);)
      if (auto eq = line.find('='); eq != std::string::npos) v[line.substr(0, eq)] = line.substr(eq + 1);
    return v["WIDTH"] + "x" + v["HEIGHT"] + "+" + v["X"] + "+" + v["Y"];
  }

  // Distinct colours in the window's area of a screenshot of the root window.
  int window_colours(const std::string& id, const fs::path& shot) {
    auto taken = run_tool("import", {"-window", "root", shot.string()});
    if (taken.code != 0) {
      ADD_FAILURE() << "import failed: " << taken.err;
      return 0;
    }
    auto counted = run_tool("identify", {"-format", "%k", shot.string() + "[" + geometry(id) + "]"});
    if (counted.code != 0) {
      ADD_FAILURE() << "identify failed: " << counted.err;
      return 0;
    }
    return std::atoi(counted.out.c_str());
  }

  std::string log_text() { return read_file(data_ / "logs" / "shell.log"); }

  TempDir tmp_;
  const fs::path data_ = tmp_.path() / "data";
  const fs::path faults_ = tmp_.path() / "faults.json";
  const fs::path requests_ = tmp_.path() / "requests.log";
  const fs::path record_ = tmp_.path() / "core-record.txt";
  std::string major_;
  int port_ = 0;
  std::map<std::string, std::string> env_;
  std::optional<ShellProcess> server_;
  std::optional<ShellProcess> shell_;
};

}  // namespace

TEST_F(EndToEnd, FreshStartBootsThroughTheChannelToTheSignedOutScreen) {
  start_shell();
  auto login = wait_for_line(data_, "[ui] screen login");
  ASSERT_TRUE(login) << log_text() << read_file(requests_);
  const auto lines = log_messages(data_);
  const std::string all = log_text();

  // The page showed every step of a machine without Java, in order, and no failure.
  EXPECT_EQ(boot_texts(lines), (std::vector<std::string>{kStarting, kCheckUpdate, kFindJava,
                                                         "Загрузка Java " + major_ + "…", kUnpackJava,
                                                         kDownloadLauncher, kStartCore, kConnecting}))
      << all;
  EXPECT_FALSE(find_line(lines, "[ui] boot failed")) << all;
  // The shell's own steps in order, the core's hello before the page's connected state, and the
  // signed-out screen last.
  const fs::path jre_java = data_ / "jre" / "bin" / "java";
  std::size_t at = 0;
  for (const std::string& step :
       {"channel: shell -, Java " + major_, "downloading Java " + major_,
        "Java: " + jre_java.string() + " (downloaded now from the channel)",
        std::string("Launcher.jar: snapshot from the channel (first start)"),
        "starting core: " + jre_java.string() + " -jar " + (data_ / "Launcher.jar").string(),
        std::string("core connected: {"), "[ui] boot shows: " + kConnecting, std::string("[ui] screen login")}) {
    auto found = find_line(lines, step, at);
    ASSERT_TRUE(found) << "missing after line " << at << ": " << step << "\n" << all;
    at = *found + 1;
  }
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.rfind("core connected: ", 0) == 0; }),
            1)
      << all;

  // The core got the page's boot requests: "init" and the steps after it, ending with the saved
  // sign-in it does not have, plus one "sysinfo" for the start report.
  auto methods = core_requests(record_);
  EXPECT_EQ(std::count(methods.begin(), methods.end(), "sysinfo"), 1) << read_file(record_);
  std::erase(methods, "sysinfo");
  EXPECT_EQ(methods, (std::vector<std::string>{"init", "info.links", "dirs", "tryAuth"})) << read_file(record_);
  EXPECT_NE(read_file(record_).find(R"("err":"auth.require")"), std::string::npos) << read_file(record_);

  // Each file came from the channel once (the manifest may be asked for again by an update check).
  const std::string served = read_file(requests_);
  for (const char* target : {"GET /manifest.json ", "GET /manifest.json.sig "})
    EXPECT_GE(count_of(served, target), 1u) << target << "\n" << served;
  for (const char* target : {"GET /java/runtime.tar.gz ", "GET /Launcher.jar "})
    EXPECT_EQ(count_of(served, target), 1u) << target << "\n" << served;

  // The window shows the page: its area of the screen holds more than a flat fill. The page may
  // still be settling, so a flat picture is taken again for a while before it counts.
  auto id = window();
  ASSERT_TRUE(id) << "no window titled HALVOREN of pid " << shell_->pid();
  const fs::path shot = tmp_.path() / "screen.png";
  int colours = window_colours(*id, shot);
  for (auto deadline = deadline_in(20s);
       colours <= 16 && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(500ms);
    colours = window_colours(*id, shot);
  }
  EXPECT_GT(colours, 16) << "the window's area of the screen is flat (" << geometry(*id) << ")";

  // The top bar's close button (the fourth focusable element, after help, minimise and maximise)
  // quits: the process ends with 0 and takes its run marker with it.
  auto focused = run_tool("xdotool", {"windowfocus", "--sync", *id});
  ASSERT_EQ(focused.code, 0) << focused.err;
  auto pressed = run_tool("xdotool", {"key", "--delay", "100", "Tab", "Tab", "Tab", "Tab", "Return"});
  ASSERT_EQ(pressed.code, 0) << pressed.err;
  EXPECT_EQ(shell_->ended(30s), 0) << "after the close button\n" << log_text();
  EXPECT_FALSE(fs::exists(data_ / "telemetry" / "running")) << read_file(data_ / "telemetry" / "running");
}

TEST_F(EndToEnd, AFailedJarDownloadShowsTheFailureAndRetryRecovers) {
  set_faults(R"({"/Launcher.jar": {"fault": "status", "code": 404}})");
  start_shell();
  auto failed = wait_for_line(data_, "[ui] boot failed: ");
  ASSERT_TRUE(failed) << log_text();
  auto lines = log_messages(data_);
  EXPECT_EQ(lines[*failed], "[ui] boot failed: " + kLauncherFailed) << log_text();
  // Every attempt of the download met the fault, and the shell said why once.
  const std::string url = "http://127.0.0.1:" + std::to_string(port_) + "/Launcher.jar";
  EXPECT_EQ(count_of(read_file(requests_), "GET /Launcher.jar "), 3u) << read_file(requests_);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "launcher download failed: " + url + ": HTTP 404"), 1)
      << log_text();
  EXPECT_TRUE(find_line(lines, "start failed: launcherDownloadFailed")) << log_text();
  EXPECT_FALSE(find_line(lines, "core connected")) << log_text();
  EXPECT_FALSE(fs::exists(data_ / "Launcher.jar"));
  EXPECT_FALSE(fs::exists(record_)) << "a core started: " << read_file(record_);

  // The server is well again; the player presses Retry. The top bar's four buttons (help,
  // minimise, maximise, close) come first and the failure view's Retry button next: focus the
  // window, Tab to the button and press Return.
  set_faults("{}");
  auto id = window();
  ASSERT_TRUE(id) << "no window titled HALVOREN of pid " << shell_->pid();
  auto focused = run_tool("xdotool", {"windowfocus", "--sync", *id});
  ASSERT_EQ(focused.code, 0) << focused.err;
  auto pressed = run_tool("xdotool", {"key", "--delay", "100", "Tab", "Tab", "Tab", "Tab", "Tab", "Return"});
  ASSERT_EQ(pressed.code, 0) << pressed.err;

  auto login = wait_for_line(data_, "[ui] screen login", *failed);
  ASSERT_TRUE(login) << log_text() << read_file(requests_);
  lines = log_messages(data_);
  const std::string all = log_text();
  // The boot ran again from its start, this time to the core, and connected once.
  const auto again = boot_texts(lines, *failed + 1);
  ASSERT_FALSE(again.empty()) << all;
  EXPECT_EQ(again.front(), kStarting) << all;
  EXPECT_EQ(again.back(), kConnecting) << all;
  for (const std::string& shown : {kDownloadLauncher, kStartCore})
    EXPECT_NE(std::find(again.begin(), again.end(), shown), again.end()) << shown << "\n" << all;
  auto connected = find_line(lines, "core connected: {", *failed);
  ASSERT_TRUE(connected) << all;
  EXPECT_LT(*connected, *login) << all;
  EXPECT_TRUE(find_line(lines, "Launcher.jar: snapshot from the channel (first start)", *failed)) << all;
  EXPECT_EQ(count_of(read_file(requests_), "GET /Launcher.jar "), 4u) << read_file(requests_);
  auto methods = core_requests(record_);
  EXPECT_NE(std::find(methods.begin(), methods.end(), "init"), methods.end()) << read_file(record_);
  EXPECT_EQ(read_file(data_ / "Launcher.jar"), read_file(standin_jar()));
}

namespace {

// The texts of a file tree's regular files, concatenated (binary files included, as bytes).
std::string tree_text(const fs::path& root) {
  std::string all;
  std::error_code ec;
  if (fs::is_regular_file(root, ec)) return read_file(root);
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) all += read_file(it->path()) + "\n";
  return all;
}

}  // namespace

// The demo account "guard" signs in with its password and the six-digit code, typed into the real
// page; neither secret lands in the shell log, the settings, the telemetry spool or the webview's
// storage. The sign-in the core kept brings the next start straight home.
TEST_F(EndToEnd, SignsInWithTheSecondFactorAndTheNextStartResumes) {
  const std::string password = "guard";
  const std::string code = "123456";
  start_shell();
  ASSERT_TRUE(wait_for_line(data_, "[ui] screen login")) << log_text();
  auto id = window();
  ASSERT_TRUE(id) << "no window titled HALVOREN of pid " << shell_->pid();
  ASSERT_EQ(run_tool("xdotool", {"windowfocus", "--sync", *id}).code, 0);
  // The method list: after the top bar's four buttons comes the first method, login and password,
  // which puts the focus in the login field.
  auto chose = run_tool("xdotool", {"key", "--delay", "150", "Tab", "Tab", "Tab", "Tab", "Tab", "Return"});
  ASSERT_EQ(chose.code, 0) << chose.err;
  std::this_thread::sleep_for(1s);
  for (const auto& keys : std::vector<std::vector<std::string>>{
           {"type", "--delay", "80", "guard"},
           {"key", "Tab"},
           {"type", "--delay", "80", password},
           {"key", "Return"}}) {
    auto done = run_tool("xdotool", keys);
    ASSERT_EQ(done.code, 0) << done.err;
  }
  // The second stage asks for the code; its first digit has the focus.
  std::this_thread::sleep_for(2s);
  ASSERT_EQ(run_tool("xdotool", {"type", "--delay", "120", code}).code, 0);
  auto home = wait_for_line(data_, "[ui] screen home", 0, 60s);
  ASSERT_TRUE(home) << log_text() << read_file(record_);

  auto methods = core_requests(record_);
  EXPECT_EQ(std::count(methods.begin(), methods.end(), "auth"), 2) << read_file(record_);
  EXPECT_NE(read_file(record_).find(R"("err":"auth.require2fa")"), std::string::npos) << read_file(record_);
  EXPECT_TRUE(fs::exists(data_ / "standin-signin.json"));

  // Quit once the entrance is over, closing the window as a window manager does (the home
  // screen's cards make the keyboard's way to the top bar's close button depend on where the
  // sign-in left the focus).
  std::this_thread::sleep_for(7s);
  ASSERT_EQ(run(HV_WM_CLOSE_EXE, {*id}).code, 0);
  EXPECT_EQ(shell_->ended(30s), 0) << "after its window was closed\n" << log_text();
  shell_->kill();

  // The secrets went to the core and nowhere else.
  const auto state = tmp_.path() / "state";
  for (const fs::path& place : {data_ / "logs", data_ / "settings.json", data_ / "telemetry", state}) {
    const std::string text = tree_text(place);
    EXPECT_EQ(text.find(password), std::string::npos) << "the password is in " << place;
    EXPECT_EQ(text.find(code), std::string::npos) << "the code is in " << place;
  }
  // The places searched hold what the sign-in left there.
  EXPECT_NE(tree_text(data_ / "logs").find("[ui] screen home"), std::string::npos);
  // The sign-in's telemetry event is still in the spool, or the upload took it to the core; what
  // the core got through "telemetry.send" holds no secret either.
  std::string uploaded;
  {
    std::istringstream record(read_file(record_));
    for (std::string line; std::getline(record, line);)
      if (line.find(R"("m":"telemetry.send")") != std::string::npos) uploaded += line + "\n";
  }
  EXPECT_EQ(uploaded.find(password), std::string::npos) << "the password went out with the telemetry";
  EXPECT_EQ(uploaded.find(code), std::string::npos) << "the code went out with the telemetry";
  EXPECT_TRUE(tree_text(data_ / "telemetry").find(R"("kind":"login")") != std::string::npos ||
              uploaded.find(R"("kind":"login")") != std::string::npos)
      << "no sign-in event, neither spooled nor sent\n" << read_file(record_);
  EXPECT_FALSE(tree_text(state).empty()) << "the webview kept nothing in " << state;

  // The second start: the core resumes the sign-in, the login screen never shows.
  const std::size_t before = log_messages(data_).size();
  start_shell();
  auto again = wait_for_line(data_, "[ui] screen home", before, 120s);
  ASSERT_TRUE(again) << log_text();
  const auto lines = log_messages(data_);
  EXPECT_FALSE(find_line(lines, "[ui] screen login", before)) << log_text();
  methods = core_requests(record_);
  EXPECT_EQ(std::count(methods.begin(), methods.end(), "tryAuth"), 2) << read_file(record_);
  EXPECT_EQ(std::count(methods.begin(), methods.end(), "auth"), 2) << read_file(record_);
}
