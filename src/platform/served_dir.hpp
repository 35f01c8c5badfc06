#pragma once
// A folder whose files are served to the webview, opened once and read only below itself.
//
// While a ServedDir is open it holds a shared flock on the folder, so that another shell on the
// same data folder that prunes old packages (dir_remove_unless_served) leaves it alone.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace hv {

// How a file below the folder is resolved: the kernel's RESOLVE_BENEATH (openat2), or the
// canonical path with a prefix check, which is also what Auto falls back to on kernels
// without openat2.
enum class BeneathMode { Auto, Canonical };

class ServedDir {
 public:
  ~ServedDir();
  ServedDir(const ServedDir&) = delete;
  ServedDir& operator=(const ServedDir&) = delete;

  // Opens the folder and takes the shared lock; fails when it is no folder or is being removed.
  static Result<std::shared_ptr<ServedDir>> open(const std::filesystem::path& folder);

  const std::filesystem::path& path() const { return path_; }

  // The bytes of the regular file at `relative` ('/'-separated, no leading '/') below the
  // folder. Nothing when it cannot be read, is not a regular file, or resolves outside the
  // folder by any means: "..", an absolute symbolic link, a link that climbs out.
  std::optional<std::string> read(std::string_view relative, BeneathMode mode = BeneathMode::Auto) const;

 private:
  ServedDir(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::filesystem::path path_;
  int fd_ = -1;
};

// Removes the folder with its contents unless a shell serves it (holds its shared lock):
// false when it was left in place for that reason. Other failures are ignored.
bool dir_remove_unless_served(const std::filesystem::path& folder);

}  // namespace hv
