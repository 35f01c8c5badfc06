#pragma once
// Small text helpers shared by every subsystem.
#include <cstddef>
#include <string>
#include <string_view>

namespace hv {

// White space as the shell trims it: ASCII space, tab, CR, LF, VT, FF.
std::string_view trim(std::string_view s);
bool is_valid_utf8(std::string_view s);
// The bytes as UTF-8 with every invalid sequence (each maximal invalid part) replaced by U+FFFD.
std::string utf8_lossy(std::string_view s);
// The first max_chars Unicode scalar values of a valid UTF-8 text (never cuts inside one).
std::string_view utf8_prefix(std::string_view s, std::size_t max_chars);
// Lower-case hexadecimal digits of the bytes.
std::string hex_lower(std::string_view bytes);
// Compares two texts in time that depends only on their lengths.
bool constant_time_equal(std::string_view a, std::string_view b);
// The last max_lines lines of a text, their line ends (LF or CRLF) removed, joined by "\n".
std::string last_lines(std::string_view text, std::size_t max_lines);

}  // namespace hv
