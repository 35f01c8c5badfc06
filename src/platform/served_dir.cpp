#include "platform/served_dir.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace hv {
namespace fs = std::filesystem;

namespace {

// Opens `relative` below `dirfd` through openat2; -1 with errno set on failure.
int open_beneath_kernel(int dirfd, const std::string& relative) {
  open_how how{};
  how.flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  long fd;
  do {
    fd = ::syscall(SYS_openat2, dirfd, relative.c_str(), &how, sizeof how);
  } while (fd < 0 && errno == EINTR);
  return static_cast<int>(fd);
}

// The canonical path of folder/relative must stay below the folder's canonical path; the file
// is then opened by that resolved path, refusing a final symbolic link.
int open_beneath_canonical(const fs::path& folder, const std::string& relative) {
  std::error_code ec;
  const fs::path root = fs::canonical(folder, ec);
  if (ec) return -1;
  const fs::path target = fs::canonical(root / relative, ec);
  if (ec) return -1;
  const fs::path rel = target.lexically_relative(root);
  if (rel.empty() || rel == "." || *rel.begin() == "..") return -1;
  return ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
}

std::optional<std::string> read_fd(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

int open_dir(const fs::path& folder) {
  return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
}

bool flock_now(int fd, int op) {
  while (::flock(fd, op | LOCK_NB) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace

ServedDir::~ServedDir() {
  if (fd_ >= 0) ::close(fd_);  // closing drops the lock
}

Result<std::shared_ptr<ServedDir>> ServedDir::open(const fs::path& folder) {
  int fd = open_dir(folder);
  if (fd < 0) return fail(std::strerror(errno));
  // A shell pruning this folder holds the exclusive lock while it deletes.
  if (!flock_now(fd, LOCK_SH)) {
    int err = errno;
    ::close(fd);
    return fail(std::strerror(err));
  }
  return std::shared_ptr<ServedDir>(new ServedDir(folder, fd));
}

std::optional<std::string> ServedDir::read(std::string_view relative, BeneathMode mode) const {
  const std::string rel(relative);
  if (rel.empty() || rel.front() == '/' || rel.find('\0') != std::string::npos) return std::nullopt;
  int fd = -1;
  if (mode == BeneathMode::Auto) {
    fd = open_beneath_kernel(fd_, rel);
    if (fd < 0 && (errno == ENOSYS || errno == EPERM)) fd = open_beneath_canonical(path_, rel);
  } else {
    fd = open_beneath_canonical(path_, rel);
  }
  if (fd < 0) return std::nullopt;
  auto bytes = read_fd(fd);
  ::close(fd);
  return bytes;
}

bool dir_remove_unless_served(const fs::path& folder) {
  int fd = open_dir(folder);
  if (fd >= 0) {
    if (!flock_now(fd, LOCK_EX)) {
      ::close(fd);
      return false;
    }
  }
  // A folder that cannot be opened (a link, no permission) is removed as the path it is.
  std::error_code ec;
  fs::remove_all(folder, ec);
  if (fd >= 0) ::close(fd);
  return true;
}

}  // namespace hv
