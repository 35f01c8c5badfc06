/*
 * Asks the kernel for its release text and for the number of processors open to this process.
 */
#include "platform/system_info.hpp"

#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace hv {

std::optional<std::string> kernel_release() {
  struct utsname u {};
  if (::uname(&u) != 0) return std::nullopt;
  return std::string(u.release);
}

unsigned cpus_available() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  // Reached when the mask cannot be read, for instance because the machine has more processors
  // than cpu_set_t can hold.
  long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 0;
}

}  // namespace hv
