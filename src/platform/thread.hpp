#pragma once
#include <cstddef>
#include <functional>

#include "common/result.hpp"

namespace hv {
// Runs fn on a new thread with the given stack size and waits for it to end.
Status run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& fn);

// Starts a detached thread; a failure to start it ends the process (the shell cannot run
// without the threads it starts).
void spawn_detached(const char* name, std::function<void()> body);
// The same for the one thread whose start may fail without ending the process: answers the
// system's error text instead.
Status try_spawn_detached(const char* name, std::function<void()> body);
}  // namespace hv
