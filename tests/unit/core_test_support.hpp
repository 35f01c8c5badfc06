#pragma once
// A Shell for the core tests: a temporary data folder, an open shell log, a fixed token.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/log.hpp"
#include "shell/shell.hpp"
#include "unit_tmp.hpp"

namespace hv::test {

inline constexpr std::string_view kTestToken = "0123456789abcdef0123456789abcdef0123456789abcdef";

struct CoreShell {
  UnitTmp tmp;
  ShellRef shell = std::make_shared<Shell>();

  CoreShell() {
    shell->data_dir = tmp.path() / "data";
    std::filesystem::create_directories(shell->data_dir / "logs");
    shell->exe_dir = tmp.path() / "exe";
    shell->link_token = std::string(kTestToken);
    shell->log_file.with([&](LogFile& f) { f.file = std::fopen(shell_log_path(shell->data_dir).c_str(), "ae"); });
  }

  // The log's messages without their time stamps.
  std::vector<std::string> log() const {
    std::ifstream in(shell_log_path(shell->data_dir));
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) out.push_back(line.substr(line.find(' ') + 1));
    return out;
  }
  std::size_t log_count(std::string_view message) const {
    std::size_t n = 0;
    for (const auto& l : log()) n += l == message;
    return n;
  }
  // Waits until the message has been logged `count` times.
  bool wait_log(std::string_view message, std::size_t count = 1,
                std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (log_count(message) >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::string log_text() const {
    std::string out;
    for (const auto& l : log()) out += l + "\n";
    return out;
  }
};

}  // namespace hv::test
