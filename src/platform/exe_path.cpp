/*
 * Holds the executable's path and the arguments in two function-local statics, which
 * process_capture fills and the getters read, so it has to run before them. The remaining
 * functions are thin process calls that use no stored state.
 */
#include "platform/exe_path.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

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
void process_exe_set(const std::filesystem::path& exe) { exe_slot() = exe; }
const std::vector<std::string>& process_args() { return args_slot(); }

std::vector<std::string> restart_args(const std::vector<std::string>& argv) {
  std::vector<std::string> out;
  // Starts at 1 to drop the program name: {"hv", "--adopt", "/a", "-x"} becomes {"-x"}.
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

std::string process_exec(const std::filesystem::path& program, const std::vector<std::string>& argv) {
  std::vector<char*> items;
  for (const std::string& a : argv) items.push_back(const_cast<char*>(a.c_str()));
  // execv needs a null after the last argument. The pointers borrow from argv's strings, and execv
  // returns only on failure, so errno is then set.
  items.push_back(nullptr);
  ::execv(program.c_str(), items.data());
  return std::generic_category().message(errno);
}

void ignore_sigpipe() { ::signal(SIGPIPE, SIG_IGN); }
int current_pid() { return static_cast<int>(::getpid()); }
int parent_pid() { return static_cast<int>(::getppid()); }

}  // namespace hv
