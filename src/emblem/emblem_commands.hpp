#pragma once
#include "shell/commands.hpp"

namespace hv {

// emblem_get, emblem_check and emblem_sheets: each runs on a thread of its own, so a slow
// picture host that holds the emblem lock never keeps a worker from other commands.
void register_emblem_commands(CommandRegistry& registry);

}  // namespace hv
