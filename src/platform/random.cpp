/*
 * Repeats getrandom until the span is full, since one call may return fewer bytes than asked.
 */
#include "platform/random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace hv {

void os_random(std::span<unsigned char> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    ssize_t n = getrandom(out.data() + filled, out.size() - filled, 0);
    if (n < 0) {
      // A signal interrupted the call before any bytes arrived, so the same range is requested
      // again.
      if (errno == EINTR) continue;
      std::fputs("no OS randomness\n", stderr);
      std::abort();
    }
    filled += static_cast<std::size_t>(n);
  }
}

}  // namespace hv
