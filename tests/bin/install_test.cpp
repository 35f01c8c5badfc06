// The runtime check's questions, the adoption of an older launcher's file and the uninstall,
// each with the real shell in a sandbox of its own under Xvfb and a session bus.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "common/json.hpp"
#include "harness.hpp"

using namespace hvtest;
using namespace std::chrono_literals;

namespace {

// The message box the shell shows before its window: titled "HALVOREN", owned by the process.
std::optional<std::string> box_of(int pid) {
  std::string id;
  eventually(
      [&] {
        auto found = xdo({"search", "--onlyvisible", "--pid", std::to_string(pid), "--name", "^HALVOREN$"});
        std::istringstream ids(found.out);
        return found.code == 0 && static_cast<bool>(ids >> id);
      },
      30s);
  if (id.empty()) return std::nullopt;
  return id;
}

// Answers the box from the keyboard: the mnemonic of Yes or No (GTK's own button labels).
void answer(const std::string& id, bool yes) {
  ASSERT_EQ(xdo({"windowfocus", "--sync", id}).code, 0);
  ASSERT_EQ(xdo({"key", "--clearmodifiers", yes ? "alt+y" : "alt+n"}).code, 0);
}

RunResult run_tool(const std::vector<std::string>& args) {
  ShellProcess p(channel_tool().string(), args, {});
  return p.result(20s);
}

// The processes whose executable is the file at `path`.
std::vector<int> processes_of(const fs::path& path) {
  std::vector<int> pids;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code link_ec;
    fs::path exe = fs::read_symlink(e.path() / "exe", link_ec);
    if (!link_ec && exe == path) pids.push_back(std::stoi(name));
  }
  return pids;
}

std::string cmdline_of(int pid) {
  std::string text = read_file("/proc/" + std::to_string(pid) + "/cmdline");
  for (char& c : text)
    if (c == '\0') c = ' ';
  return text;
}

// Whether the shell log holds a line that begins and ends so (a version stands between).
bool logged_around(const fs::path& data, std::string_view begins, std::string_view ends) {
  for (const auto& l : log_messages(data))
    if (l.starts_with(begins) && l.ends_with(ends)) return true;
  return false;
}

void copy_exe(const fs::path& from, const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  fs::permissions(to, fs::perms::owner_all);
}

}  // namespace

TEST(WebviewCheck, RefusedInTheRealShellEndsWithoutAWindowOrAMarker) {
  TempDir tmp;
  auto env = shell_env(tmp.path());
  env["HV_CHANNEL_URL"] = "http://127.0.0.1:9/manifest.json";
  ShellProcess shell(HV_TEST_CHANNEL_SHELL_EXE, {"--test-webview2"}, env);
  auto box = box_of(shell.pid());
  ASSERT_TRUE(box) << "no question box";
  answer(*box, false);
  EXPECT_EQ(shell.ended(20s), 0);
  const fs::path data = tmp.path() / "data";
  EXPECT_NE(read_file(data / "telemetry" / "spool.jsonl").find(R"("kind":"webview.fail")"), std::string::npos);
  EXPECT_FALSE(fs::exists(data / "telemetry" / "running"));
  auto lines = log_messages(data);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.back().find("present, HV_WEBVIEW2_TEST set") != std::string::npos) << read_file(data / "logs" / "shell.log");
}

TEST(WebviewCheck, AcceptedInTheRealShellRunsTheChannelsInstallerAndStarts) {
  TempDir tmp;
  // The channel offers a harmless installer that writes its arguments into a file.
  const fs::path ch = tmp.path() / "ch";
  const fs::path written = tmp.path() / "installer-ran";
  fs::create_directories(ch);
  std::ofstream(ch / "setup.sh") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$1\"\n";
  auto made = run_tool({"manifest", ch.string(), "--webview2", "setup.sh", "--webview2-arg", written.string(),
                        "--webview2-arg", "--quiet", "--issued", "webview-test"});
  ASSERT_EQ(made.code, 0) << made.err;
  ASSERT_EQ(run_tool({"sign", HV_TEST_CHANNEL_SECRET_KEY, (ch / "manifest.json").string()}).code, 0);
  ShellProcess server(channel_tool().string(), {"serve", ch.string(), "--port-file", (tmp.path() / "port").string()}, {});
  ASSERT_TRUE(wait_for_text(tmp.path() / "port", "\n", 10s));

  auto env = shell_env(tmp.path());
  env["HV_CHANNEL_URL"] = "http://127.0.0.1:" + std::to_string(std::stoi(read_file(tmp.path() / "port"))) + "/manifest.json";
  env["HV_WEBVIEW2_TEST"] = "1";
  ShellProcess shell(HV_TEST_CHANNEL_SHELL_EXE, {}, env);
  auto box = box_of(shell.pid());
  ASSERT_TRUE(box) << "no question box";
  answer(*box, true);
  const fs::path data = tmp.path() / "data";
  EXPECT_TRUE(wait_for_text(written, "--quiet", 20s));
  EXPECT_EQ(read_file(written), written.string() + "\n--quiet\n");
  EXPECT_TRUE(eventually([&] { return has_line(data, "WebView2 installer exited: exit code: 0"); }, 20s))
      << read_file(data / "logs" / "shell.log");
  EXPECT_TRUE(eventually([&] { return logged_around(data, "WebView2 ", " ready"); }, 20s));
  EXPECT_FALSE(fs::exists(data / "downloads" / "webview-runtime-setup"));
  // The start goes on: the shell's own start line follows.
  EXPECT_TRUE(eventually([&] { return logged_around(data, "shell ", " started"); }, 30s));
  EXPECT_EQ(read_file(data / "telemetry" / "spool.jsonl").find("webview.fail"), std::string::npos);
  shell.kill();
}

// The new build on a tmpfs (/dev/shm), the old launcher on the build's own file system: no rename
// reaches across, so the build is copied in beside the old file and started from there.
TEST(Adoption, TheNewBuildTakesTheOldFilesPlaceAcrossFileSystemsAndStartsFromThere) {
  TempDir tmp;
  std::string shm_tmpl = "/dev/shm/hvbin-adopt-XXXXXX";
  ASSERT_TRUE(::mkdtemp(shm_tmpl.data()));
  const fs::path shm = shm_tmpl;
  struct Cleanup {
    fs::path dir;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } cleanup{shm};
  struct stat a {}, b {};
  ASSERT_EQ(::stat(shm.c_str(), &a), 0);
  ASSERT_EQ(::stat(tmp.path().c_str(), &b), 0);
  if (a.st_dev == b.st_dev) GTEST_SKIP() << "/dev/shm is on the test folder's file system";

  const fs::path own = shm / "halvoren";
  const fs::path old = tmp.path() / "old" / "HALVOREN";
  copy_exe(HV_DESKTOP_SHELL_EXE, own);
  copy_exe(HV_E2E_SHELL_EXE, old);  // an older launcher: another build, carrying the mark
  const std::string old_bytes = read_file(old);
  const std::string own_bytes = read_file(own);
  const fs::path aside = tmp.path() / "old" / "HALVOREN.old-launcher";

  auto env = shell_env(tmp.path());
  env["HV_CHANNEL_URL"] = "http://127.0.0.1:9/manifest.json";
  const auto began = std::chrono::steady_clock::now();
  ShellProcess adopting(own.string(), {"--adopt", old.string()}, env);
  EXPECT_EQ(adopting.ended(30s), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 10s) << "it waited";
  EXPECT_FALSE(fs::exists(own));
  EXPECT_TRUE(read_file(old) == own_bytes) << read_file(tmp.path() / "data" / "logs" / "shell.log");
  EXPECT_TRUE(has_line(tmp.path() / "data",
                       "adopt: this build now runs from " + old.string() + " (the old launcher lies at " + aside.string() + ")"))
      << read_file(tmp.path() / "data" / "logs" / "shell.log");
  // The old launcher lies aside until the new process's cleaner, which may be quick, removes it.
  EXPECT_TRUE(!fs::exists(aside) || read_file(aside) == old_bytes);

  // The new process runs from the old path, without "--adopt", and its leftovers cleaner
  // removes the old launcher's file once nothing runs from it.
  std::vector<int> started;
  ASSERT_TRUE(eventually([&] { return !(started = processes_of(old)).empty(); }, 20s));
  EXPECT_EQ(cmdline_of(started[0]), old.string() + " ");
  EXPECT_TRUE(eventually([&] { return !fs::exists(aside); }, 30s));
  for (int pid : started) ::kill(pid, SIGKILL);
}

// A user's own program is no launcher: "--adopt ~/bin/mytool" replaces nothing and the shell
// starts normally from its own path.
TEST(Adoption, AProgramOfTheUsersIsNotTaken) {
  TempDir tmp;
  const fs::path own = tmp.path() / "new" / "halvoren";
  const fs::path tool = tmp.path() / "home" / "bin" / "mytool";
  copy_exe(HV_DESKTOP_SHELL_EXE, own);
  fs::create_directories(tool.parent_path());
  std::ofstream(tool) << "#!/bin/sh\necho mine\n";
  fs::permissions(tool, fs::perms::owner_all);
  std::ofstream(tool.string() + ".old-config") << "the user's";
  auto env = shell_env(tmp.path());
  env["HV_CHANNEL_URL"] = "http://127.0.0.1:9/manifest.json";
  ShellProcess shell(own.string(), {"--adopt", tool.string()}, env);
  const fs::path data = tmp.path() / "data";
  EXPECT_TRUE(eventually([&] { return logged_around(data, "shell ", " started"); }, 30s)) << read_file(data / "logs" / "shell.log");
  EXPECT_TRUE(has_line(data, "adopt: " + tool.string() + " refused: it is not a HALVOREN launcher"));
  shell.kill();
  EXPECT_EQ(read_file(tool), "#!/bin/sh\necho mine\n");
  EXPECT_EQ(read_file(tool.string() + ".old-config"), "the user's");
  EXPECT_TRUE(fs::exists(own));
}

// The real shell's uninstall in a sandbox home: the environment given, the test page asks for
// "annihilate", and the test waits until the script has ended (its temporary folder is empty).
void uninstall_in(const fs::path& sandbox, std::map<std::string, std::string> env) {
  const fs::path exe = sandbox / "bin" / "halvoren";
  copy_exe(HV_DESKTOP_SHELL_EXE, exe);
  fs::create_directories(sandbox / "tmp");
  env["TMPDIR"] = (sandbox / "tmp").string();
  env["HV_CHANNEL_URL"] = "http://127.0.0.1:9/manifest.json";
  env["HV_UPDATE_MARKER"] = "\x01";
  env["HV_UPDATED_FROM"] = "\x01";
  env["HV_TEST_PLAN"] = hv::json::array({{{"sleep", 500}}, {{"cmd", "annihilate"}}}).dump();
  ShellProcess shell(exe.string(), {}, env);
  ASSERT_EQ(shell.ended(60s), 0);
  EXPECT_TRUE(eventually([&] { return !fs::exists(exe) && fs::is_empty(sandbox / "tmp"); }, 40s)) << "the script did not end";
}

TEST(Uninstall, ARealInstallIsRemovedAndTheUsersFilesStay) {
  TempDir tmp;
  const fs::path sandbox = tmp.path();
  const fs::path home = sandbox / "home";
  const fs::path exe = sandbox / "bin" / "halvoren";
  const fs::path data = sandbox / "appdata" / "net.halvoren.shell";
  std::map<std::string, std::string> env{{"HOME", home.string()},
                                         {"HV_DATA_DIR", data.string()},
                                         {"XDG_STATE_HOME", (home / ".local" / "state").string()},
                                         {"XDG_CACHE_HOME", (home / ".cache").string()},
                                         {"XDG_DATA_HOME", (home / ".local" / "share").string()},
                                         {"XDG_CONFIG_HOME", (home / ".config").string()},
                                         {"TMPDIR", (sandbox / "tmp").string()},
                                         {"HV_CHANNEL_URL", "http://127.0.0.1:9/manifest.json"},
                                         {"HV_UPDATE_MARKER", "\x01"},
                                         {"HV_UPDATED_FROM", "\x01"}};
  for (const char* d : {"tmp", "home/Desktop", "home/.config", "appdata"}) fs::create_directories(sandbox / d);
  const fs::path mimeapps = home / ".config" / "mimeapps.list";
  std::ofstream(mimeapps) << "[Default Applications]\ntext/html=web.desktop;\n";
  const fs::path apps = home / ".local" / "share" / "applications";
  const fs::path icons = home / ".local" / "share" / "icons" / "hicolor";
  // What the user has beside the launcher's files.
  const std::vector<fs::path> kept{home / "Desktop" / "notes.desktop", apps / "editor.desktop",
                                   icons / "48x48" / "apps" / "editor.png", sandbox / "bin" / "halvoren-notes.txt",
                                   sandbox / "appdata" / "other-app.json"};
  for (const auto& k : kept) {
    fs::create_directories(k.parent_path());
    std::ofstream(k) << "the user's";
  }

  // A real install: the shell with the real page puts its handler entry, mimeapps.list line and
  // icons in place at start; a self-update left an old build beside it.
  copy_exe(HV_E2E_SHELL_EXE, exe);
  std::ofstream(sandbox / "bin" / "halvoren.old-0.5.3") << "old build";
  {
    ShellProcess installed(exe.string(), {}, env);
    ASSERT_TRUE(eventually([&] { return fs::exists(icons / "128x128" / "apps" / "net.halvoren.shell.png"); }, 60s))
        << read_file(data / "logs" / "shell.log");
    ASSERT_TRUE(wait_for_text(mimeapps, "net.halvoren.shell.desktop", 20s));
    installed.kill();
  }
  // The same build path, now running the test page that makes the calls: both shortcuts, then
  // the uninstall.
  copy_exe(HV_DESKTOP_SHELL_EXE, exe);
  hv::json plan = hv::json::array({{{"cmd", "shortcut_create"}, {"args", {{"kind", "desktop"}}}},
                                   {{"cmd", "shortcut_create"}, {"args", {{"kind", "menu"}}}},
                                   {{"sleep", 1000}},
                                   {{"cmd", "annihilate"}}});
  env["HV_TEST_PLAN"] = plan.dump();
  ShellProcess shell(exe.string(), {}, env);
  // The page makes the menu shortcut after the desktop one has answered, and removes both a
  // second after that.
  ASSERT_TRUE(wait_for_text(home / "Desktop" / "HALVOREN.desktop", "Exec=", 30s));
  ASSERT_TRUE(wait_for_text(apps / "HALVOREN.desktop", "Exec=", 30s));
  EXPECT_EQ(shell.ended(60s), 0) << read_file(data / "logs" / "shell.log");
  const std::vector<fs::path> gone{data,
                                   home / ".local" / "state" / "net.halvoren.shell",
                                   home / ".cache" / "net.halvoren.shell",
                                   exe,
                                   sandbox / "bin" / "halvoren.old-0.5.3",
                                   home / "Desktop" / "HALVOREN.desktop",
                                   apps / "HALVOREN.desktop",
                                   apps / "net.halvoren.shell.desktop",
                                   icons / "128x128" / "apps" / "net.halvoren.shell.png",
                                   icons / "16x16" / "apps" / "net.halvoren.shell.png"};
  EXPECT_TRUE(eventually(
      [&] {
        for (const auto& g : gone)
          if (fs::exists(g)) return false;
        return fs::is_empty(sandbox / "tmp");
      },
      40s));
  for (const auto& g : gone) EXPECT_FALSE(fs::exists(g)) << g;
  EXPECT_TRUE(fs::is_empty(sandbox / "tmp")) << "the script and its folder stay";
  for (const auto& k : kept) EXPECT_EQ(read_file(k), "the user's") << k;
  EXPECT_EQ(read_file(mimeapps), "[Default Applications]\ntext/html=web.desktop;\n");
}

// HV_DATA_DIR=~/Games: only what the launcher wrote there goes. The player's mod in "downloads" and
// server log in "logs" stay with their folders and the data folder; the webview's folders, by a
// relative XDG_STATE_HOME that start-up ignored as the uninstall does, are gone.
TEST(Uninstall, ADataFolderOfAnotherNameKeepsThePlayersFiles) {
  TempDir tmp;
  const fs::path home = tmp.path() / "home";
  const fs::path games = home / "Games";
  fs::create_directories(home);
  const std::vector<fs::path> theirs{games / "downloads" / "my-mod.zip", games / "logs" / "server-2024.log",
                                     games / "saves" / "world.dat"};
  for (const auto& f : theirs) {
    fs::create_directories(f.parent_path());
    std::ofstream(f) << "the player's";
  }
  // What a launcher that ran here before left: its interface package and the core's jar.
  const std::vector<fs::path> ours{games / "ui" / "0.5.5" / "index.html", games / "Launcher.jar", games / "launcher.json",
                                   games / "downloads" / "webview-runtime-setup"};
  for (const auto& f : ours) {
    fs::create_directories(f.parent_path());
    std::ofstream(f) << "the launcher's";
  }
  uninstall_in(tmp.path(), {{"HOME", home.string()},
                            {"HV_DATA_DIR", games.string()},
                            {"XDG_STATE_HOME", "relative-state"},
                            {"XDG_CACHE_HOME", (home / ".cache").string()},
                            {"XDG_DATA_HOME", (home / ".local" / "share").string()},
                            {"XDG_CONFIG_HOME", (home / ".config").string()}});
  for (const auto& f : theirs) EXPECT_EQ(read_file(f), "the player's") << f;
  for (const auto& f : ours) EXPECT_FALSE(fs::exists(f)) << f;
  for (const char* gone : {"ui", "logs/shell.log", "telemetry", "settings.json", "link-inbox.json"})
    EXPECT_FALSE(fs::exists(games / gone)) << gone;
  EXPECT_FALSE(fs::exists(home / ".local" / "state" / "net.halvoren.shell"));
  EXPECT_FALSE(fs::exists(home / ".cache" / "net.halvoren.shell"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "relative-state"));
}

// The data folder names the home folder through a symbolic link in a parent: the home's logs,
// downloads and settings are the player's and stay.
TEST(Uninstall, TheHomeFolderReachedThroughALinkIsLeftAlone) {
  TempDir tmp;
  const fs::path homes = tmp.path() / "homes";
  const fs::path home = homes / "player";
  const std::vector<fs::path> theirs{home / "logs" / "game.log", home / "downloads" / "mod.zip", home / "settings.json"};
  for (const auto& f : theirs) {
    fs::create_directories(f.parent_path());
    std::ofstream(f) << "the player's";
  }
  fs::create_directory_symlink(homes, tmp.path() / "via");
  uninstall_in(tmp.path(), {{"HOME", home.string()},
                            {"HV_DATA_DIR", (tmp.path() / "via" / "player").string()},
                            {"XDG_STATE_HOME", (home / ".local" / "state").string()},
                            {"XDG_CACHE_HOME", (home / ".cache").string()},
                            {"XDG_DATA_HOME", (home / ".local" / "share").string()},
                            {"XDG_CONFIG_HOME", (home / ".config").string()}});
  for (const auto& f : theirs) EXPECT_EQ(read_file(f), "the player's") << f;
  EXPECT_TRUE(fs::is_directory(home));
}
