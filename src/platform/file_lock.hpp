#pragma once
// An exclusive advisory lock on a lock file (flock), shared by every process that opens the
// same file. The lock file itself is never replaced, so files beside it may be rewritten by
// rename while the lock is held.
#include <filesystem>

#include "common/result.hpp"

namespace hv {

class FileLock {
 public:
  FileLock() = default;
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  // Opens (creating it, mode 0600) and locks the file; blocks until the lock is free.
  static Result<FileLock> acquire(const std::filesystem::path& path);
  bool held() const { return fd_ >= 0; }

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace hv
