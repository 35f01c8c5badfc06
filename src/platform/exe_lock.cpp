/*
 * Locks files with flock through one helper, lock_fd, whose descriptor then belongs to a HeldFile
 * that closes it. A running build's shared lock makes the exclusive attempt in
 * file_delete_unlocked fail, which is how deletion notices it. The process functions compare the
 * device and inode behind /proc/<pid>/exe instead of path text, so a renamed file still matches.
 */
#include "platform/exe_lock.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <utility>

namespace hv {
namespace fs = std::filesystem;

// The source is left with -1, so its destructor closes nothing and the lock has one owner.
HeldFile::HeldFile(HeldFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

HeldFile::~HeldFile() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

std::string errno_text(int err) { return std::generic_category().message(err); }

Result<int> lock_fd(const fs::path& path, int op) {
  // O_NONBLOCK: opening a FIFO planted under a build's name must not hang the shell.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return fail(errno_text(errno));
  while (::flock(fd, op) != 0) {
    if (errno == EINTR) continue;
    // Saved first, because close may overwrite errno.
    int err = errno;
    ::close(fd);
    return fail(err == EWOULDBLOCK ? std::string(kFileInUse) : errno_text(err));
  }
  return fd;
}

}  // namespace

Result<HeldFile> file_lock_shared(const fs::path& path) {
  auto fd = lock_fd(path, LOCK_SH);
  if (!fd) return fail(fd.error());
  return HeldFile(*fd);
}

Result<HeldFile> file_lock_exclusive_now(const fs::path& path) {
  auto fd = lock_fd(path, LOCK_EX | LOCK_NB);
  if (!fd) return fail(fd.error());
  return HeldFile(*fd);
}

Status exe_lock_hold(const fs::path& exe) {
  static std::mutex mu;
  static HeldFile lock;  // never released: it lives as long as the process
  std::lock_guard guard(mu);
  // Checked under the mutex, so two threads cannot both take the lock. A failed attempt leaves it
  // empty, and a later call tries again.
  if (lock.held()) return {};
  auto held = file_lock_shared(exe);
  if (!held) return fail(held.error());
  lock = std::move(*held);
  return {};
}

std::error_code file_delete_unlocked(const fs::path& path) {
  std::error_code ec;
  // Opening a link would lock the file it points to, so a link is removed itself, without a lock.
  if (!fs::is_symlink(path, ec)) {
    auto lock = file_lock_exclusive_now(path);
    if (!lock) {
      // The lock may have failed because the path is gone, which counts as success. Anything else
      // still there, other than a folder, is reported as busy.
      if (!fs::exists(fs::symlink_status(path, ec))) return {};
      // A folder cannot be opened read-only for locking here either way; let remove decide.
      if (!fs::is_directory(path, ec)) return std::make_error_code(std::errc::device_or_resource_busy);
    }
    ec.clear();
    fs::remove(path, ec);
    return ec;
  }
  fs::remove(path, ec);
  return ec;
}

std::optional<FileId> file_id(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool pid_alive(long pid) {
  // To kill, 0 and negative numbers mean process groups, not one process.
  if (pid <= 0) return false;
  // Signal 0 delivers nothing and only checks; EPERM means the process exists but may not be
  // signalled.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool pid_kill_if_image(long pid, const FileId& image) {
  if (pid <= 0) return false;
  // The descriptor pins the process: the look at its image and the signal reach the same one.
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
  if (fd < 0) return false;
  // An unreadable link gives no id, which equals no image, so nothing is signalled.
  const bool same = file_id("/proc/" + std::to_string(pid) + "/exe") == image;
  const bool sent = same && ::syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0) == 0;
  ::close(fd);
  return sent;
}

std::vector<long> pids_with_image(const FileId& image) {
  std::vector<long> found;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Only all-digit names in /proc are processes.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (file_id(it->path() / "exe") == image) found.push_back(std::stol(name));
  }
  return found;
}

}  // namespace hv
