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

void ignore_sigpipe() { ::signal(SIGPIPE, SIG_IGN); }
int current_pid() { return static_cast<int>(::getpid()); }

}  // namespace hv
