#pragma once
// Verified downloads: every file the manifest lists with a size and SHA-256 reaches the disk
// through channel_download, which streams into "<target>.part-<pid>" while hashing and moves the
// file into place only when both match. A failure never touches an existing target.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "channel/manifest.hpp"
#include "common/result.hpp"

namespace hv {

inline constexpr std::string_view kBadSha256 = "bad sha256 in the manifest";

// Waits between tries; tests pass one that records instead of sleeping.
using Sleeper = std::function<void(std::chrono::milliseconds)>;
// (bytes done, bytes expected): once at the start, at most every 150 ms, once at the end.
using DownloadProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// "<target>.part-<pid>" beside the target.
std::filesystem::path download_part_path(const std::filesystem::path& target);

// Moves `from` onto `to` (replacing a file there). On failure it tries again up to 15 more times,
// after 200, 400, 600 and 800 ms and then every second. The error is the last rename's text.
Status rename_with_retry(const std::filesystem::path& from, const std::filesystem::path& to,
                         const Sleeper& sleep = {});

// Fetches `file` (its address resolved against the manifest's) to `target`. Up to three
// attempts, 2 s after the first failure and 4 s after the second; the last failure's text is
// the result. Blocks the calling thread throughout.
Status channel_download(const Manifest& manifest, const FileRef& file, const std::filesystem::path& target,
                        const DownloadProgress& progress = {}, const Sleeper& sleep = {});

}  // namespace hv
