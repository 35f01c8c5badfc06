// The uninstall: which folders it may touch, what the script removes and what it leaves, and the
// script's own refusal of paths it must not delete.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include <unistd.h>

#include "desktop/scheme_register.hpp"
#include "desktop/uninstall.hpp"
#include "platform/process.hpp"
#include "unit_tmp.hpp"

using namespace hv;
namespace fs = std::filesystem;

namespace {

EnvLookup env_of(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const char* name) -> std::optional<std::string> {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

// Runs the script as the shell starts it, waiting for it; the exit code.
std::optional<int> run_script(const fs::path& script, std::vector<std::pair<std::string, std::string>> env,
                              const fs::path& home, const fs::path& output = {}) {
  SpawnOptions options;
  options.program = "/bin/sh";
  options.args = {script.string()};
  options.env_set = std::move(env);
  options.env_set.emplace_back("HOME", home.string());
  options.env_remove = {"HV_EXE", "HV_D0", "HV_D1", "HV_D2", "HV_HOME"};
  if (!output.empty()) {
    options.output = SpawnOptions::Output::File;
    options.output_file = output;
  }
  auto child = spawn(options);
  if (!child) return std::nullopt;
  return child->wait().code;
}

}  // namespace

TEST(Uninstall, FolderRefusals) {
  UnitTmp tmp;
  const fs::path home = tmp.path() / "home";
  fs::create_directories(home / "real");
  fs::create_directory_symlink(home / "real", tmp.path() / "link");
  // A link to the folder above home: through it, a path of another text names home itself.
  fs::create_directory_symlink(tmp.path(), tmp.path() / "via");
  struct Case {
    fs::path folder;
    bool refused;
  } cases[] = {
      {"", true},
      {"relative/net.halvoren.shell", true},
      {"/", true},
      {home, true},
      {home.parent_path(), true},
      {tmp.path() / "x" / ".." / "home", true},
      {tmp.path() / "." / "x", true},
      {fs::path(tmp.path().string() + "//x"), true},
      {fs::path((home / "x").string() + "/"), true},
      {tmp.path() / "link", true},
      {tmp.path() / "via" / "home", true},
      {tmp.path() / "via", true},
      {tmp.path() / "via" / "home" / "games", false},
      {home / ".local" / "state" / "net.halvoren.shell", false},
      {tmp.path() / "data", false},
  };
  for (const auto& c : cases) EXPECT_EQ(folder_refusal(c.folder, home).has_value(), c.refused) << c.folder;
}

TEST(Uninstall, PlanTakesTheWebviewFoldersAndTheDataFolderByItsNameOrTheVariable) {
  UnitTmp tmp;
  const fs::path home = tmp.path() / "home";
  std::map<std::string, std::string> base{{"HOME", home.string()},
                                          {"XDG_STATE_HOME", (tmp.path() / "state").string()},
                                          {"XDG_CACHE_HOME", (tmp.path() / "cache").string()}};
  const fs::path own_data = tmp.path() / "appdata" / "net.halvoren.shell";
  const fs::path other_data = tmp.path() / "games" / "launcher-data";
  const fs::path exe = tmp.path() / "bin" / "halvoren";

  auto plain = uninstall_plan(env_of(base), own_data, exe);
  EXPECT_EQ(plain.folders, (std::vector<fs::path>{tmp.path() / "state" / "net.halvoren.shell",
                                                  tmp.path() / "cache" / "net.halvoren.shell", own_data}));
  EXPECT_EQ(plain.exe, exe);

  // A data folder of another name is taken only when HV_DATA_DIR names it.
  EXPECT_EQ(uninstall_plan(env_of(base), other_data, exe).folders.size(), 2u);
  auto named = base;
  named["HV_DATA_DIR"] = other_data.string();
  EXPECT_EQ(uninstall_plan(env_of(named), other_data, exe).folders.back(), other_data);

  // Unset XDG variables fall back below home; a data folder that is home itself is left out
  // and said so.
  auto bare = uninstall_plan(env_of({{"HOME", home.string()}, {"HV_DATA_DIR", home.string()}}), home, std::nullopt);
  EXPECT_EQ(bare.folders, (std::vector<fs::path>{home / ".local" / "state" / "net.halvoren.shell",
                                                 home / ".cache" / "net.halvoren.shell"}));
  ASSERT_EQ(bare.left_out.size(), 1u);
  EXPECT_NE(bare.left_out[0].find("home folder"), std::string::npos) << bare.left_out[0];
  EXPECT_FALSE(bare.exe);

  // Relative XDG values are ignored, as start-up ignores them when it hands the folders to the
  // webview; a data folder written with a trailing "/" is the same folder.
  auto relative = base;
  relative["XDG_STATE_HOME"] = "state";
  relative["XDG_CACHE_HOME"] = "";
  relative["HV_DATA_DIR"] = other_data.string() + "//";
  auto rel = uninstall_plan(env_of(relative), fs::path(other_data.string() + "//"), exe);
  EXPECT_EQ(rel.folders, (std::vector<fs::path>{home / ".local" / "state" / "net.halvoren.shell",
                                                home / ".cache" / "net.halvoren.shell", other_data}));
  EXPECT_TRUE(rel.left_out.empty()) << rel.left_out[0];

  auto env = uninstall_env(plain);
  ASSERT_EQ(env.size(), 5u);
  EXPECT_EQ(env[0], (std::pair<std::string, std::string>{"HV_D0", plain.folders[0].string()}));
  EXPECT_EQ(env[3], (std::pair<std::string, std::string>{"HV_EXE", exe.string()}));
  EXPECT_EQ(env[4], (std::pair<std::string, std::string>{"HV_HOME", home.string()}));
}

TEST(Uninstall, ScriptHoldsNoPathAndOneLineSetPerFolder) {
  const std::string two = uninstall_script(2, true);
  for (const char* needle : {"pass_dir \"$HV_D0\"", "pass_dir \"$HV_D1\"", "report_dir \"$HV_D1\"", "\"$HV_EXE\".old-*"})
    EXPECT_NE(two.find(needle), std::string::npos) << needle;
  EXPECT_EQ(two.find("HV_D2"), std::string::npos);
  const std::string no_exe = uninstall_script(1, false);
  EXPECT_EQ(no_exe.find("\"$HV_EXE\""), std::string::npos);
  EXPECT_EQ(no_exe.find("${HV_EXE"), std::string::npos);
  for (char ch : two) EXPECT_LT(static_cast<unsigned char>(ch), 0x80);
}

// A data folder of another name (HV_DATA_DIR=~/Games) loses what the launcher wrote there and
// nothing else: the player's files in "logs" and "downloads" stay, and so do those folders and
// the data folder, which the script names. One that held only the launcher's files goes.
TEST(Uninstall, ScriptRemovesTheShellsFilesAndNothingElse) {
  UnitTmp tmp;
  const fs::path home = tmp.path() / "home";
  const fs::path state = home / ".local" / "state" / "net.halvoren.shell";
  const fs::path data = home / "Games";
  const fs::path only_ours = tmp.path() / "launcher-data";
  const fs::path bin = tmp.path() / "bin";
  write_text_file(state / "WebKit" / "LocalStorage" / "x", "s");
  const std::vector<fs::path> ours{"logs/shell.log",        "logs/shell.old.log",   "logs/core.log",
                                   "settings.json",         "window.json",          "link-inbox.json",
                                   "Launcher.jar",          "launcher.json",        "ui/0.5.5/index.html",
                                   "ui/active.json",        "jre.unpack-12/bin/java", "jre/bin/java",
                                   "telemetry/spool.jsonl", "emblems/ab/meta.json", "update/state.json",
                                   "downloads/webview-runtime-setup", "downloads/jre-77.tar.gz"};
  const std::vector<fs::path> theirs{"notes.txt", "logs/server-2024.log", "downloads/my-mod.zip"};
  for (const auto& f : ours) write_text_file(data / f, "launcher's");
  for (const auto& f : ours) write_text_file(only_ours / f, "launcher's");
  for (const auto& f : theirs) write_text_file(data / f, "the player's own file");
  write_text_file(bin / "halvoren", "exe");
  write_text_file(bin / "halvoren.old-0.5.3", "old");
  write_text_file(bin / "halvoren.bad-0.5.5", "bad");
  write_text_file(bin / "halvoren-notes", "kept");
  write_text_file(home / "keep", "kept");

  UninstallPlan plan;
  plan.folders = {state, data, only_ours};
  plan.exe = bin / "halvoren";
  plan.home = home;
  const fs::path script = tmp.path() / "s" / "uninstall.sh";
  write_text_file(script, uninstall_script(plan.folders.size(), true));
  EXPECT_EQ(run_script(script, uninstall_env(plan), home, tmp.path() / "said"), 0);

  EXPECT_FALSE(fs::exists(state));
  for (const auto& f : ours) EXPECT_FALSE(fs::exists(data / f)) << f;
  for (const char* d : {"ui", "jre", "jre.unpack-12", "telemetry", "emblems", "update"}) EXPECT_FALSE(fs::exists(data / d)) << d;
  for (const auto& f : theirs) EXPECT_EQ(slurp(data / f), "the player's own file") << f;
  EXPECT_FALSE(fs::exists(only_ours));
  EXPECT_FALSE(fs::exists(bin / "halvoren"));
  EXPECT_FALSE(fs::exists(bin / "halvoren.old-0.5.3"));
  EXPECT_FALSE(fs::exists(bin / "halvoren.bad-0.5.5"));
  EXPECT_EQ(slurp(bin / "halvoren-notes"), "kept");
  EXPECT_EQ(slurp(home / "keep"), "kept");
  const std::string said = slurp(tmp.path() / "said");
  EXPECT_NE(said.find(data.string() + " holds files that are not the launcher's; it stays"), std::string::npos) << said;
  EXPECT_EQ(said.find(only_ours.string()), std::string::npos) << said;
}

// The shell's own start: private folder, script gone at the end, and a relative temporary folder
// (TMPDIR=tmp) that would otherwise start the script by a path that is wrong from its own folder.
TEST(Uninstall, StartWritesAPrivateScriptThatRunsFromARelativeTemporaryFolder) {
  UnitTmp tmp;
  const fs::path data = tmp.path() / "net.halvoren.shell";
  write_text_file(data / "settings.json", "{}");
  fs::create_directories(tmp.path() / "t");
  UninstallPlan plan;
  plan.folders = {data};
  plan.home = tmp.path() / "home";
  const fs::path cwd = fs::current_path();
  fs::current_path(tmp.path());
  const bool started = static_cast<bool>(uninstall_start(plan, "t"));
  fs::current_path(cwd);
  ASSERT_TRUE(started);
  fs::path script_dir;
  for (const auto& e : fs::directory_iterator(tmp.path() / "t"))
    if (e.path().filename().string().starts_with("halvoren-annihilate-")) script_dir = e.path();
  ASSERT_FALSE(script_dir.empty());
  EXPECT_EQ(fs::status(script_dir).permissions() & fs::perms::all, fs::perms::owner_all);
  for (int i = 0; i < 150 && fs::exists(script_dir); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(script_dir)) << "the script did not finish";
  EXPECT_FALSE(fs::exists(data));
}

// Between two passes a folder is swapped for a symbolic link to another folder: the second pass
// checks again and follows nothing.
TEST(Uninstall, AFolderSwappedForALinkBetweenPassesIsLeftAlone) {
  UnitTmp tmp;
  const fs::path home = tmp.path() / "home";
  const fs::path data = tmp.path() / "Games";
  const fs::path victim = tmp.path() / "victim";
  write_text_file(victim / "settings.json", "someone's");
  write_text_file(data / "settings.json", "{}");
  // An entry the first pass cannot delete, so that a second pass follows.
  write_text_file(data / "logs" / "shell.log", "l");
  ASSERT_TRUE(folder_pin(data / "logs", true));
  UninstallPlan plan;
  plan.folders = {data};
  plan.home = home;
  const fs::path script = tmp.path() / "s" / "uninstall.sh";
  write_text_file(script, uninstall_script(1, false));
  SpawnOptions options;
  options.program = "/bin/sh";
  options.args = {script.string()};
  options.env_set = uninstall_env(plan);
  options.env_set.emplace_back("HOME", home.string());
  auto child = spawn(options);
  ASSERT_TRUE(child);
  // The first pass has run once the deletable file is gone; then the swap.
  for (int i = 0; i < 100 && fs::exists(data / "settings.json"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_FALSE(fs::exists(data / "settings.json"));
  folder_pin(data / "logs", false);
  fs::rename(data, tmp.path() / "Games-moved");
  fs::create_directory_symlink(victim, data);
  EXPECT_EQ(child->wait().code, 0);
  EXPECT_EQ(slurp(victim / "settings.json"), "someone's");
  EXPECT_TRUE(fs::is_symlink(data));
}

TEST(Uninstall, ScriptRefusesEveryBadPathAndDeletesNothing) {
  UnitTmp tmp;
  const fs::path home = tmp.path() / "home";
  write_text_file(home / "net.halvoren.shell" / "keep", "kept");
  write_text_file(tmp.path() / "target" / "net.halvoren.shell" / "keep", "kept");
  fs::create_directory_symlink(tmp.path() / "target" / "net.halvoren.shell", tmp.path() / "net.halvoren.shell");
  fs::create_directory_symlink(tmp.path(), tmp.path() / "via");
  write_text_file(home / "settings.json", "the player's");
  write_text_file(home / "logs" / "shell.log", "the player's");
  const fs::path script = tmp.path() / "s" / "uninstall.sh";
  const std::string bad_dirs[] = {"",
                                  "relative/net.halvoren.shell",
                                  "/",
                                  home.string(),
                                  home.parent_path().string(),
                                  (home / "net.halvoren.shell" / "..").string(),
                                  tmp.path().string() + "//home",
                                  home.string() + "/",
                                  (tmp.path() / "net.halvoren.shell").string(),
                                  // home itself, reached through a link to the folder above it
                                  (tmp.path() / "via" / "home").string()};
  for (const auto& bad : bad_dirs) {
    write_text_file(script, uninstall_script(1, false));
    EXPECT_EQ(run_script(script, {{"HV_D0", bad}}, home), 2) << bad;
    EXPECT_FALSE(fs::exists(script)) << "the refusing script removes itself";
  }
  for (const auto& bad : {std::string("halvoren"), home.string()}) {
    write_text_file(script, uninstall_script(1, true));
    EXPECT_EQ(run_script(script, {{"HV_D0", (tmp.path() / "gone" / "net.halvoren.shell").string()}, {"HV_EXE", bad}}, home),
              2)
        << bad;
  }
  EXPECT_EQ(slurp(home / "net.halvoren.shell" / "keep"), "kept");
  EXPECT_EQ(slurp(tmp.path() / "target" / "net.halvoren.shell" / "keep"), "kept");
  EXPECT_EQ(slurp(home / "settings.json"), "the player's");
  EXPECT_EQ(slurp(home / "logs" / "shell.log"), "the player's");
}

TEST(Uninstall, MimeappsLosesOnlyTheShellsHandler) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"[Default Applications]\nx-scheme-handler/halvoren=net.halvoren.shell.desktop;\ntext/html=firefox.desktop;\n",
       "[Default Applications]\ntext/html=firefox.desktop;\n"},
      {"[Added Associations]\nx-scheme-handler/halvoren=other.desktop;net.halvoren.shell.desktop;\n",
       "[Added Associations]\nx-scheme-handler/halvoren=other.desktop;\n"},
      {"# mine\n[Default Applications]\ntext/plain=gedit.desktop;", "# mine\n[Default Applications]\ntext/plain=gedit.desktop;"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(mimeapps_without_handler(c.in), c.out) << c.in;
  // Registering and unregistering gives the user's file back.
  const std::string mine = "[Default Applications]\ntext/html=firefox.desktop;\n";
  EXPECT_EQ(mimeapps_without_handler(mimeapps_with_default(mine)), mine);
}
