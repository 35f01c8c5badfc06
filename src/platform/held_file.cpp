#include "platform/held_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace hv {
namespace {

std::error_code sys_error(int err) { return std::error_code(err, std::generic_category()); }

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int release() {
    int f = fd;
    fd = -1;
    return f;
  }
};

bool same_file(int fd, const std::filesystem::path& path) {
  struct stat a {}, b {};
  return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int flock_retry(int fd, int op) {
  int r;
  do r = ::flock(fd, op);
  while (r != 0 && errno == EINTR);
  return r;
}

// A new private file with the bytes, flushed and locked; its name is returned in `tmp`.
std::error_code staged_write(const std::filesystem::path& path, std::string_view bytes, std::string& tmp, Fd& out) {
  tmp = path.string() + ".XXXXXX";
  out.fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (out.fd < 0) return sys_error(errno);
  auto abandon = [&](int err) {
    ::unlink(tmp.c_str());
    return sys_error(err);
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(out.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(out.fd) != 0) return abandon(errno);
  // Nobody else knows the file yet: the lock is free.
  if (flock_retry(out.fd, LOCK_EX | LOCK_NB) != 0) return abandon(errno);
  return {};
}

}  // namespace

HeldPublishResult held_file_publish(const std::filesystem::path& path, std::string_view bytes, bool wait) {
  for (;;) {
    // The file in place, locked by us once its writer is gone.
    Fd old;
    old.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (old.fd < 0 && errno != ENOENT) return {HeldPublish::Published, sys_error(errno)};
    if (old.fd >= 0) {
      if (flock_retry(old.fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
        if (errno == EWOULDBLOCK) return {HeldPublish::HeldElsewhere, {}};
        return {HeldPublish::Published, sys_error(errno)};
      }
      // Another process may have put its own file in place meanwhile: look at that one.
      if (!same_file(old.fd, path)) continue;
    }
    std::string tmp;
    Fd fresh;
    if (auto ec = staged_write(path, bytes, tmp, fresh); ec) return {HeldPublish::Published, ec};
    if (old.fd >= 0) {
      // Whoever else waits on the old file finds it replaced and looks again.
      if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return {HeldPublish::Published, sys_error(err)};
      }
    } else {
      // No file yet: a process that put one in place meanwhile keeps it, and this one looks again.
      int linked = ::link(tmp.c_str(), path.c_str());
      int err = errno;
      ::unlink(tmp.c_str());
      if (linked != 0) {
        if (err == EEXIST) continue;
        return {HeldPublish::Published, sys_error(err)};
      }
    }
    // Held for the rest of the process's life.
    (void)fresh.release();
    return {HeldPublish::Published, {}};
  }
}

}  // namespace hv
