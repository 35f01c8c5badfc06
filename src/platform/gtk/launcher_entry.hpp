#pragma once
// The desktop's launcher entry for this application (docks and task bars that follow the
// com.canonical.Unity.LauncherEntry signal): an unread count and a progress indicator.
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/result.hpp"
#include "platform/app.hpp"

namespace hv {

// `entry` is the desktop entry's file name; the signal names it as "application://" + entry.
Status launcher_entry_count(std::string_view entry, std::uint32_t count);
Status launcher_entry_progress(std::string_view entry, ProgressState state, std::optional<std::uint64_t> value);

}  // namespace hv
