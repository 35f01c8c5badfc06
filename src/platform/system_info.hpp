#pragma once
// Facts about the running system for the start event.
#include <optional>
#include <string>

namespace hv {

// The kernel's release text (uname), none when it cannot be read.
std::optional<std::string> kernel_release();
// The number of processors this process may run on (its affinity mask); 0 when unknown.
unsigned cpus_available();

}  // namespace hv
