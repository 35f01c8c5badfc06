#include "channel/leftovers.hpp"

#include <charconv>
#include <string_view>
#include <thread>

#include "platform/exe_lock.hpp"

namespace hv {
namespace fs = std::filesystem;

namespace {

// The process id of a download "new-<pid>" (a ".part-..." may follow), or none.
long download_owner(std::string_view rest) {
  long pid = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
  if (ec != std::errc() || end == rest.data()) return 0;
  if (end != rest.data() + rest.size() && *end != '.') return 0;
  return pid;
}

// Whether the part after "old-" is a name the shell moves a build aside under: "launcher" (an
// adopted launcher's file) or a version, optionally followed by "-<pid>" (a self-update). Versions
// start with a digit and hold only letters, digits and ".+_-". Any other "<exe>.old-..." is
// someone else's file that merely starts like ours.
bool aside_name(std::string_view rest) {
  if (rest == "launcher") return true;
  if (rest.empty() || rest.front() < '0' || rest.front() > '9') return false;
  for (char c : rest) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '+' ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

int leftovers_clean_pass(const fs::path& folder, const std::string& file_name, bool keep_old) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return -1;
  const std::string prefix = file_name + ".";
  int left = 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (!name.starts_with(prefix)) continue;
    const std::string_view rest = std::string_view(name).substr(prefix.size());
    const bool is_new = rest.starts_with("new-");
    const bool is_old = rest.starts_with("old-");
    if (!is_new && !is_old && !rest.starts_with("bad-")) continue;
    if (is_old && !aside_name(rest.substr(4))) continue;
    if (is_old && keep_old) {
      ++left;
      continue;
    }
    // Another shell may be downloading into it right now.
    if (is_new && pid_alive(download_owner(rest.substr(4)))) {
      ++left;
      continue;
    }
    if (file_delete_unlocked(it->path())) ++left;
  }
  return left;
}

void leftovers_clean_thread(const fs::path& folder, const std::string& file_name, std::chrono::milliseconds deadline,
                            std::chrono::milliseconds pause, const std::function<bool()>& old_deletable) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    const int left = leftovers_clean_pass(folder, file_name, old_deletable && !old_deletable());
    if (left <= 0) return;
    if (std::chrono::steady_clock::now() >= until) return;
    std::this_thread::sleep_for(pause);
  }
}

}  // namespace hv
