#pragma once
// Text from outside (servers, the core, channel addresses) on its way into a log line: it must
// not start a line of its own, carry a password or a token, or make one line huge.
#include <cstddef>
#include <string>
#include <string_view>

namespace hv {

// The most characters one cleaned text keeps, as for the page's own lines.
inline constexpr std::size_t kLogOutsideChars = 400;

// Every address in the text ("scheme://...") without its user:password part, its query and
// its fragment; invalid UTF-8 replaced, every CR and LF made a space, and the result cut to
// `max_chars` characters.
std::string log_clean(std::string_view text, std::size_t max_chars = kLogOutsideChars);

}  // namespace hv
