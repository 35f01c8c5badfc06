#pragma once
// Adoption of an older launcher's file: an older build starts this one with "--adopt" and its
// own path, then ends. This build waits until nothing runs from that file (our shells hold a
// shared lock on their executable while they run), moves it aside as "<name>.old-launcher",
// moves its own executable into its place and starts itself from there, so that shortcuts and
// links to the old file now start this build.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace hv {

inline constexpr std::string_view kAdoptArg = "--adopt";
inline constexpr std::string_view kAdoptAsideSuffix = ".old-launcher";
inline constexpr std::chrono::milliseconds kAdoptRetryPause{300};
inline constexpr std::chrono::seconds kAdoptDeadline{60};

// The path after the first argument that is exactly "--adopt" (the program name counts as an
// argument); none when it is the last one.
std::optional<std::filesystem::path> adopt_target(const std::vector<std::string>& args);

// Why a file may not be adopted, or none: a folder, a symbolic link, anything but a regular
// file, a file nobody may execute, or one without the launcher's mark (launcher_mark.hpp): only
// a launcher of ours is ever replaced. A path where nothing is counts as adoptable (it is gone).
std::optional<std::string> adopt_refusal(const std::filesystem::path& old_path);

// What adoption needs from outside, replaceable in tests.
struct AdoptSeams {
  std::function<std::optional<std::filesystem::path>()> own_exe;
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::milliseconds)> sleep;
  // Starts the program at the path without arguments and does not wait for it.
  std::function<Status(const std::filesystem::path&)> start;
};
AdoptSeams adopt_seams_real();

// True when the new process was started from the old path; this process then ends. Only a lock
// held on the old file is waited for; an error that waiting cannot mend (no permission, a
// read-only or another file system) ends the wait at once. A build on another file system than
// the old file is copied in. Once this build's file lies at the old path, that path is this
// process's executable (process_exe_set), also when the new process cannot be started.
bool adopt(const std::filesystem::path& data_dir, const std::filesystem::path& old_path,
           const AdoptSeams& seams = adopt_seams_real());

}  // namespace hv
