#pragma once
// Removal of the files a self-update leaves beside the executable: builds moved aside
// ("<exe>.old-..."), builds that failed ("<exe>.bad-...") and downloads ("<exe>.new-...").
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace hv {

inline constexpr std::chrono::seconds kLeftoversDeadline{60};
inline constexpr std::chrono::seconds kLeftoversPause{3};

// One pass over the folder: deletes every entry named `file_name` + "." + "old-", "bad-" or
// "new-" (compared byte for byte); after "old-" only the names builds are moved aside under
// ("launcher", or a version with an optional "-<pid>"). A file that someone holds a lock on (a build still running)
// is not deleted, nor a download whose "new-<pid>" names a live process, nor, with `keep_old`,
// a build moved aside. Answers how many were left; -1 when the folder cannot be listed.
int leftovers_clean_pass(const std::filesystem::path& folder, const std::string& file_name, bool keep_old = false);

// Passes every `pause` until none is left or `deadline` has passed since the start; ends at once
// when the folder cannot be listed. Started on a detached thread of its own by start-up. Builds
// moved aside are kept while `old_deletable` (when given) answers false: a build on probation
// must not delete the build it may have to give way to.
void leftovers_clean_thread(const std::filesystem::path& folder, const std::string& file_name,
                            std::chrono::milliseconds deadline = kLeftoversDeadline,
                            std::chrono::milliseconds pause = kLeftoversPause,
                            const std::function<bool()>& old_deletable = {});

}  // namespace hv
