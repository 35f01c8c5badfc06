#pragma once
#include "shell/commands.hpp"

namespace hv {
// The core's commands: "core_send", "core_hello", "backend_start", "backend_log_tail".
void register_core_commands(CommandRegistry& registry);
}  // namespace hv
