/*
 * Ties a blocking exclusive flock to a descriptor owned by one movable object, so the lock ends
 * when that object is destroyed or assigned over.
 */
#include "platform/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace hv {

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);  // closing the descriptor drops its lock
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

Result<FileLock> FileLock::acquire(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return fail(std::strerror(errno));
  while (::flock(fd, LOCK_EX) != 0) {
    // A signal can interrupt the wait, which then starts again; other errors close the descriptor.
    if (errno == EINTR) continue;
    int err = errno;
    ::close(fd);
    return fail(std::strerror(err));
  }
  return FileLock(fd);
}

}  // namespace hv
