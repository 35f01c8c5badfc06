#pragma once
// The local telemetry spool in "telemetry" of the data folder: events one per line in
// "spool.jsonl", their attachments in "blobs", the installation id in "install-id". The shell
// spools its own few events; the page adds, takes and acknowledges through three commands.
//
// Every access to the spool, the blobs and the id is serialised twice: by `telemetry_lock`
// among the threads of this process, and by an flock on "spool.lock" among processes, since a
// second shell on the same data folder appends to the same spool.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "common/result.hpp"
#include "shell/commands.hpp"

namespace hv {

inline constexpr std::string_view kTelemetryDir = "telemetry";
inline constexpr std::string_view kSpoolFile = "spool.jsonl";
inline constexpr std::string_view kSpoolLockFile = "spool.lock";
inline constexpr std::string_view kBlobsDir = "blobs";
inline constexpr std::string_view kInstallIdFile = "install-id";

inline constexpr std::uintmax_t kSpoolTrimAbove = 4 * 1024 * 1024;  // bytes; a trim keeps the newer half
inline constexpr std::size_t kEventMaxBytes = 262'144;              // compact JSON of one added event
inline constexpr std::uint64_t kTakeBudgetMin = 4'096;
inline constexpr std::uint64_t kTakeBudgetMax = 614'400;
inline constexpr std::uint64_t kTakeBudgetDefault = 204'800;
inline constexpr std::size_t kTakeMaxEvents = 400;
inline constexpr std::size_t kBlobsKept = 12;  // before a new attachment, the oldest go until 11 remain

inline constexpr std::string_view kNoIdText = "no id";
inline constexpr std::string_view kEventTooLargeText = "event too large";

std::filesystem::path telemetry_dir(const std::filesystem::path& data_dir);

// Milliseconds since 1970 by the system clock; 0 before 1970.
std::uint64_t now_ms();
// A random version 4 UUID in lower-case 8-4-4-4-12 form.
std::string uuid_v4();
// The UUID text of 16 bytes after setting the version (4) and variant (10) bits.
std::string uuid_text(std::array<std::uint8_t, 16> bytes);
// 36 characters in the 8-4-4-4-12 layout of hexadecimal digits (either case) and "-": the only
// attachment ids that name a file, so that no id can reach outside "blobs" or alias another file.
bool is_uuid_shape(std::string_view id);

// Appends one event (its compact JSON and a line feed); trims a spool over 4 MiB first.
// Failures are ignored: telemetry never stops the shell.
void spool_append(const std::filesystem::path& data_dir, const json& event);
// Spools one of the shell's own events: {data, id, kind, ts}.
void telemetry_event(const std::filesystem::path& data_dir, std::string_view kind, json data);

// The events of a spool's text that telemetry_take answers: lines in order, blank lines and
// lines that are not JSON skipped, until the next line's bytes would pass `budget` (the first
// event always fits) or kTakeMaxEvents are taken.
json spool_take_events(std::string_view text, std::uint64_t budget);
// The spool's text without blank lines and without the events whose "id" is one of `ids`;
// every kept line ends with a line feed.
std::string spool_without_acked(std::string_view text, const std::vector<std::string>& ids);

// The bodies of the three commands, on a data folder.
Status telemetry_add(const std::filesystem::path& data_dir, json event, const std::optional<std::string>& blob);
json telemetry_take(const std::filesystem::path& data_dir, std::optional<std::uint64_t> max_bytes);
Status telemetry_ack(const std::filesystem::path& data_dir, const std::vector<std::string>& ids,
                     const std::optional<std::string>& blob);

struct BlobEntry {
  std::filesystem::file_time_type time;
  std::filesystem::path path;
};
// The "*.gz" entries of the folder, oldest first (equal times: by path); entries whose time
// cannot be read are left out.
Result<std::vector<BlobEntry>> blob_list(const std::filesystem::path& blobs_dir);

// Registers telemetry_add, telemetry_take and telemetry_ack.
void register_telemetry_commands(CommandRegistry& registry);

}  // namespace hv
