/*
 * Turns hexadecimal text into bytes, two digits at a time; one bad digit rejects the whole text.
 */
#include "common/hex.hpp"

#include "common/text.hpp"

namespace hv {

namespace {
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::optional<std::uint8_t> hex_pair(char hi, char lo) {
  int h = hex_digit(hi);
  int l = hex_digit(lo);
  if (h < 0 || l < 0) return std::nullopt;
  return static_cast<std::uint8_t>(h << 4 | l);
}

std::optional<std::vector<std::uint8_t>> hex_decode(std::string_view text) {
  // Trimmed before the length test, so that surrounding white space cannot make an even text odd.
  // Blank text gives an empty vector, not none.
  text = trim(text);
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    auto byte = hex_pair(text[i], text[i + 1]);
    if (!byte) return std::nullopt;
    out.push_back(*byte);
  }
  return out;
}

}  // namespace hv
