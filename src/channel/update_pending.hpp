#pragma once
// The record of a self-update's swap of builds, kept until the new build has proved itself or
// the swap has been undone. The process that swaps writes it before it moves anything, so that
// whatever ends that process (its own exit path, a log-out, a kill) the next start can still put
// the running build back; the exclusive lock "update/self-update.lock" is held by the swapping
// process from the download to the end of the proof, so no two shells swap at once and a start
// that finds the lock held leaves the record to its owner.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "channel/download.hpp"
#include "common/json.hpp"
#include "common/result.hpp"
#include "platform/exe_lock.hpp"

namespace hv {

inline constexpr std::string_view kSelfUpdateLockFile = "self-update.lock";
inline constexpr std::string_view kPendingFile = "pending.json";
inline constexpr std::string_view kEndedBeforeProof = "the old build ended before the new one showed its window";

struct PendingSwap {
  int pid = 0;            // the process that swapped
  std::string version;    // the new build's
  std::filesystem::path exe, aside, marker;
  FileId kept;    // the running build, moved to `aside`
  FileId placed;  // the new build, moved to `exe`
};

json pending_json(const PendingSwap& swap);
std::optional<PendingSwap> pending_from_json(const json& doc);

std::filesystem::path update_pending_path(const std::filesystem::path& data_dir);
// Written whole and flushed to disk ("update" is created); the error when it could not be.
Status pending_write(const std::filesystem::path& data_dir, const PendingSwap& swap);
std::optional<PendingSwap> pending_read(const std::filesystem::path& data_dir);
void pending_clear(const std::filesystem::path& data_dir);

// The lock "update/self-update.lock" (created when missing), taken only when it is free at once.
Result<HeldFile> update_lock_try(const std::filesystem::path& data_dir);

// Puts the build moved aside back at `exe`: the new build goes to `bad` only while `exe` is still
// the file the swap placed there, and the build aside comes back only while it is the one moved
// there. `image`, when given, is the running build's own image, copied back when the file aside
// has gone. False when nothing was moved: another build is at `exe` now, or no good copy is left
// (the new build then stays rather than leave no launcher at all).
bool swap_undo(const PendingSwap& swap, const std::filesystem::path& bad, const std::filesystem::path* image,
               const Sleeper& sleep = {});

// Start-up's look at a swap that an ended process left unfinished (nothing when the record is
// absent or its owner still holds the lock): when the new build wrote the marker meanwhile the
// update stands ("handed over to {version}"), otherwise the swap is undone ("update to {version}
// not done: ..."). The record is removed either way. Answers the undone swap, so the caller can
// tell whether it runs the build that was just set aside.
std::optional<PendingSwap> update_pending_finish(const std::filesystem::path& data_dir,
                                                 const std::function<void(std::string_view)>& log);

// The same at start-up, before anything else of the run (a build under proof, started with
// HV_UPDATE_MARKER, leaves it to the process that started it): the lines go to the log directly,
// and a process that turns out to run the build just set aside starts the restored build in
// its place with the same arguments.
void update_pending_at_start(const std::filesystem::path& data_dir, bool under_proof);

}  // namespace hv
