// The client window's "game settings" tab in the real shell with the demo core, under a window
// manager (openbox) and with real pointer and key events (xdotool), as a player walks it: an
// update of the favourite's client leaves a copy of its settings (reason "update"); a changed
// file comes back from that copy, after a "beforeRestore" copy of it; an export through the real
// save dialog writes a zip with the settings and the world; the client is deleted keeping its
// worlds, installed again, and the import through the real open dialog brings the settings and
// the world back, and its Undo from the toast leaves the client as the install left it. Every step is checked on the files on disk and in the core's record. A
// screenshot of each state is saved in the test's folder (printed) and copied to $HV_SHOTS when
// it is set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

#include "common/json.hpp"
#include "harness.hpp"
#include "standin_window.hpp"

using namespace hvtest;
using namespace std::chrono_literals;
using hv::json;

namespace {

// The demo's client that gets an update (folder "skyblock"), pinned as the favourite.
const std::string kSkyblock = "c4d9e6f3-1b2a-4e5d-9f8c-7a6b5c4d3e03";
const std::string kWorld = "Мир у реки";

// Places in the shell's window (1280 x 750, as it opens), in window pixels. The favourite's card
// is pinned on the left; the client window keeps one height on every tab, so its tabs and the
// top of its body stay put; the dialogs over it are centred.
struct At {
  int x, y;
};
constexpr At kCardMain{160, 472};        // the favourite card's main action (update, play, install)
constexpr At kCardGear{280, 138};        // its gear: the client window
constexpr At kTabClient{351, 126};       // the client window's "client" tab
constexpr At kTabGame{571, 126};         // its "game settings" tab
constexpr At kBody{640, 420};            // inside the window's body, for the wheel
constexpr At kRestoreOne{392, 467};      // "restore" under a single copy with mods
constexpr At kConfirmRestore{804, 435};  // the restore question's "restore"
constexpr At kExportBtn{480, 633};       // "export" under two copies
constexpr At kExportSaves{368, 483};     // the export dialog's "worlds" switch
constexpr At kExportGo{834, 651};        // its "save archive"
constexpr At kDeleteClient{764, 633};    // the client tab's "delete client"
constexpr At kConfirmDelete{827, 515};   // the deletion question's "delete"
constexpr At kImportBtn{364, 656};       // "import" with the body scrolled to its end
constexpr At kImportGo{838, 588};        // the import dialog's "import"
constexpr At kImportUndo{1050, 126};     // the import toast's "undo" (the newest toast, top right, beside the client window)

class GameTabWalk : public StandinWindowTest {
 protected:
  void SetUp() override {
    window_setup({"java", "xdotool", "import", "openbox", "python3"});
    if (!set_up()) return;
    std::cout << "screenshots: " << shots_.string() << std::endl;

    // The favourite is the client that gets an update, whose fingerprint was accepted before this
    // start, so the new one the core shows at once is an update. The ribbon holds still and the
    // pet stays away from the clicks.
    std::ofstream(data_ / "settings.json") << json{{"favourite", kSkyblock}, {"storageSet", true}, {"drift", false},
                                                   {"pet", false}, {"prints", {{kSkyblock, "skyblock-v1"}}}}.dump();
    auto env = standin_shell_env(tmp_.path(), record_, "normal");
    env["HV_STANDIN_UPDATE_MS"] = "0";
    shell_.emplace(HV_SHELL_EXE, std::vector<std::string>{}, env);
  }

  std::string record() { return read_file(record_); }
  std::string about() {
    const std::string r = record();
    return log() + "\n--- core record (tail) ---\n" + r.substr(r.size() > 6000 ? r.size() - 6000 : 0);
  }
  std::size_t count_logged(const std::string& prefix) {
    auto all = log_messages(data_);
    return std::count_if(all.begin(), all.end(), [&](const std::string& m) { return m.starts_with(prefix); });
  }
  bool wait_logged(const std::string& prefix, std::size_t times = 1, std::chrono::seconds timeout = 60s) {
    return eventually([&] { return count_logged(prefix) >= times; }, timeout);
  }
  // The requests of a method the core received, in order.
  std::vector<json> requests(const std::string& m) {
    std::vector<json> out;
    for (const auto& l : lines_of(record())) {
      if (!l.starts_with("in ")) continue;
      json v = json::parse(l.substr(3), nullptr, false);
      if (v.is_object() && v.value("m", "") == m) out.push_back(v.contains("p") ? v["p"] : json::object());
    }
    return out;
  }

  // Every file and folder of the client, with the bytes of each file ("/" for a folder).
  std::map<std::string, std::string> snapshot() {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(client_, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      out[fs::relative(it->path(), client_).generic_string()] = it->is_directory() ? std::string("/") : read_file(it->path());
    return out;
  }

  // The reasons of the client's settings copies on disk, newest first.
  std::vector<std::string> copy_reasons() {
    std::vector<std::pair<std::string, std::string>> found;
    std::error_code ec;
    for (const auto& c : fs::directory_iterator(backups_ / "copies", ec)) {
      json meta = json::parse(read_file(c.path() / "meta.json"), nullptr, false);
      if (meta.is_object()) found.emplace_back(c.path().filename().string(), meta.value("reason", ""));
    }
    std::sort(found.rbegin(), found.rend());
    std::vector<std::string> out;
    for (const auto& [id, reason] : found) out.push_back(reason);
    return out;
  }

  // The shell's main window while it is shown (GTK's leader window shares its title, never shown).
  std::string main_window() {
    auto found = xdo({"search", "--onlyvisible", "--pid", std::to_string(shell_->pid()), "--name", "^HALVOREN$"});
    auto ids = lines_of(found.out);
    return ids.empty() ? std::string{} : ids.front();
  }
  // A shown window of the shell other than the main one: a file chooser.
  std::string chooser() {
    auto found = xdo({"search", "--onlyvisible", "--pid", std::to_string(shell_->pid()), "--name", "."});
    for (const auto& id : lines_of(found.out)) {
      auto name = xdo({"getwindowname", id});
      if (name.code == 0 && name.out != "HALVOREN\n") return id;
    }
    return {};
  }

  void focus_main() {
    ASSERT_TRUE(eventually([&] {
      auto id = main_window();
      return !id.empty() && xdo({"windowactivate", "--sync", id}).code == 0;
    }, 30s)) << log();
  }

  void click(At at) {
    const std::string id = main_window();
    ASSERT_FALSE(id.empty()) << "no shown window";
    auto r = xdo({"mousemove", "--window", id, std::to_string(at.x), std::to_string(at.y), "click", "1"});
    ASSERT_EQ(r.code, 0) << r.err;
  }
  // Scrolls the client window's body to its end.
  void scroll_down() {
    const std::string id = main_window();
    auto r = xdo({"mousemove", "--window", id, std::to_string(kBody.x), std::to_string(kBody.y), "click", "--repeat", "15",
                  "--delay", "40", "5"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::this_thread::sleep_for(700ms);
  }

  void shot(const std::string& name) {
    const fs::path file = shots_ / (name + ".png");
    auto r = run_on_path("import", {"-window", "root", file.string()});
    EXPECT_EQ(r.code, 0) << r.err;
  }

  // The game tab of the favourite's client window, opened with the pointer; it has read the
  // copies once more than before.
  void open_game_tab() {
    const std::size_t lists = requests("backup.list").size();
    click(kCardGear);
    ASSERT_TRUE(eventually([&] { return requests("settings").size() > settings_seen_; }, 20s)) << about();
    settings_seen_ = requests("settings").size();
    // The window comes in with a short move: the tab is pressed again until it answers.
    ASSERT_TRUE(eventually([&] {
      click(kTabGame);
      return eventually([&] { return requests("backup.list").size() > lists; }, 2s);
    }, 30s)) << about();
    std::this_thread::sleep_for(1500ms);
  }

  // Types a path into the shown file chooser and takes it. A typed "/" opens the chooser's
  // location field; keys typed while it opens can be lost, so the rest follows once it is up.
  void choose_path(const fs::path& path) {
    std::string id;
    ASSERT_TRUE(eventually([&] { return !(id = chooser()).empty(); }, 20s)) << "no file chooser\n" << log();
    ASSERT_TRUE(eventually([&] { return xdo({"windowactivate", "--sync", id}).code == 0; }, 10s));
    std::this_thread::sleep_for(1s);
    ASSERT_EQ(xdo({"key", "ctrl+a"}).code, 0);
    ASSERT_EQ(xdo({"type", "/"}).code, 0);
    std::this_thread::sleep_for(1s);
    auto typed = xdo({"type", "--delay", "30", path.string().substr(1)});
    ASSERT_EQ(typed.code, 0) << typed.err;
    std::this_thread::sleep_for(700ms);
    ASSERT_EQ(xdo({"key", "Return"}).code, 0);
    ASSERT_TRUE(eventually([&] { return chooser().empty(); }, 20s)) << "the chooser stayed";
  }

  const fs::path client_ = data_ / "updates" / "skyblock";
  const fs::path backups_ = data_ / "updates" / ".hv-backups" / "skyblock";
  std::size_t settings_seen_ = 0;
};

}  // namespace

TEST_F(GameTabWalk, UpdatesRestoresExportsDeletesReinstallsAndImports) {
  // Home, with the favourite's update known (the core's answer counts its files).
  ASSERT_TRUE(wait_logged("[ui] screen home", 1, 90s)) << about();
  ASSERT_TRUE(wait_logged("[ui] intro from ", 1, 30s)) << about();
  ASSERT_TRUE(eventually([&] { return !requests("update.check").empty() && record().find(R"("files":42)") != std::string::npos; }, 60s))
      << about();
  focus_main();
  std::this_thread::sleep_for(1500ms);
  shot("walk-0-home-update");
  const std::string options = read_file(client_ / "options.txt");
  ASSERT_NE(options.find("renderDistance:12"), std::string::npos) << "the demo client has no options";

  // The update: a copy of the settings with reason "update" before it.
  click(kCardMain);
  ASSERT_TRUE(wait_logged("[ui] game: installed ", 1, 120s)) << about();
  auto made = requests("backup.make");
  ASSERT_EQ(made.size(), 1u) << about();
  EXPECT_EQ(made[0].value("reason", ""), "update");
  EXPECT_EQ(copy_reasons(), std::vector<std::string>{"update"});
  std::this_thread::sleep_for(1s);

  open_game_tab();
  shot("walk-1-game-tab-update-copy");

  // A changed file comes back from the copy, after a safety copy of the changed one.
  std::ofstream(client_ / "options.txt", std::ios::trunc) << "renderDistance:2\n";
  click(kRestoreOne);
  std::this_thread::sleep_for(1200ms);
  shot("walk-2-restore-question");
  click(kConfirmRestore);
  ASSERT_TRUE(eventually([&] { return read_file(client_ / "options.txt") == options; }, 20s)) << about();
  EXPECT_EQ(copy_reasons(), (std::vector<std::string>{"beforeRestore", "update"}));
  auto restored = requests("backup.restore");
  ASSERT_EQ(restored.size(), 1u);
  EXPECT_FALSE(restored[0].contains("files")) << restored[0];
  std::this_thread::sleep_for(1500ms);
  shot("walk-3-game-tab-restored");

  // The export, with the worlds, through the real save dialog.
  const fs::path zip = tmp_.path() / "archives" / "skyblock walk.zip";
  fs::create_directories(zip.parent_path());
  const std::size_t scans = requests("settings.scan").size();
  click(kExportBtn);
  ASSERT_TRUE(eventually([&] { return requests("settings.scan").size() > scans; }, 20s)) << about();
  std::this_thread::sleep_for(1200ms);
  click(kExportSaves);
  std::this_thread::sleep_for(500ms);
  shot("walk-4-export-dialog");
  click(kExportGo);
  choose_path(zip);
  ASSERT_TRUE(eventually([&] { return !requests("settings.export").empty(); }, 20s)) << about();
  const json exported = requests("settings.export")[0];
  // A key lost in the chooser would send the archive elsewhere.
  EXPECT_EQ(exported.value("path", ""), zip.string()) << exported;
  EXPECT_EQ(exported["groups"], json({"game", "video", "recipes", "extra", "saves"})) << exported;
  ASSERT_TRUE(eventually([&] { return fs::exists(zip); }, 20s)) << about();
  auto listed = run_on_path("python3", {"-c", "import sys,zipfile; print('\\n'.join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))", zip.string()});
  ASSERT_EQ(listed.code, 0) << listed.err;
  for (const std::string& entry : std::vector<std::string>{"options.txt", "optionsof.txt", "saves/" + kWorld + "/level.dat",
                                                          "saves/" + kWorld + "/region/r.0.0.mca"})
    EXPECT_NE(listed.out.find(entry + "\n"), std::string::npos) << entry << " is not in\n" << listed.out;
  EXPECT_EQ(listed.out.find("screenshots/"), std::string::npos) << listed.out;
  focus_main();
  std::this_thread::sleep_for(1500ms);
  shot("walk-5-game-tab-exported");

  // Deleted keeping its worlds (the question's default): the folder goes, the world waits in the
  // kept store.
  const std::string region = read_file(client_ / "saves" / kWorld / "region" / "r.0.0.mca");
  ASSERT_GT(region.size(), 0u);
  click(kTabClient);
  std::this_thread::sleep_for(1500ms);
  click(kDeleteClient);
  std::this_thread::sleep_for(1500ms);
  shot("walk-6-delete-question");
  click(kConfirmDelete);
  ASSERT_TRUE(eventually([&] { return !fs::exists(client_); }, 30s)) << about();
  auto deleted = requests("deleteClient");
  ASSERT_EQ(deleted.size(), 1u);
  EXPECT_TRUE(deleted[0]["keep"].is_array() && std::ranges::count(deleted[0]["keep"], json("saves")) == 1) << deleted[0];
  EXPECT_EQ(read_file(backups_ / "stores" / "saves" / kWorld / "region" / "r.0.0.mca"), region);
  EXPECT_EQ(copy_reasons().front(), "delete");
  click(kTabGame);
  std::this_thread::sleep_for(1500ms);
  shot("walk-7-game-tab-deleted");

  // Installed again from the card: a fresh client without settings or worlds.
  ASSERT_EQ(xdo({"key", "Escape"}).code, 0);
  std::this_thread::sleep_for(1s);
  click(kCardMain);
  ASSERT_TRUE(wait_logged("[ui] game: installed ", 2, 120s)) << about();
  EXPECT_FALSE(fs::exists(client_ / "options.txt"));
  EXPECT_FALSE(fs::exists(client_ / "saves"));
  std::this_thread::sleep_for(1s);

  // The import through the real open dialog: the archive's groups shown first, then the
  // settings and the world are back.
  const auto reinstalled = snapshot();
  open_game_tab();
  shot("walk-8-game-tab-reinstalled");
  scroll_down();
  click(kImportBtn);
  choose_path(zip);
  ASSERT_TRUE(eventually([&] { return !requests("settings.importInfo").empty(); }, 20s)) << about();
  EXPECT_EQ(requests("settings.importInfo")[0].value("path", ""), zip.string());
  focus_main();
  std::this_thread::sleep_for(1500ms);
  shot("walk-9-import-dialog");
  EXPECT_TRUE(requests("settings.import").empty()) << "imported before the player chose";
  click(kImportGo);
  // The import moves its files into place one by one: the settings and the world are waited for
  // together.
  const fs::path world = client_ / "saves" / kWorld / "region" / "r.0.0.mca";
  ASSERT_TRUE(eventually([&] { return read_file(client_ / "options.txt") == options && read_file(world) == region; }, 20s))
      << about();
  EXPECT_EQ(read_file(world), region);
  EXPECT_TRUE(fs::exists(client_ / "optionsof.txt"));
  auto imported = requests("settings.import");
  ASSERT_EQ(imported.size(), 1u);
  EXPECT_EQ(imported[0].value("path", ""), zip.string());
  EXPECT_EQ(std::ranges::count(imported[0]["groups"], json("saves")), 1) << imported[0];
  // The archive came from this client: its mod choice comes back with it.
  EXPECT_EQ(std::ranges::count(imported[0]["groups"], json("optionals")), 1) << imported[0];
  ASSERT_TRUE(eventually([&] { return requests("optionals.set").size() >= 2; }, 20s)) << about();
  EXPECT_EQ(requests("optionals.set").back()["enabled"], json({"Xaero's Minimap"}));
  std::this_thread::sleep_for(1500ms);
  shot("walk-10-game-tab-imported");

  // Undo from the import's toast: the settings, the world and every other file the import
  // brought are gone again, and the client holds exactly what the install left.
  click(kImportUndo);
  ASSERT_TRUE(eventually([&] { return requests("backup.restore").size() == 2; }, 20s)) << about();
  const std::string undo = requests("backup.restore").back().value("id", "");
  EXPECT_EQ(json::parse(read_file(backups_ / "copies" / undo / "meta.json"), nullptr, false).value("reason", ""), "beforeImport") << undo;
  ASSERT_TRUE(eventually([&] { return snapshot() == reinstalled; }, 20s)) << about();
  EXPECT_FALSE(fs::exists(client_ / "options.txt"));
  EXPECT_FALSE(fs::exists(client_ / "saves"));
  std::this_thread::sleep_for(1500ms);
  shot("walk-11-import-undone");
}
