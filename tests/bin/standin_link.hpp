#pragma once
// The shell's end of the core link, for tests that speak to the stand-in core directly: the demo
// core started on a data folder (optionally through a launcher such as prlimit, and with options
// for its Java), connected to a loopback listener of the test, and requests answered by id.
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness.hpp"
#include "platform/socket.hpp"

namespace hvtest {

// One link, line by line; answers matched by id, pushes skipped.
class Peer {
 public:
  explicit Peer(hv::TcpStream s) : s_(std::move(s)) { (void)s_.set_read_timeout(std::chrono::seconds(60)); }

  std::string line() {
    for (;;) {
      if (auto at = buf_.find('\n'); at != std::string::npos) {
        std::string l = buf_.substr(0, at);
        buf_.erase(0, at + 1);
        return l;
      }
      char chunk[4096];
      auto n = s_.read_some(chunk);
      if (!n || *n == 0) return {};
      buf_.append(chunk, *n);
    }
  }

  nlohmann::json call(const std::string& m, nlohmann::json p = nlohmann::json::object()) {
    const int id = ++sent_;
    EXPECT_TRUE(s_.write_all(nlohmann::json{{"id", id}, {"m", m}, {"p", std::move(p)}}.dump() + "\n").has_value());
    for (;;) {
      const std::string l = line();
      if (l.empty()) return nlohmann::json{{"err", "closed"}};
      nlohmann::json v = nlohmann::json::parse(l, nullptr, false);
      if (v.is_object() && v.contains("id") && v["id"] == id) return v;
    }
  }

 private:
  hv::TcpStream s_;
  std::string buf_;
  int sent_ = 0;
};

// The demo core on a data folder, connected to this test's end of the link.
struct DemoCore {
  std::unique_ptr<ShellProcess> process;
  std::unique_ptr<Peer> peer;
};

// `launcher` (a program and its arguments) runs Java when given; `java_args` go before "-jar".
inline std::optional<DemoCore> start_demo_core(const fs::path& java, const fs::path& data, const std::string& scenario = "",
                                               const std::vector<std::string>& java_args = {},
                                               const std::vector<std::string>& launcher = {}) {
  using namespace std::chrono_literals;
  auto listener = hv::TcpListener::bind_loopback();
  if (!listener) return std::nullopt;
  const auto port = listener->local_port();
  if (!port) return std::nullopt;
  std::map<std::string, std::string> env{{"HV_LINK_PORT", std::to_string(*port)},
                                         {"HV_LINK_TOKEN", std::string(48, 'a')},
                                         {"HV_SHELL_DATA", data.string()},
                                         {"HV_STANDIN_PUSH_MS", "0"}};
  if (!scenario.empty()) env["HV_STANDIN_SCENARIO"] = scenario;
  std::vector<std::string> args(launcher.empty() ? launcher.begin() : launcher.begin() + 1, launcher.end());
  if (!launcher.empty()) args.push_back(java.string());
  args.insert(args.end(), java_args.begin(), java_args.end());
  args.insert(args.end(), {"-jar", standin_jar().string()});
  DemoCore core;
  core.process = std::make_unique<ShellProcess>(launcher.empty() ? java.string() : launcher.front(), args, env);
  auto accepted = std::async(std::launch::async, [&] { return listener->accept(); });
  if (accepted.wait_for(60s) != std::future_status::ready) {
    core.process->kill();
    (void)hv::TcpStream::connect_loopback(*port, 1s);
    return std::nullopt;
  }
  auto stream = accepted.get();
  if (!stream) return std::nullopt;
  core.peer = std::make_unique<Peer>(std::move(*stream));
  if (core.peer->line().find("\"hello\"") == std::string::npos) return std::nullopt;
  return core;
}

}  // namespace hvtest
