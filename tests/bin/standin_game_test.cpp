// The demo core's install and its stand-in game, spoken to over the link as the shell would: a
// client downloaded into the clients folder with real progress, a game started whose window the
// shell's game-window search finds, stopped with "terminate"; and a game that crashes while running
// with a crash report the core bundles.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "harness.hpp"
#include "platform/socket.hpp"

using namespace hvtest;
using namespace std::chrono_literals;
using json = nlohmann::json;

namespace {

// A server whose client the demo does not have installed at the start, in folder "anarchy".
constexpr const char* kAnarchy = "5a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c04";

// The shell's end of one link: requests go out with an id; everything that comes back is kept.
class Peer {
 public:
  explicit Peer(hv::TcpStream s) : s_(std::move(s)) { (void)s_.set_read_timeout(30s); }

  json next() {
    for (;;) {
      if (auto at = buf_.find('\n'); at != std::string::npos) {
        std::string l = buf_.substr(0, at);
        buf_.erase(0, at + 1);
        return json::parse(l, nullptr, false);
      }
      char chunk[8192];
      auto n = s_.read_some(chunk);
      if (!n || *n == 0) return json{};
      buf_.append(chunk, *n);
    }
  }

  int send(const std::string& m, json p = json::object()) {
    const int id = ++sent_;
    EXPECT_TRUE(s_.write_all(json{{"id", id}, {"m", m}, {"p", std::move(p)}}.dump() + "\n").has_value());
    return id;
  }

  // Reads until `done` holds for a line; every push on the way is kept in `pushes`.
  template <class F>
  json until(F done) {
    for (;;) {
      json v = next();
      if (v.is_null()) return v;
      if (v.contains("ev")) pushes.push_back(v);
      if (done(v)) return v;
    }
  }

  json answer(int id) {
    return until([id](const json& v) { return v.contains("id") && v["id"] == id; });
  }

  std::vector<json> pushes;

 private:
  hv::TcpStream s_;
  std::string buf_;
  int sent_ = 0;
};

bool is_game(const json& v, const std::string& state) {
  return v.value("ev", "") == "game" && v.contains("d") && v["d"].value("state", "") == state;
}

struct Core {
  TempDir tmp;
  fs::path data = tmp.path() / "data";
  std::optional<ShellProcess> process;
  std::optional<Peer> peer;

  explicit Core(const std::string& scenario) {
    fs::create_directories(data);
    auto listener = hv::TcpListener::bind_loopback();
    EXPECT_TRUE(listener.has_value());
    std::map<std::string, std::string> env{{"HV_LINK_PORT", std::to_string(*listener->local_port())},
                                           {"HV_LINK_TOKEN", std::string(48, 'a')},
                                           {"HV_SHELL_DATA", data.string()},
                                           {"HV_STANDIN_SCENARIO", scenario},
                                           {"HV_STANDIN_PUSH_MS", "0"}};
    if (const char* d = std::getenv("DISPLAY")) env["DISPLAY"] = d;
    process.emplace(on_path("java")->string(), std::vector<std::string>{"-jar", standin_jar().string()}, env);
    auto accepted = std::async(std::launch::async, [&] { return listener->accept(); });
    EXPECT_EQ(accepted.wait_for(30s), std::future_status::ready);
    auto stream = accepted.get();
    EXPECT_TRUE(stream.has_value());
    peer.emplace(std::move(*stream));
    peer->next();  // the hello
  }
};

bool ready() {
  if (!on_path("java")) return false;
  return fs::exists(standin_jar()) && fs::exists(standin_jar().parent_path() / "standin-game.jar");
}

}  // namespace

TEST(StandinGame, InstallsPlaysAndItsWindowIsFound) {
  if (!ready()) GTEST_SKIP() << "java or the stand-in jars are missing";
  Core core("normal");
  Peer& peer = *core.peer;

  json done = peer.answer(peer.send("install", {{"uuid", kAnarchy}}));
  ASSERT_TRUE(done.contains("ok")) << done.dump();
  std::int64_t last = -1, total = 0;
  for (const auto& p : peer.pushes)
    if (p["ev"] == "progress") {
      EXPECT_GE(p["d"]["current"].get<std::int64_t>(), last);
      last = p["d"]["current"];
      total = p["d"]["total"];
    }
  EXPECT_GT(total, 0);
  EXPECT_EQ(last, total);
  const fs::path client = core.data / "updates" / "anarchy";
  EXPECT_EQ(fs::file_size(client / "client.jar"), 3u << 20);
  EXPECT_TRUE(fs::exists(client / "libraries" / "lwjgl-3.3.1.jar"));
  // From then on the server list says the client is there.
  json listed = peer.answer(peer.send("profiles"));
  bool installed = false;
  for (const auto& p : listed["ok"]) installed |= p["uuid"] == kAnarchy && p["installed"] == true;
  EXPECT_TRUE(installed) << listed.dump();

  peer.pushes.clear();
  json played = peer.answer(peer.send("play", {{"uuid", kAnarchy}}));
  ASSERT_TRUE(played.contains("ok")) << played.dump();
  json started = peer.until([](const json& v) { return is_game(v, "started"); });
  ASSERT_FALSE(started.is_null());
  const int pid = started["d"]["pid"];
  peer.until([](const json& v) {
    return v.value("ev", "") == "output" && v["d"].value("text", "").find("LWJGL Version:") != std::string::npos;
  });

  // The shell's search finds the stand-in game's window by its process.
  TempDir shell_root;
  auto env = shell_env(shell_root.path());
  env["HV_TEST_PLAN"] = json::array({{{"cmd", "game_window"}, {"args", {{"pid", pid}, {"timeoutMs", 15000}}}}}).dump();
  ShellProcess shell(HV_DESKTOP_SHELL_EXE, {}, env);
  const fs::path shell_data = shell_root.path() / "data";
  auto until = deadline_in(40s);
  while (!has_line(shell_data, "[ui] plan done") && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(has_line(shell_data, "[ui] answer game_window \"found\"")) << read_file(shell_data / "logs" / "shell.log");

  peer.send("terminate");
  json finished = peer.until([](const json& v) { return is_game(v, "finished"); });
  ASSERT_FALSE(finished.is_null());
  EXPECT_EQ(finished["d"]["code"], 143);
}

TEST(StandinGame, FailsADownloadAndBundlesAnInGameCrashReport) {
  if (!ready()) GTEST_SKIP() << "java or the stand-in jars are missing";
  {
    Core core("install-fail");
    json failed = core.peer->answer(core.peer->send("install", {{"uuid", kAnarchy}}));
    EXPECT_EQ(failed.value("err", ""), "download.failed");
    bool told = false;
    for (const auto& p : core.peer->pushes) told |= p["ev"] == "downloadFailed" && p["d"]["file"] == "libraries/lwjgl-3.3.1.jar";
    EXPECT_TRUE(told);
  }
  Core core("game-crash-run");
  Peer& peer = *core.peer;
  ASSERT_TRUE(peer.answer(peer.send("play", {{"uuid", kAnarchy}})).contains("ok"));
  json report = peer.until([](const json& v) { return is_game(v, "crashReport"); });
  ASSERT_FALSE(report.is_null());
  const std::string file = report["d"]["file"];
  json finished = peer.until([](const json& v) { return is_game(v, "finished"); });
  EXPECT_EQ(finished["d"]["code"], 255);

  json bundle = peer.answer(peer.send("crash.collect", {{"uuid", kAnarchy}, {"since", 0}, {"output", "tail"}, {"file", file}}));
  ASSERT_TRUE(bundle.contains("ok")) << bundle.dump();
  EXPECT_EQ(bundle["ok"]["files"], json::array({file}));
  EXPECT_GT(bundle["ok"]["size"].get<int>(), 0);
  // A path outside the client's crash reports is refused.
  json outside = peer.answer(peer.send("crash.collect", {{"uuid", kAnarchy}, {"since", 0}, {"output", ""}, {"file", "/etc/passwd"}}));
  EXPECT_EQ(outside.value("err", ""), "crash.noFile");
}
