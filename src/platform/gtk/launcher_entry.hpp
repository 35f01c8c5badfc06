#pragma once
// The desktop's launcher entry for this application (docks and task bars that follow the
// com.canonical.Unity.LauncherEntry signal): an unread count and a progress indicator.
#include <cstdint>
#include <optional>

#include "common/result.hpp"
#include "platform/app.hpp"

namespace hv {

inline constexpr const char* kLauncherAppUri = "application://net.halvoren.shell.desktop";

Status launcher_entry_count(std::uint32_t count);
Status launcher_entry_progress(ProgressState state, std::optional<std::uint64_t> value);

}  // namespace hv
