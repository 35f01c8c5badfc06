#pragma once
// Whether the channel offers a newer shell build than this one, and the record of a build that
// failed to start ("update/state.json" in the data folder), which is never offered again.
#include <filesystem>
#include <optional>
#include <string>

#include "channel/manifest.hpp"

namespace hv {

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

}  // namespace hv
