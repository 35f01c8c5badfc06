// The stand-in core's copies, stores and archives under faults, on real files through its
// methods: an import or a transfer or a restore undone leaves the client folder byte for byte as
// it was; kept worlds of the same name survive a second deletion; a full disk during a copy or an
// import, an archive larger than the core's heap, a bomb and an archive of hundreds of thousands
// of entries lose nothing, and the core keeps answering.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "harness.hpp"
#include "standin_link.hpp"

using namespace hvtest;
using namespace std::chrono_literals;
using json = nlohmann::json;

namespace {

constexpr const char* kSurvival = "3f0c1a52-6a0e-4c41-9d7e-1b1f6c2d0a01";
constexpr const char* kTech = "8b7e2d10-42c5-4f8a-a8f1-5d3c9e7b6a02";
constexpr const char* kAnarchy = "5a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c04";
const std::string kWorld = "Мир у реки";
const std::string kCastle = "Castle: part 2";

// Every file and folder below `root`, with the bytes of each file ("/" for a folder).
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).generic_string();
    out[rel] = e.is_directory() ? std::string("/") : read_file(e.path());
  }
  return out;
}

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// Archives made by Python's zipfile: "entries" (a JSON object of name -> text), "bomb" (one
// entry of N MiB of zeros, deflated), "many" (N one-byte entries), "big" (options.txt and one
// stored entry of N MiB of random bytes); every one with an export manifest that claims little.
bool make_zip(const fs::path& at, const std::string& kind, const std::string& arg) {
  static const std::string script = R"(
import json, os, sys, zipfile
path, kind, arg = sys.argv[1], sys.argv[2], sys.argv[3]
man = {"client": "Elsewhere", "clientUuid": "x", "version": "1.20.1", "created": "2026-12-01T10:00:00Z",
       "groups": {"saves": {"files": 1, "bytes": 10}}}
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, allowZip64=True) as z:
    z.writestr("hv-export.json", json.dumps(man))
    if kind == "entries":
        for n, t in json.loads(arg).items(): z.writestr(n, t)
    elif kind == "bomb":
        with z.open("saves/Bomb/region/r.0.0.mca", "w", force_zip64=True) as f:
            for _ in range(int(arg)): f.write(bytes(1 << 20))
    elif kind == "many":
        for i in range(int(arg)): z.writestr(zipfile.ZipInfo("config/many/%06d.cfg" % i), "x")
    elif kind == "big":
        z.writestr("options.txt", "renderDistance:7\n")
        info = zipfile.ZipInfo("saves/Big/region/r.0.0.mca")
        info.compress_type = zipfile.ZIP_STORED
        with z.open(info, "w", force_zip64=True) as f:
            for _ in range(int(arg)): f.write(os.urandom(1 << 20))
)";
  return run_on_path("python3", {"-c", script, at.string(), kind, arg}).code == 0;
}

std::string random_bytes(std::size_t n) {
  std::string s(n, '\0');
  std::uint32_t x = 2463534242u;
  for (auto& c : s) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

class StandinBackups : public ::testing::Test {
 protected:
  void SetUp() override {
    java_ = on_path("java");
    if (!java_) GTEST_SKIP() << "no java on PATH";
    if (!on_path("python3")) GTEST_SKIP() << "no python3 on PATH";
    ASSERT_TRUE(fs::exists(standin_jar())) << standin_jar() << " is missing: build the standin-core target";
    fs::create_directories(data_);
  }

  void start(const std::vector<std::string>& java_args = {}, const std::vector<std::string>& launcher = {}) {
    core_ = start_demo_core(*java_, data_, "", java_args, launcher);
    ASSERT_TRUE(core_.has_value()) << "the stand-in never connected";
    // The demo writes its clients' files when it takes its first request.
    ASSERT_TRUE(answers());
  }
  json call(const std::string& m, json p = json::object()) { return core_->peer->call(m, std::move(p)); }
  // The core still answers, with the demo's servers.
  bool answers() {
    const json a = call("profiles");
    return a.contains("ok") && a["ok"].is_array() && !a["ok"].empty();
  }
  // The copies of a client by reason, newest first, as the core lists them.
  std::vector<std::string> reasons(const char* uuid) {
    const json list = call("backup.list", {{"uuid", uuid}});
    EXPECT_TRUE(list.contains("ok")) << list;
    std::vector<std::string> out;
    for (const auto& c : list.value("ok", json::object()).value("copies", json::array())) out.push_back(c.value("reason", ""));
    return out;
  }
  // Half-made copies and staging folders that a failure left.
  std::vector<std::string> leftovers(const std::string& dir) {
    std::vector<std::string> out;
    const fs::path copies = updates_ / ".hv-backups" / dir / "copies";
    std::error_code ec;
    for (const auto& c : fs::directory_iterator(copies, ec))
      if (!fs::exists(c.path() / "meta.json")) out.push_back(c.path().filename().string());
    if (fs::exists(updates_ / dir / ".hv-import")) out.push_back(".hv-import");
    return out;
  }

  void TearDown() override {
    if (core_ && core_->process->running()) {
      core_->peer->call("quit");
      if (!core_->process->wait(10s)) core_->process->kill();
    }
  }

  std::optional<fs::path> java_;
  TempDir tmp_;
  const fs::path data_ = tmp_.path() / "data";
  const fs::path updates_ = data_ / "updates";
  const fs::path survival_ = updates_ / "survival";
  std::optional<DemoCore> core_;
};

}  // namespace

// Each operation that answers an undo, undone: the client folder holds exactly what it held
// before, byte for byte, with the files and folders the operation created gone again.
TEST_F(StandinBackups, UndoPutsTheClientFolderBackAsItWas) {
  ASSERT_NO_FATAL_FAILURE(start());
  // The core's own export of a client with a world whose name holds a colon.
  write(survival_ / "saves" / kCastle / "level.dat", "castle, exported");
  const fs::path zip = tmp_.path() / "survival.zip";
  const json exported = call("settings.export", {{"uuid", kSurvival}, {"groups", {"game", "video", "extra", "saves"}}, {"path", zip.string()}});
  ASSERT_TRUE(exported.contains("ok")) << exported;
  const std::string archived_level = read_file(survival_ / "saves" / kWorld / "level.dat");

  struct Case {
    const char* name;
    std::function<void()> prepare;  // brings the client into the state the undo must return to
    std::function<json()> run;      // the operation; its answer names the undo
    std::function<void()> check;    // what the operation did, before the undo
  };
  const std::vector<Case> cases = {
      {"a transfer that writes a file the client lacked",
       [&] { fs::remove(survival_ / "optionsof.txt"); },
       [&] { return call("settings.transfer", {{"uuid", kSurvival}, {"from", kTech}, {"groups", {"video", "binds"}}}); },
       [&] { EXPECT_TRUE(fs::exists(survival_ / "optionsof.txt")); }},
      {"a restore that brings back files the client lacked",
       [&] {
         write(survival_ / "config" / "jei" / "jei-client.ini", "[search]\n");
         write(survival_ / "optionsof.txt", "ofFogType:1\n");
         ASSERT_TRUE(call("backup.make", {{"uuid", kSurvival}, {"reason", "manual"}}).contains("ok"));
         fs::remove_all(survival_ / "config");
         fs::remove(survival_ / "optionsof.txt");
       },
       [&] {
         const json list = call("backup.list", {{"uuid", kSurvival}});
         return call("backup.restore", {{"uuid", kSurvival}, {"id", list.at("ok").at("copies").at(0).at("id")}});
       },
       [&] { EXPECT_TRUE(fs::exists(survival_ / "config" / "jei" / "jei-client.ini")); }},
      {"an import over a played world, creating files and folders",
       [&] {
         fs::remove(survival_ / "optionsof.txt");
         fs::remove_all(survival_ / "config");
         fs::remove_all(survival_ / "saves" / kCastle);
         write(survival_ / "saves" / kWorld / "level.dat", "played since the export");
         write(survival_ / "options.txt", "renderDistance:4\n");
       },
       [&] {
         const json info = call("settings.importInfo", {{"path", zip.string()}});
         EXPECT_TRUE(info.contains("ok")) << info;
         return call("settings.import", {{"uuid", kSurvival}, {"path", zip.string()}, {"groups", {"game", "video", "extra", "saves"}}});
       },
       [&] {
         EXPECT_EQ(read_file(survival_ / "saves" / kWorld / "level.dat"), archived_level);
         EXPECT_EQ(read_file(survival_ / "saves" / kCastle / "level.dat"), "castle, exported");
         EXPECT_TRUE(fs::exists(survival_ / "config" / "sodium-options.json"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    const auto before = snapshot(survival_);
    const json done = c.run();
    ASSERT_TRUE(done.contains("ok")) << done;
    ASSERT_TRUE(done["ok"]["undo"].is_string()) << done;
    c.check();
    EXPECT_NE(snapshot(survival_), before);
    const json undone = call("backup.restore", {{"uuid", kSurvival}, {"id", done["ok"]["undo"]}});
    ASSERT_TRUE(undone.contains("ok")) << undone;
    EXPECT_EQ(snapshot(survival_), before);
    // The undo is itself undone by its own safety copy.
    ASSERT_TRUE(undone["ok"]["undo"].is_string()) << undone;
  }
}

// A world kept by one deletion is never replaced by a world of the same name kept by the next;
// both come back.
TEST_F(StandinBackups, KeptWorldsOfOneNameSurviveASecondDeletion) {
  ASSERT_NO_FATAL_FAILURE(start());
  const json keep = {{"uuid", kSurvival}, {"keepSettings", true}, {"keep", {"saves"}}};
  const std::string first = read_file(survival_ / "saves" / kWorld / "level.dat");
  ASSERT_TRUE(call("deleteClient", keep).contains("ok"));
  write(survival_ / "saves" / kWorld / "level.dat", "the second world of that name");
  ASSERT_TRUE(call("deleteClient", keep).contains("ok"));

  const json list = call("backup.list", {{"uuid", kSurvival}});
  EXPECT_EQ(list.at("ok").at("stores").at("saves").at("items"), 2) << list;
  fs::create_directories(survival_);
  EXPECT_EQ(call("backup.store", {{"uuid", kSurvival}, {"kind", "saves"}})["ok"], 2);
  std::vector<std::string> levels;
  for (const auto& w : fs::directory_iterator(survival_ / "saves")) levels.push_back(read_file(w.path() / "level.dat"));
  std::sort(levels.begin(), levels.end());
  std::vector<std::string> want{first, "the second world of that name"};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(levels, want);
}

// The backups follow a moved clients folder, and deleting every client leaves no client folder,
// installed or not.
TEST_F(StandinBackups, FollowsAMovedClientsFolderAndDeletesEveryClient) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(call("backup.make", {{"uuid", kSurvival}, {"reason", "manual"}}).contains("ok"));
  const fs::path moved = tmp_.path() / "elsewhere" / "clients";
  const json set = call("setUpdatesDir", {{"path", moved.string()}, {"move", true}});
  ASSERT_TRUE(set.contains("ok")) << set;
  ASSERT_TRUE(fs::exists(moved / "survival" / "options.txt"));
  EXPECT_EQ(reasons(kSurvival), std::vector<std::string>{"manual"});
  std::ofstream(moved / "survival" / "options.txt", std::ios::trunc) << "renderDistance:3\n";
  const json list = call("backup.list", {{"uuid", kSurvival}});
  const json restored = call("backup.restore", {{"uuid", kSurvival}, {"id", list.at("ok").at("copies").at(0).at("id")}});
  ASSERT_TRUE(restored.contains("ok")) << restored;
  EXPECT_NE(read_file(moved / "survival" / "options.txt"), "renderDistance:3\n");

  // A client that is not marked installed, with files in its folder.
  write(moved / "anarchy" / "options.txt", "renderDistance:8\n");
  const json all = call("deleteAllClients", {{"keepSettings", true}, {"keep", json::array()}});
  ASSERT_TRUE(all.contains("ok")) << all;
  for (const char* dir : {"survival", "technomagic", "skyblock", "anarchy", "pixelmon", "minigames"})
    EXPECT_FALSE(fs::exists(moved / dir)) << dir;
  EXPECT_EQ(reasons(kAnarchy), std::vector<std::string>{"deleteAll"});
}

// Faults over real files, in one core whose files may not grow past 4 MiB (a full disk for any
// larger write) and whose heap is smaller than the largest archive.
TEST_F(StandinBackups, FaultsLoseNothingAndTheCoreKeepsAnswering) {
  if (!on_path("prlimit")) GTEST_SKIP() << "no prlimit on PATH";
  ASSERT_NO_FATAL_FAILURE(start({"-Xmx64m"}, {on_path("prlimit")->string(), "--fsize=" + std::to_string(4 << 20), "--"}));

  // A full disk during a copy: no half-made copy stays, and the list still shows the others.
  ASSERT_TRUE(call("backup.make", {{"uuid", kSurvival}, {"reason", "manual"}}).contains("ok"));
  write(survival_ / "config" / "big.cfg", random_bytes(6 << 20));
  const json failed = call("backup.make", {{"uuid", kSurvival}, {"reason", "update"}});
  EXPECT_TRUE(failed.contains("err")) << failed;
  EXPECT_EQ(leftovers("survival"), std::vector<std::string>{});
  EXPECT_EQ(reasons(kSurvival), std::vector<std::string>{"manual"});
  fs::remove(survival_ / "config" / "big.cfg");

  // A copy whose meta.json is missing is skipped; the others are listed.
  write(updates_ / ".hv-backups" / "survival" / "copies" / "c1" / "files" / "options.txt", "renderDistance:1\n");
  EXPECT_EQ(reasons(kSurvival), std::vector<std::string>{"manual"});
  fs::remove_all(updates_ / ".hv-backups" / "survival" / "copies" / "c1");

  // Archives that must be refused or must fail before they change anything.
  const auto before = snapshot(survival_);
  struct Bad {
    const char* name;
    const char* kind;
    std::string arg;
    const char* info_err;    // the answer of "settings.importInfo" ("" when it reads)
    const char* import_err;  // the start of the import's error
  };
  const std::vector<Bad> bad = {
      {"a bomb: 200 MiB of zeros", "bomb", "200", "import.tooBig", "import.tooBig"},
      {"150,000 entries", "many", "150000", "import.tooBig", "import.tooBig"},
      {"a full disk during the import", "big", "6", "", "import: "},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.name);
    const fs::path zip = tmp_.path() / (std::string(b.kind) + ".zip");
    ASSERT_TRUE(make_zip(zip, b.kind, b.arg));
    const json info = call("settings.importInfo", {{"path", zip.string()}});
    if (*b.info_err) EXPECT_EQ(info.value("err", ""), b.info_err) << info;
    else EXPECT_TRUE(info.contains("ok")) << info;
    const json imported = call("settings.import", {{"uuid", kSurvival}, {"path", zip.string()}, {"groups", {"game", "saves", "extra"}}});
    EXPECT_TRUE(imported.value("err", "").starts_with(b.import_err)) << imported;
    EXPECT_EQ(snapshot(survival_), before);
    EXPECT_EQ(leftovers("survival"), std::vector<std::string>{});
    EXPECT_TRUE(answers());
    fs::remove(zip);
  }
  EXPECT_EQ(reasons(kSurvival), std::vector<std::string>{"manual"});

  // An archive twice the core's heap is read, its counts are what it holds (not what its
  // manifest claims), and its small group comes in.
  const fs::path big = tmp_.path() / "big.zip";
  ASSERT_TRUE(make_zip(big, "big", "128"));
  const json info = call("settings.importInfo", {{"path", big.string()}});
  ASSERT_TRUE(info.contains("ok")) << info;
  EXPECT_EQ(info.at("ok").at("groups").at("saves"), json({{"files", 1}, {"bytes", 128 << 20}})) << info;
  EXPECT_EQ(info.at("ok").at("groups").at("game").at("files"), 1) << info;
  const json imported = call("settings.import", {{"uuid", kSurvival}, {"path", big.string()}, {"groups", {"game"}}});
  ASSERT_TRUE(imported.contains("ok")) << imported;
  EXPECT_EQ(read_file(survival_ / "options.txt"), "renderDistance:7\n");
  EXPECT_TRUE(answers());
}
