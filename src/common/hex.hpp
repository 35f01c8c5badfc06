#pragma once
// Hexadecimal text to bytes: the channel's key, signatures and SHA-256 texts.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace hv {

// One byte from two hexadecimal digits, either case; none when either is not a digit.
std::optional<std::uint8_t> hex_pair(char hi, char lo);

// White space at both ends is trimmed (hv::trim), then the text is read as pairs of digits.
// An odd length or any pair that is not two hexadecimal digits gives none.
std::optional<std::vector<std::uint8_t>> hex_decode(std::string_view text);

}  // namespace hv
