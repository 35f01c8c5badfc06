#pragma once
// A file that one live process at a time publishes: its writer keeps an exclusive flock on the
// file it put in place for as long as the process lives, and a later process replaces the file
// only once that lock is gone (the writer has ended). The lock belongs to the file itself, so
// no lock file is left beside it, and it ends with the process, however the process ends.
#include <filesystem>
#include <string_view>
#include <system_error>

namespace hv {

enum class HeldPublish { Published, HeldElsewhere };

// Puts `bytes` in place at `path` (a new file of mode 0600, flushed to disk, then renamed or
// linked into place) and holds it until the process ends. While another live process holds the
// file at `path`, it waits for that process to end when `wait` is set, and otherwise answers
// HeldElsewhere and changes nothing. An error leaves the file at `path` as it was.
struct HeldPublishResult {
  HeldPublish state = HeldPublish::Published;
  std::error_code error;
};
HeldPublishResult held_file_publish(const std::filesystem::path& path, std::string_view bytes, bool wait);

}  // namespace hv
