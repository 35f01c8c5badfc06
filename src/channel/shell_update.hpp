#pragma once
// Whether the channel offers a newer shell build than this one, and the record of a build that
// failed to start ("update/state.json" in the data folder), which is never offered again.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "channel/manifest.hpp"

namespace hv {

// A shell build that could not be installed for a reason that does not go away by itself (it
// lies with the executable's folder, so it holds for any version): no build is offered again by
// this process until that reason may have gone. With `need` 0 (a folder that cannot be written)
// that is the next start; otherwise it is when the folder's file system has `need` bytes free
// again (a full disk).
struct UpdateHold {
  std::string version;
  std::filesystem::path folder;
  std::uint64_t need = 0;
};

// Free bytes for this user on the file system of a folder; none when it cannot be told.
using DiskFree = std::function<std::optional<std::uint64_t>(const std::filesystem::path&)>;
std::optional<std::uint64_t> disk_free_bytes(const std::filesystem::path& folder);

// Whether the hold's reason still stands.
bool update_hold_keeps(const UpdateHold& hold, const DiskFree& free);

// "state.json" in the folder "update" of the data folder.
std::filesystem::path update_state_path(const std::filesystem::path& data_dir);
// The version recorded as failed: the member "skip" of "state.json" when it is a string; none
// when the file is missing, unreadable or not such an object.
std::optional<std::string> update_skip_read(const std::filesystem::path& data_dir);

// The version of the manifest's shell build when it is newer than shell_version(), was not
// recorded as failed and has a file for this platform; none otherwise, and always none when
// self-updates are switched off (HV_NO_SELF_UPDATE).
std::optional<std::string> shell_update_available(const Manifest& manifest, const std::filesystem::path& data_dir,
                                                  bool self_update_off);

// shell_update_available, less a build that this process holds back (see UpdateHold); a hold
// whose reason has gone is dropped. What the update check and shell_pending offer the page.
struct Shell;
std::optional<std::string> shell_update_offered(Shell& shell, const Manifest& manifest, bool self_update_off);

}  // namespace hv
