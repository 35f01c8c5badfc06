#pragma once
#include <cstddef>
#include <span>

namespace hv {
// Fills the buffer from the operating system's random source. A failure ends the process with
// "no OS randomness": nothing the shell draws may fall back to a weaker source.
void os_random(std::span<unsigned char> out);
}  // namespace hv
