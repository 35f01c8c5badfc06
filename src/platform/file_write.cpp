/*
 * Replaces whole files through a temporary neighbour, and offers the flushes separately for
 * callers that write and rename themselves. file_replace syncs the file's content but not its
 * folder; folder_sync does that.
 */
#include "platform/file_write.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace hv {

std::error_code file_replace(const std::filesystem::path& path, std::string_view bytes) {
  auto sys_error = [](int err) { return std::error_code(err, std::generic_category()); };
  // Beside the target means on the same filesystem, which rename needs.
  std::string tmp = path.string() + ".XXXXXX";
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return sys_error(errno);
  auto abandon = [&](int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return sys_error(err);
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon(errno);
    }
    // A write may be partial: 4 of 10 bytes taken leaves 6, sent from offset 4.
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return abandon(errno);
  // Not abandon here, since it would close the descriptor twice.
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return sys_error(err);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return sys_error(err);
  }
  return {};
}

std::error_code file_sync(std::FILE* f) {
  // fsync sees only what has left the stream's buffer.
  if (std::fflush(f) != 0) return std::error_code(errno, std::generic_category());
  if (::fsync(::fileno(f)) != 0) return std::error_code(errno, std::generic_category());
  return {};
}

std::error_code folder_sync(const std::filesystem::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::error_code(errno, std::generic_category());
  std::error_code ec;
  if (::fsync(fd) != 0) ec = std::error_code(errno, std::generic_category());
  ::close(fd);
  return ec;
}

}  // namespace hv
