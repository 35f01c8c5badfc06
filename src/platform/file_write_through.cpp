#include "platform/file_write_through.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "platform/file_write.hpp"

namespace hv {
namespace fs = std::filesystem;

fs::path link_target_resolve(const fs::path& path, std::error_code& ec) {
  ec.clear();
  fs::path target = path;
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) {
      if (errno == ENOENT) return target;  // a link to a file not made yet: the file goes there
      ec = std::error_code(errno, std::generic_category());
      return {};
    }
    if (!S_ISLNK(st.st_mode)) return target;
    if (hops == 40) {
      ec = std::error_code(ELOOP, std::generic_category());
      return {};
    }
    fs::path next = fs::read_symlink(target, ec);
    if (ec) return {};
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
}

std::error_code file_replace_through(const fs::path& path, std::string_view bytes) {
  std::error_code ec;
  const fs::path target = link_target_resolve(path, ec);
  if (ec) return ec;
  mode_t mode = 0;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0644 & ~mask;
  }
  if (auto wec = file_replace(target, bytes); wec) return wec;
  // The new file was made private; it gets the old file's bits back (the same user can read
  // it all along).
  if (::chmod(target.c_str(), mode) != 0) return std::error_code(errno, std::generic_category());
  return {};
}

}  // namespace hv
