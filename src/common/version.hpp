#pragma once
// Version texts as the channel and the shell compare them: "0.5.4.24", "1.0.0-beta", "2.1+build".
#include <cstdint>
#include <string_view>
#include <vector>

namespace hv {

// The text is cut at the first "+" or "-", split at every "."; each piece is an unsigned 64-bit
// decimal number, and a piece that does not read as one (empty, other characters, too large)
// counts 0.
std::vector<std::uint64_t> version_parts(std::string_view text);

// True when `candidate` is newer than `baseline`: the first differing position decides, a
// missing position counts 0, equal lists are not newer.
bool version_newer(std::string_view candidate, std::string_view baseline);

}  // namespace hv
