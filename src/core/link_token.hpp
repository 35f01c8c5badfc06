#pragma once
#include <string>

namespace hv {
// 48 lower-case hexadecimal digits from 24 bytes of the operating system's random source;
// drawn anew at every start and never written anywhere.
std::string link_token_new();
}  // namespace hv
