// The stand-in core's demo, spoken to over the link as the shell would: the servers and their
// clients, a server that is down at the start of each minute, client settings that the demo core
// writes to its data folder when the page saves them, an account registered, signed in and reset,
// and the copies, restores, export and import of a client's files, done on real files.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "harness.hpp"
#include "standin_link.hpp"

using namespace hvtest;
using namespace std::chrono_literals;
using json = nlohmann::json;

namespace {

constexpr const char* kTech = "8b7e2d10-42c5-4f8a-a8f1-5d3c9e7b6a02";
constexpr const char* kDown = "5a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c04";
constexpr const char* kSurvival = "3f0c1a52-6a0e-4c41-9d7e-1b1f6c2d0a01";
constexpr const char* kMaint = "e7f8a9b0-c1d2-4e3f-9a4b-5c6d7e8f9a05";

}  // namespace

TEST(StandinDemo, ServesTheDemoServersAndRecordsSavedClientSettings) {
  auto java = on_path("java");
  if (!java) GTEST_SKIP() << "no java on PATH";
  ASSERT_TRUE(fs::exists(standin_jar())) << standin_jar() << " is missing: build the standin-core target";

  TempDir tmp;
  const fs::path data = tmp.path() / "data";
  fs::create_directories(data);
  auto started = start_demo_core(*java, data, "signed-in");
  ASSERT_TRUE(started.has_value()) << "the stand-in never connected";
  ShellProcess& core = *started->process;
  Peer& peer = *started->peer;

  // A player the core kept signed in.
  EXPECT_EQ(peer.call("tryAuth")["ok"]["username"], "Mira");

  // At least five servers, with installed and not installed clients.
  const json profiles = peer.call("profiles")["ok"];
  ASSERT_GE(profiles.size(), 5u);
  int installed = 0;
  for (const auto& p : profiles) installed += p["installed"].get<bool>() ? 1 : 0;
  EXPECT_GT(installed, 0);
  EXPECT_LT(installed, static_cast<int>(profiles.size()));

  // The first twenty seconds of each minute the restarting server is down.
  EXPECT_EQ(peer.call("ping", {{"uuid", kDown}})["err"], "timeout");
  EXPECT_EQ(peer.call("info.states")["ok"][kDown], "restart");
  EXPECT_TRUE(peer.call("ping", {{"uuid", kTech}})["ok"].contains("online"));
  // One server is under maintenance the whole time; the servers name emblem pictures, one takes
  // its colour from its picture.
  EXPECT_EQ(peer.call("info.states")["ok"][kMaint], "maint");
  int pictures = 0;
  for (const auto& p : profiles) {
    const json& props = p["properties"];
    if (!props.contains("hv.emblem")) continue;
    ++pictures;
    EXPECT_TRUE(props["hv.emblem"].get<std::string>().starts_with("https://")) << props.dump();
    if (p["uuid"] == kMaint) EXPECT_EQ(props["hv.color"], "logo");
  }
  EXPECT_EQ(pictures, 5);

  // The core's own looks: one server wears the core's colours and its ready sheets, which are the
  // ones the demo puts into the emblem cache (hv-emblem-seed describes them as it stores them),
  // one the core's colours and a built-in emblem code.
  const json looks = peer.call("info.all")["ok"]["looks"];
  json sheets;
  std::vector<std::string> codes;
  for (const auto& [uuid, look] : looks.items()) {
    EXPECT_EQ(look.value("colors", json::array()).size(), 3u) << look.dump();
    const json emblem = look.value("emblem", json::object());
    if (emblem.contains("base")) sheets = emblem;
    if (emblem.contains("code")) codes.push_back(emblem["code"].get<std::string>());
  }
  EXPECT_EQ(codes, std::vector<std::string>{"druma"}) << looks.dump();
  ASSERT_TRUE(sheets.is_object()) << looks.dump();
  EXPECT_TRUE(sheets["src"].get<std::string>().starts_with("https://")) << sheets.dump();
  ShellProcess seed((build_dir() / "tests" / "hv-emblem-seed").string(),
                    {"--data", (tmp.path() / "seeded").string(), "--url", sheets["base"].get<std::string>(), "--file",
                     std::string(HV_FIXTURES) + "/emblem/demo/elm.png", "--core-rev", sheets["rev"].get<std::string>()},
                    {});
  auto seeded = seed.result(30s);
  ASSERT_EQ(seeded.code, 0);
  const json described = json::parse(seeded.out, nullptr, false);
  ASSERT_TRUE(described.is_object()) << seeded.out;
  for (const auto& [key, value] : described.items()) EXPECT_EQ(sheets[key], value) << key;

  // The second factor of "guard": the app's code, or the demo's recovery code in its place.
  auto guard = [&](const std::string& code) {
    return peer.call("auth", {{"login", "guard"},
                              {"steps", json::array({{{"type", "password"}, {"value", "guard"}},
                                                     {{"type", "totp"}, {"value", code}}})}});
  };
  EXPECT_EQ(guard("DEMO-RC42")["ok"]["username"], "guard");
  EXPECT_EQ(guard("123456")["ok"]["username"], "guard");
  EXPECT_EQ(guard("DEMO-RC43")["err"], "hv.auth.bad2fa");

  // Saving memory, then picking an alternative mod: both land in the recorded file.
  const json settings = peer.call("settings", {{"uuid", kTech}})["ok"];
  EXPECT_EQ(settings["recRam"], json::array({6144, 8192}));
  EXPECT_EQ(peer.call("saveSettings", {{"uuid", kTech}, {"ramMb", 6656}})["ok"]["ramMb"], 6656);
  EXPECT_TRUE(peer.call("optionals.toggle", {{"uuid", kTech}, {"name", "OptiFine"}, {"enabled", true}}).contains("ok"));
  const json saved = peer.call("optionals.save", {{"uuid", kTech}})["ok"];
  for (const auto& m : saved["optionals"]) {
    if (m["name"] == "OptiFine") {
      EXPECT_TRUE(m["enabled"].get<bool>());
    }
    if (m["name"] == "Sodium") {
      EXPECT_FALSE(m["enabled"].get<bool>()) << "its alternative went on";
    }
  }
  const json file = json::parse(read_file(data / "standin-client-settings.json"), nullptr, false);
  ASSERT_TRUE(file.is_object()) << read_file(data / "standin-client-settings.json");
  EXPECT_EQ(file[kTech]["ramMb"], 6656);
  const auto& on = file[kTech]["optionals"];
  EXPECT_NE(std::find(on.begin(), on.end(), "OptiFine"), on.end()) << on;
  EXPECT_EQ(std::find(on.begin(), on.end(), "Sodium"), on.end()) << on;

  peer.call("quit");
  EXPECT_EQ(core.ended(10s), 0);
}

namespace {

// The last six-digit code the demo "mailed" (its outbox in the data folder).
std::string last_code(const fs::path& data) {
  const std::string box = read_file(data / "standin-mail.txt");
  const auto colon = box.rfind(": ");
  return colon == std::string::npos ? std::string{} : box.substr(colon + 2, 6);
}

// Writes a small archive through Python's zipfile: entries given as name -> text, plus optional
// raw steps (a link entry) in `extra`.
bool make_zip(const fs::path& at, const json& entries, const std::string& extra = "") {
  const std::string script =
      "import json,sys,zipfile\n"
      "z=zipfile.ZipFile(sys.argv[1],'w')\n"
      "for n,t in json.loads(sys.argv[2]).items(): z.writestr(n,t)\n" +
      extra + "z.close()\n";
  return run_on_path("python3", {"-c", script, at.string(), entries.dump()}).code == 0;
}

}  // namespace

TEST(StandinDemo, RegistersAnAccountThatSignsInAndResetsItsPassword) {
  auto java = on_path("java");
  if (!java) GTEST_SKIP() << "no java on PATH";
  ASSERT_TRUE(fs::exists(standin_jar())) << standin_jar() << " is missing: build the standin-core target";
  TempDir tmp;
  const fs::path data = tmp.path() / "data";
  fs::create_directories(data);
  auto core = start_demo_core(*java, data);
  ASSERT_TRUE(core.has_value()) << "the stand-in never connected";
  Peer& peer = *core->peer;
  const std::string client = "HALVOREN 0.5.4.24";

  // The password method offers registration in the launcher.
  bool offered = false;
  const json init = peer.call("init");
  for (const auto& m : init["ok"]["methods"]) {
    if (m["name"] == "std") offered = m["features"] == json::array({"hvregister"});
  }
  EXPECT_TRUE(offered);

  const json challenge = peer.call("reg.challenge", {{"client", client}})["ok"];
  ASSERT_EQ(challenge["ok"], true) << challenge.dump();
  const json pow = challenge["pow"];
  const json proof = {{"powToken", pow["token"]}, {"salt", pow["salt"]}, {"bits", pow["bits"]}};

  const json checks = peer.call("reg.check", {{"nick", "demo"}, {"email", "rook@halvoren.example"}})["ok"];
  EXPECT_EQ(checks["nick"]["code"], "taken");
  EXPECT_EQ(checks["email"]["ok"], true);

  json form = {{"client", client}, {"nick", "Rook_42"}, {"email", "rook@halvoren.example"}, {"password", "granite-tower-9"}, {"agree", true}};
  json no_proof = form;
  no_proof["powToken"] = "made-up";
  EXPECT_EQ(peer.call("reg.submit", no_proof)["ok"]["code"], "pow_invalid");
  json refused = form;
  refused.update(proof);
  refused["nick"] = "admin";
  EXPECT_EQ(peer.call("reg.submit", refused)["ok"]["field"], "nick");
  form.update(proof);
  const json made = peer.call("reg.submit", form)["ok"];
  ASSERT_EQ(made["ok"], true) << made.dump();
  EXPECT_EQ(made["email"]["to"], "rook@halvoren.example");
  const std::string ticket = made["ticket"];

  // The account is kept with a salted hash, never the password.
  const std::string kept = read_file(data / "standin-accounts.json");
  EXPECT_NE(kept.find("Rook_42"), std::string::npos) << kept;
  EXPECT_NE(kept.find("\"salt\""), std::string::npos) << kept;
  EXPECT_EQ(kept.find("granite-tower-9"), std::string::npos) << kept;

  // The ticket signs in once.
  const json reg_step = {{"login", nullptr}, {"steps", json::array({{{"type", "reg"}, {"value", ticket}}})}};
  EXPECT_EQ(peer.call("auth", reg_step)["ok"]["username"], "Rook_42");
  EXPECT_EQ(peer.call("auth", reg_step)["err"], "hv.auth.reg.expired");

  // The e-mail code from the demo's outbox confirms the address; a wrong one does not.
  EXPECT_EQ(peer.call("lk.email")["ok"]["verified"], false);
  const std::string code = last_code(data);
  ASSERT_EQ(code.size(), 6u);
  const std::string wrong = code == "000000" ? "111111" : "000000";
  EXPECT_EQ(peer.call("lk.emailCode", {{"code", wrong}})["ok"]["code"], "wrong");
  EXPECT_EQ(peer.call("lk.emailCode", {{"code", code}})["ok"]["ok"], true);
  EXPECT_EQ(peer.call("lk.email")["ok"]["verified"], true);
  EXPECT_EQ(peer.call("lk.emailCode", {{"code", code}})["ok"]["code"], "already");

  // Signed out, the password signs in; a wrong one does not.
  peer.call("logout");
  auto password = [](const std::string& login, const std::string& pass) {
    return json{{"login", login}, {"steps", json::array({{{"type", "password"}, {"value", pass}}})}};
  };
  EXPECT_EQ(peer.call("auth", password("Rook_42", "granite-tower-9"))["ok"]["username"], "Rook_42");
  EXPECT_EQ(peer.call("auth", password("Rook_42", "granite-tower-0"))["err"], "auth.wrongpassword");

  // A reset by e-mail: the code from the outbox sets a new password and answers a ticket.
  const json pow2 = peer.call("reg.challenge", {{"client", client}})["ok"]["pow"];
  json start = {{"client", client}, {"login", "rook@halvoren.example"}, {"powToken", pow2["token"]}, {"salt", pow2["salt"]}, {"bits", pow2["bits"]}};
  EXPECT_EQ(peer.call("reset.start", start)["ok"]["ok"], true);
  EXPECT_EQ(peer.call("reset.start", start)["ok"]["code"], "pow_invalid") << "a reset uses its challenge up";
  const json reset = peer.call("reset.confirm", {{"client", client}, {"login", "rook@halvoren.example"}, {"code", last_code(data)}, {"password", "basalt-gate-77"}})["ok"];
  ASSERT_EQ(reset["ok"], true) << reset.dump();
  EXPECT_EQ(reset["user"]["nick"], "Rook_42");
  peer.call("quit");
  ASSERT_EQ(core->process->ended(10s), 0);

  // A new start of the demo on the same data folder knows the account and its new password.
  auto again = start_demo_core(*java, data);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->peer->call("auth", password("rook_42", "basalt-gate-77"))["ok"]["username"], "Rook_42");
  EXPECT_EQ(again->peer->call("auth", password("Rook_42", "granite-tower-9"))["err"], "auth.wrongpassword");
  again->peer->call("quit");
  ASSERT_EQ(again->process->ended(10s), 0);
}

TEST(StandinDemo, KeepsRestoresExportsAndImportsRealClientFiles) {
  auto java = on_path("java");
  if (!java) GTEST_SKIP() << "no java on PATH";
  if (!on_path("python3")) GTEST_SKIP() << "no python3 on PATH";
  ASSERT_TRUE(fs::exists(standin_jar())) << standin_jar() << " is missing: build the standin-core target";

  TempDir tmp;
  const fs::path data = tmp.path() / "data";
  fs::create_directories(data);
  auto started = start_demo_core(*java, data);
  ASSERT_TRUE(started.has_value()) << "the stand-in never connected";
  ShellProcess& core = *started->process;
  Peer& peer = *started->peer;

  // An installed demo client has files worth keeping: options, mod settings, a world, screenshots.
  const fs::path client = data / "updates" / "survival";
  const json scan = peer.call("settings.scan", {{"uuid", kSurvival}})["ok"];
  ASSERT_TRUE(fs::exists(client / "options.txt"));
  EXPECT_FALSE(fs::is_empty(client / "saves"));
  EXPECT_GT(scan["groups"]["screenshots"]["files"].get<int>(), 0) << scan;

  // A copy before an update, a change, a restore that puts the file back after a safety copy.
  const std::string options = read_file(client / "options.txt");
  ASSERT_TRUE(peer.call("backup.make", {{"uuid", kSurvival}, {"reason", "update"}}).contains("ok"));
  std::ofstream(client / "options.txt") << "renderDistance:2\n";
  json list = peer.call("backup.list", {{"uuid", kSurvival}})["ok"];
  ASSERT_EQ(list["copies"].size(), 1u) << list;
  EXPECT_EQ(list["copies"][0]["reason"], "update");
  const json restored = peer.call("backup.restore", {{"uuid", kSurvival}, {"id", list["copies"][0]["id"]}, {"files", {"options.txt"}}});
  ASSERT_TRUE(restored.contains("ok")) << restored;
  EXPECT_EQ(restored["ok"]["restored"], 1);
  EXPECT_EQ(read_file(client / "options.txt"), options);
  list = peer.call("backup.list", {{"uuid", kSurvival}})["ok"];
  ASSERT_EQ(list["copies"].size(), 2u);
  EXPECT_EQ(list["copies"][0]["reason"], "beforeRestore");
  EXPECT_EQ(list["copies"][0]["id"], restored["ok"]["undo"]);

  // An export that any zip reader opens, with the settings and the world in it.
  const fs::path zip = tmp.path() / "Vornhall settings.zip";
  const json exported = peer.call("settings.export", {{"uuid", kSurvival}, {"groups", {"game", "video", "saves"}}, {"path", zip.string()}});
  ASSERT_TRUE(exported.contains("ok")) << exported;
  const RunResult listed = run_on_path("python3", {"-c", "import sys,zipfile; print('\\n'.join(zipfile.ZipFile(sys.argv[1]).namelist()))", zip.string()});
  ASSERT_EQ(listed.code, 0);
  EXPECT_NE(listed.out.find("options.txt"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("saves/"), std::string::npos) << listed.out;
  EXPECT_EQ(listed.out.find("screenshots/"), std::string::npos) << listed.out;

  // Deleted keeping its screenshots, the client comes back empty; the import brings the settings
  // and the world back, and the kept screenshots return.
  EXPECT_EQ(peer.call("deleteClient", {{"uuid", kSurvival}, {"keepSettings", true}, {"keep", {"screenshots"}}})["ok"]["backup"], 1);
  EXPECT_FALSE(fs::exists(client));
  fs::create_directories(client);
  const json info = peer.call("settings.importInfo", {{"path", zip.string()}});
  EXPECT_EQ(info["ok"]["clientUuid"], kSurvival) << info;
  EXPECT_GT(info["ok"]["groups"]["saves"]["files"].get<int>(), 0) << info;
  // The archive names the optional mods that were on, for the import to offer them back.
  EXPECT_EQ(info["ok"]["optionals"], json({"Xaero's Minimap"})) << info;
  const json imported = peer.call("settings.import", {{"uuid", kSurvival}, {"path", zip.string()}, {"groups", {"game", "saves", "optionals"}}});
  ASSERT_TRUE(imported.contains("ok")) << imported;
  EXPECT_EQ(imported["ok"]["optionals"], json({"Xaero's Minimap"})) << imported;
  EXPECT_EQ(read_file(client / "options.txt"), options);
  EXPECT_FALSE(fs::is_empty(client / "saves"));
  EXPECT_FALSE(fs::exists(client / "optionsof.txt")) << "video was not chosen";
  EXPECT_GT(peer.call("backup.store", {{"uuid", kSurvival}, {"kind", "screenshots"}})["ok"].get<int>(), 0);
  EXPECT_FALSE(fs::is_empty(client / "screenshots"));

  // Archives that are not exports, or whose entries climb out, are links or lie about their
  // size, are refused and nothing is written.
  const json manifest = json::parse(R"({"client":"x","version":"1.20.1","groups":{}})");
  struct Bad {
    const char* name;
    json entries;
    std::string extra;
    const char* err;
  };
  const std::vector<Bad> bad = {
      {"plain.zip", {{"options.txt", "a:1"}}, "", "import.notZip"},
      {"climb.zip", {{"hv-export.json", manifest.dump()}, {"../../escaped.txt", "x"}}, "", "import.notZip"},
      {"abs.zip", {{"hv-export.json", manifest.dump()}, {"/tmp/abs.txt", "x"}}, "", "import.notZip"},
      {"link.zip", {{"hv-export.json", manifest.dump()}},
       "i=zipfile.ZipInfo('options.txt'); i.create_system=3; i.external_attr=0o120777<<16; z.writestr(i,'/etc/passwd')\n",
       "import.notZip"},
  };
  for (const auto& b : bad) {
    const fs::path at = tmp.path() / b.name;
    ASSERT_TRUE(make_zip(at, b.entries, b.extra)) << b.name;
    EXPECT_EQ(peer.call("settings.importInfo", {{"path", at.string()}})["err"], b.err) << b.name;
    EXPECT_EQ(peer.call("settings.import", {{"uuid", kSurvival}, {"path", at.string()}, {"groups", {"game"}}})["err"], b.err) << b.name;
  }
  std::ofstream(tmp.path() / "text.zip") << "not a zip";
  EXPECT_EQ(peer.call("settings.importInfo", {{"path", (tmp.path() / "text.zip").string()}})["err"], "import.notZip");
  EXPECT_EQ(read_file(client / "options.txt"), options);
  EXPECT_FALSE(fs::exists(data / "escaped.txt"));
  EXPECT_FALSE(fs::exists(data / "updates" / "escaped.txt"));
  EXPECT_FALSE(fs::exists(client / ".hv-import"));

  // Deleting every client keeps a copy of each one's settings and the stores asked for.
  const fs::path second = data / "updates" / "skyblock";
  ASSERT_TRUE(fs::exists(second / "saves"));
  const json all = peer.call("deleteAllClients", {{"keepSettings", true}, {"keep", {"saves"}}});
  ASSERT_TRUE(all.contains("ok")) << all;
  EXPECT_GE(all["ok"]["backups"].get<int>(), 2) << all;
  EXPECT_FALSE(fs::exists(second));
  EXPECT_FALSE(fs::exists(data / "updates" / "technomagic"));
  list = peer.call("backup.list", {{"uuid", "c4d9e6f3-1b2a-4e5d-9f8c-7a6b5c4d3e03"}})["ok"];
  EXPECT_EQ(list["copies"][0]["reason"], "deleteAll") << list;
  EXPECT_GT(list["stores"]["saves"]["files"].get<int>(), 0) << list;

  peer.call("quit");
  EXPECT_EQ(core.ended(10s), 0);
}

namespace {

// Not installed when the data folder is new (folder "anarchy"); installed then (folder "survival").
constexpr const char* kAnarchy = "5a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c04";

// What each method that answers for a client says of it being installed: the server list, the
// fingerprints of the installed clients, and the update check.
std::string installed_says(Peer& peer, const std::string& uuid) {
  bool listed = false;
  const json profiles = peer.call("profiles")["ok"];
  for (const auto& p : profiles) listed |= p["uuid"] == uuid && p["installed"] == true;
  const bool printed = peer.call("prints.watch")["ok"].contains(uuid);
  const bool checked = peer.call("update.check", {{"uuid", uuid}})["ok"].value("installed", false);
  return std::string(listed ? "listed" : "-") + " " + (printed ? "printed" : "-") + " " + (checked ? "checked" : "-");
}
const std::string kInstalled = "listed printed checked";
const std::string kNotInstalled = "- - -";

void quit(DemoCore& core) {
  core.peer->call("quit");
  ASSERT_EQ(core.process->ended(10s), 0);
}

bool has_cyrillic(const std::string& text) {
  // Cyrillic letters begin with the UTF-8 lead bytes 0xD0 to 0xD3.
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xD0 && static_cast<unsigned char>(c) <= 0xD3; });
}

}  // namespace

// The core knows a client is installed from what the clients folder holds, so a restarted core
// finds the client installed before; a client with a file missing (its download cut off, the
// part beside it) or a folder removed is not.
TEST(StandinDemo, KnowsAnInstalledClientFromItsFolderAfterARestart) {
  auto java = on_path("java");
  if (!java) GTEST_SKIP() << "no java on PATH";
  ASSERT_TRUE(fs::exists(standin_jar())) << standin_jar() << " is missing: build the standin-core target";
  TempDir tmp;
  const fs::path data = tmp.path() / "data";
  fs::create_directories(data);
  {
    auto core = start_demo_core(*java, data);
    ASSERT_TRUE(core.has_value()) << "the stand-in never connected";
    EXPECT_EQ(installed_says(*core->peer, kSurvival), kInstalled);
    EXPECT_EQ(installed_says(*core->peer, kAnarchy), kNotInstalled);
    const json done = core->peer->call("install", {{"uuid", kAnarchy}});
    ASSERT_TRUE(done.contains("ok")) << done;
    EXPECT_EQ(installed_says(*core->peer, kAnarchy), kInstalled);
    ASSERT_NO_FATAL_FAILURE(quit(*core));
  }
  auto core = start_demo_core(*java, data);
  ASSERT_TRUE(core.has_value()) << "the stand-in never connected again";
  Peer& peer = *core->peer;
  EXPECT_EQ(installed_says(peer, kAnarchy), kInstalled);
  EXPECT_EQ(installed_says(peer, kSurvival), kInstalled);

  const fs::path anarchy = data / "updates" / "anarchy";
  fs::remove(anarchy / "libraries" / "gson-2.10.jar");
  std::ofstream(anarchy / "libraries" / "gson-2.10.jar.part") << "the first bytes";
  EXPECT_EQ(installed_says(peer, kAnarchy), kNotInstalled);
  fs::remove_all(data / "updates" / "survival");
  EXPECT_EQ(installed_says(peer, kSurvival), kNotInstalled);
  // Played, the client's missing file is fetched again, and it is installed once more.
  const json played = peer.call("play", {{"uuid", kAnarchy}});
  ASSERT_TRUE(played.contains("ok")) << played;
  peer.call("terminate");
  EXPECT_EQ(installed_says(peer, kAnarchy), kInstalled);
  ASSERT_NO_FATAL_FAILURE(quit(*core));
}

// A client installed after the clients folder moved goes into the folder as it is now, and the
// moved folder is the one a restarted core uses, with its clients installed.
TEST(StandinDemo, InstallsIntoTheClientsFolderAsItIsNow) {
  auto java = on_path("java");
  if (!java) GTEST_SKIP() << "no java on PATH";
  ASSERT_TRUE(fs::exists(standin_jar())) << standin_jar() << " is missing: build the standin-core target";
  TempDir tmp;
  const fs::path data = tmp.path() / "data";
  const fs::path games = tmp.path() / "games";
  fs::create_directories(data);
  {
    auto core = start_demo_core(*java, data);
    ASSERT_TRUE(core.has_value()) << "the stand-in never connected";
    Peer& peer = *core->peer;
    const json moved = peer.call("setUpdatesDir", {{"path", games.string()}, {"move", true}});
    ASSERT_TRUE(moved.contains("ok")) << moved;
    EXPECT_EQ(installed_says(peer, kSurvival), kInstalled);
    const json done = peer.call("install", {{"uuid", kAnarchy}});
    ASSERT_TRUE(done.contains("ok")) << done;
    EXPECT_EQ(fs::file_size(games / "anarchy" / "client.jar"), 3u << 20);
    EXPECT_FALSE(fs::exists(data / "updates" / "anarchy"));
    EXPECT_EQ(installed_says(peer, kAnarchy), kInstalled);
    ASSERT_NO_FATAL_FAILURE(quit(*core));
  }
  auto core = start_demo_core(*java, data);
  ASSERT_TRUE(core.has_value()) << "the stand-in never connected again";
  EXPECT_EQ(core->peer->call("dirs")["ok"]["updatesDir"], games.string());
  EXPECT_EQ(installed_says(*core->peer, kAnarchy), kInstalled);
  EXPECT_EQ(installed_says(*core->peer, kSurvival), kInstalled);
  ASSERT_NO_FATAL_FAILURE(quit(*core));
}

// The core's own texts follow the language the player chose in the page ("locale" in the shell's
// settings), heard at once when it changes: the sign-in methods' names, the upload rules, a
// blocked preset's reason and an upload's refusal.
TEST(StandinDemo, SpeaksThePagesLanguage) {
  auto java = on_path("java");
  if (!java) GTEST_SKIP() << "no java on PATH";
  ASSERT_TRUE(fs::exists(standin_jar())) << standin_jar() << " is missing: build the standin-core target";
  TempDir tmp;
  const fs::path data = tmp.path() / "data";
  fs::create_directories(data);
  // A PNG of a size no skin has.
  const fs::path odd = tmp.path() / "odd.png";
  {
    std::ofstream png(odd, std::ios::binary);
    const unsigned char head[] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0x0d, 'I', 'H', 'D', 'R',
                                  0, 0, 0, 100, 0, 0, 0, 100, 8, 6, 0, 0, 0, 0, 0, 0, 0};
    png.write(reinterpret_cast<const char*>(head), sizeof head);
  }
  auto core = start_demo_core(*java, data);
  ASSERT_TRUE(core.has_value()) << "the stand-in never connected";
  Peer& peer = *core->peer;
  auto texts = [&] {
    std::vector<std::string> out;
    const json methods = peer.call("init")["ok"]["methods"];
    for (const auto& m : methods) out.push_back(m.value("displayName", ""));
    const json skin = peer.call("lk.skin")["ok"]["skin"];
    for (const char* list : {"rules", "cloakRules"})
      for (const auto& r : skin[list]) out.push_back(r.get<std::string>());
    for (const auto& p : skin["presets"])
      if (p.contains("blocked")) out.push_back(p["blocked"].get<std::string>());
    out.push_back(peer.call("upload", {{"name", "SKIN"}, {"path", odd.string()}}).value("err", ""));
    return out;
  };
  for (const std::string locale : {"en", "ru"}) {
    SCOPED_TRACE(locale);
    std::ofstream(data / "settings.json") << json{{"locale", locale}, {"scale", "compact"}}.dump();
    const auto said = texts();
    ASSERT_GE(said.size(), 8u);
    int russian = 0;
    for (const auto& t : said) {
      russian += has_cyrillic(t);
      if (locale == "en") {
        EXPECT_FALSE(has_cyrillic(t)) << t;
      }
    }
    // In Russian: the three named methods, the two rules, the reason and the refusal.
    if (locale == "ru") {
      EXPECT_EQ(russian, 7);
    }
    EXPECT_NE(said.back(), "") << "the odd picture was taken";
  }
  ASSERT_NO_FATAL_FAILURE(quit(*core));
}

// A claimed gift's confirmation is the core's own sentence in the page's language around the
// gift's name, which stays as the cabinet wrote it.
TEST(StandinDemo, ConfirmsAClaimedGiftInThePagesLanguage) {
  auto java = on_path("java");
  if (!java) GTEST_SKIP() << "no java on PATH";
  ASSERT_TRUE(fs::exists(standin_jar())) << standin_jar() << " is missing: build the standin-core target";
  TempDir tmp;
  const fs::path data = tmp.path() / "data";
  fs::create_directories(data);
  auto core = start_demo_core(*java, data);
  ASSERT_TRUE(core.has_value()) << "the stand-in never connected";
  const struct {
    const char* locale;
    const char* gift;
    const char* said;
  } cases[] = {
      {"en", "daily", "Gift «Ежедневный сундук» claimed"},
      {"ru", "starter", "Подарок «Набор новичка» получен"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    std::ofstream(data / "settings.json") << json{{"locale", c.locale}}.dump();
    const json answer = core->peer->call("lk.giftClaim", {{"id", c.gift}});
    ASSERT_EQ(answer["ok"].value("ok", false), true) << answer.dump();
    EXPECT_EQ(answer["ok"]["value"].value("message", ""), c.said) << answer.dump();
  }
  ASSERT_NO_FATAL_FAILURE(quit(*core));
}
