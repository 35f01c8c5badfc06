#pragma once
// The record of a self-update in progress, kept from the start of the new build until it has
// proved itself or been set aside. The new build runs from its own file ("<exe>.new-<pid>")
// while it proves itself; the running build stays at the executable's path all that time and
// only a proven build is moved there. The record is written before the new build starts, so that
// whatever ends the process that waits for the proof (its own exit path, a log-out, a kill), the
// next start can finish the update or set the new build aside. The exclusive lock
// "update/self-update.lock" is held by the updating process from the download to the end of the
// proof, so no two shells update at once and a start that finds the lock held leaves the record
// to its owner.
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
  int pid = 0;            // the process that updates
  std::string version;    // the new build's
  std::filesystem::path exe;    // the executable's path, which holds the running build
  std::filesystem::path fresh;  // the new build's own file, which it runs from until proven
  std::filesystem::path aside;  // where the running build goes once the new one is proven
  std::filesystem::path marker;
  FileId kept;    // the running build (at `exe`)
  FileId placed;  // the new build (at `fresh`)
  int child = 0;  // the new build's process, 0 until it is started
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

// Called with the name of each moment of putting a build in place ("aside", "place", "placed",
// "unmarked"), so that a test shell can end the updating process at exactly that moment; no
// shipped shell sets it.
using SwapStep = std::function<void(std::string_view)>;

// Puts a proven build at `exe`, which never goes missing on the way: the new build and the running
// one exchange their names in one step where the file system offers that, and the running build
// then takes the name `aside`; elsewhere the running build is copied to `aside` and the new build
// replaces `exe` in one rename. The failure text names the step ("rename <exe>: ..." for the
// copy, or "place new build: ..."); the running build is then still at `exe`.
Status swap_place(const PendingSwap& swap, const Sleeper& sleep = {}, const SwapStep& step = {});

// Set by a test shell to put builds in place as on a file system that offers no exchange of names
// (nor hard links): by the copy. No shipped shell sets it.
extern bool swap_exchange_refused;

// Sets a new build that did not prove itself aside as `bad`, while `fresh` is still the file that
// was started; `exe` is not touched.
void swap_discard(const PendingSwap& swap, const std::filesystem::path& bad, const Sleeper& sleep = {});

// Start-up's look at an update that an ended process left unfinished (nothing when the record is
// absent or its owner still holds the lock): a new build that already stands at `exe` was placed
// after its proof and the update is done; when the new build wrote the marker meanwhile it is
// placed; either way "handed over to {version}". Otherwise it is stopped and set aside ("update
// to {version} not done: ..."), and no process but the recorded build is stopped: never the
// calling one. The record is removed in every case. Answers the swap when the new build stands
// at its `exe` (or the old build was put back there), so that the caller can tell whether it runs
// the build now installed there.
std::optional<PendingSwap> update_pending_finish(const std::filesystem::path& data_dir,
                                                 const std::function<void(std::string_view)>& log);

// The same at start-up, before anything else of the run (a build under proof, started with
// HV_UPDATE_MARKER, leaves it to the process that started it): the lines go to the log directly,
// and a process that does not run the build now installed starts that build in its place with
// the same arguments.
void update_pending_at_start(const std::filesystem::path& data_dir, bool under_proof);

}  // namespace hv
