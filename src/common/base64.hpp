#pragma once
// Standard Base64 (RFC 4648, section 4: "+" and "/", "=" padding).
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace hv {

// The text of the bytes, padded with "=" to a multiple of four characters.
std::string base64_encode(std::string_view bytes);

// The bytes of a padded text. Strict: the length is a multiple of four, padding appears only at
// the end, and the bits that padding leaves over are zero, so every byte string has exactly one
// accepted text. The error names the first offending offset.
Result<std::string> base64_decode(std::string_view text);

}  // namespace hv
