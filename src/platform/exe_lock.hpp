#pragma once
// Locks that keep a running build's file from being deleted under it. Every shell holds a shared
// flock on its own executable for its whole life; whoever wants to delete a build file first
// takes an exclusive lock without waiting, and a file it cannot lock counts as in use. The lock
// follows the file through renames, so an old build moved aside is still covered while it runs.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/result.hpp"

namespace hv {

// An open descriptor that holds a flock until it is closed. Movable, not copyable.
class HeldFile {
 public:
  HeldFile() = default;
  HeldFile(HeldFile&& other) noexcept;
  HeldFile& operator=(HeldFile&& other) noexcept;
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  ~HeldFile();
  bool held() const { return fd_ >= 0; }

 private:
  friend Result<HeldFile> file_lock_shared(const std::filesystem::path&);
  friend Result<HeldFile> file_lock_exclusive_now(const std::filesystem::path&);
  explicit HeldFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// The error text of file_lock_exclusive_now when someone else holds a lock on the file.
inline constexpr std::string_view kFileInUse = "in use";

// A shared lock on the file (read-only, close-on-exec), waiting while an exclusive one is held.
Result<HeldFile> file_lock_shared(const std::filesystem::path& path);
// An exclusive lock taken only when it is free at once; an error when the file is in use or
// cannot be opened.
Result<HeldFile> file_lock_exclusive_now(const std::filesystem::path& path);

// Takes the process's lifelong shared lock on its executable; later calls do nothing. A failure
// leaves the process without the lock (the error is answered for the log).
Status exe_lock_hold(const std::filesystem::path& exe);

// Deletes a file only when nobody holds a lock on it; the file is removed while the exclusive
// lock is held. A file that is already gone counts as deleted.
std::error_code file_delete_unlocked(const std::filesystem::path& path);

// Which file a path names (device and inode, links followed): a file keeps it through renames,
// and a file put in its place by someone else has another.
struct FileId {
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  bool operator==(const FileId&) const = default;
};
std::optional<FileId> file_id(const std::filesystem::path& path);

// Whether a process with this id exists (it may belong to another user).
bool pid_alive(long pid);

// Ends the process with SIGKILL, but only while it runs from the file `image` (a process id
// read from a record may have been reused by an unrelated process since). True when signalled.
bool pid_kill_if_image(long pid, const FileId& image);

// The processes of this user that run from the file `image`, found by their /proc entries.
std::vector<long> pids_with_image(const FileId& image);

}  // namespace hv
