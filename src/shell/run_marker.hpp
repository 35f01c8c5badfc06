#pragma once
// The run marker "telemetry/running": written at every full start, so that a start which
// finds a marker that no planned hand-over wrote knows the previous run ended uncleanly.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.hpp"

namespace hv {

inline constexpr std::string_view kRunMarkerFile = "running";
inline constexpr std::string_view kUncleanError = "the launcher did not close normally";
inline constexpr std::size_t kUncleanTailLines = 60;

std::filesystem::path run_marker_path(const std::filesystem::path& data_dir);

// "pid {} since {}" and "handover pid {} since {}".
std::string running_text(int pid, std::uint64_t since_ms);
std::string running_handover_text(int pid, std::uint64_t since_ms);

// The plain marker for this process ("telemetry" must exist); failures are ignored.
void running_mark(const std::filesystem::path& data_dir);
// The hand-over marker for this process, written before a planned hand-over to another
// process (restart, self-update); creates "telemetry"; failures are ignored.
void running_handover(const std::filesystem::path& data_dir);
// Removes the marker only when it names this process: some word "pid" directly followed by
// this process's id. A marker of another shell on the same data folder stays.
void running_clear(const std::filesystem::path& data_dir);
bool marker_names_pid(std::string_view marker, int pid);

// The data of "launcher.unclean" when the previous run ended uncleanly: a marker was read, no
// update is being reported (HV_UPDATED_FROM unset) and the trimmed marker does not begin with
// "handover". `log_text` is the previous run's log (none when unreadable).
std::optional<json> unclean_report(const std::optional<std::string>& marker, bool updated_from_set,
                                   const std::optional<std::string>& log_text);

// Start-up's check of the previous run: reads the marker and, when the run was unclean, spools
// "launcher.unclean" with the tail of `log_path` (the log as the previous run left it: the
// rotated file when start-up has just rotated it).
void previous_run_check(const std::filesystem::path& data_dir, bool updated_from_set,
                        const std::filesystem::path& log_path);

}  // namespace hv
