#pragma once
// The Java runtime from the channel: when the search finds no usable Java, the runtime the
// manifest offers for this platform is downloaded (verified), unpacked into a staging folder and
// placed as the data folder's "jre", where later boots find it at once.
//
// Paths in the data folder, <pid> being this process's id:
//   downloads/jre-<pid>.tar.gz   the archive, deleted after unpacking
//   jre.unpack-<pid>             the staging folder
//   jre.old-<pid>                where an unusable older "jre" is moved before the new one
//   jre                          the placed runtime
// After a failure the staging folder (and an aside "jre") stay behind for inspection; a later
// process uses new names.
#include <filesystem>
#include <string_view>

#include "channel/download.hpp"
#include "channel/manifest.hpp"
#include "common/result.hpp"
#include "platform/app.hpp"
#include "shell/shell.hpp"

namespace hv {

inline constexpr std::string_view kNoJava = "noJava";
inline constexpr std::string_view kJavaDownloadFailed = "javaDownloadFailed";
inline constexpr std::string_view kJavaArchiveHasNoJava = "Java archive has no bin/java";

struct JavaDownloadPaths {
  std::filesystem::path archive;  // downloads/jre-<pid>.tar.gz
  std::filesystem::path staging;  // jre.unpack-<pid>
  std::filesystem::path aside;    // jre.old-<pid>
  std::filesystem::path jre;      // jre
};

JavaDownloadPaths java_download_paths(const std::filesystem::path& data_dir, int pid);

// Gets the manifest (held, else fetched through `channel`), downloads its runtime for this
// platform, unpacks and places it. Reports "boot.downloadJava" {version}, "shell-progress"
// ("java") and "boot.unpackJava". Answers the placed java executable, or the code "noJava"
// (nothing offered for this platform, or the placed runtime does not pass the check) or
// "javaDownloadFailed" (logged with its reason). `sleep` paces the download's retries and the
// placement's rename retries; empty for real time.
Result<std::filesystem::path> java_download(App& app, Shell& shell, const ChannelAccess& channel,
                                            const Sleeper& sleep = {});

}  // namespace hv
