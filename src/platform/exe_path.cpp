#include "platform/exe_path.hpp"

#include <signal.h>
#include <unistd.h>

namespace hv {
namespace {
std::optional<std::filesystem::path>& exe_slot() {
  static std::optional<std::filesystem::path> exe;
  return exe;
}
std::vector<std::string>& args_slot() {
  static std::vector<std::string> args;
  return args;
}
}  // namespace

void process_capture(int argc, char** argv) {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && !p.empty()) exe_slot() = p;
  args_slot().assign(argv, argv + argc);
}

std::optional<std::filesystem::path> current_exe() { return exe_slot(); }
const std::vector<std::string>& process_args() { return args_slot(); }

std::vector<std::string> restart_args(const std::vector<std::string>& argv) {
  std::vector<std::string> out;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    if (argv[i] == "--adopt") {
      ++i;  // and the path after it
      continue;
    }
    if (argv[i] == "--test-webview2") continue;
    out.push_back(argv[i]);
  }
  return out;
}

void ignore_sigpipe() { ::signal(SIGPIPE, SIG_IGN); }
int current_pid() { return static_cast<int>(::getpid()); }
int parent_pid() { return static_cast<int>(::getppid()); }

}  // namespace hv
